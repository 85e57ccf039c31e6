"""Content-defined chunking with the client's rolling hash, so that a file
put into a library here gets the blocks and the file id the client gives
the same file.

The fingerprint is the Rabin fingerprint (polynomial 0xbfe6b8a5bf378d83)
over a 48-byte window, kept in 32 bits. Each slide shifts it left by one
byte, so after four slides nothing of the start value is left: at offset
`cur` of a chunk it is the big-endian value of bytes cur-3..cur XOR-ed with
W[byte cur-k-48] << 8k for each of the last four slides. That closed form
lets a whole chunk be searched with byte-string operations; only the
positions whose low byte already matches are checked in full.
"""

POLY = 0xbfe6b8a5bf378d83
WINDOW = 48
BOUNDARY = 0x13
M32 = 0xffffffff
M64 = (1 << 64) - 1

# The client's indexing sizes when no block size is configured.
DEFAULT_MIN = 6291456
DEFAULT_AVG = 8388608
DEFAULT_MAX = 10485760
# Configured block sizes outside this range are ignored by the client.
BLOCK_SIZE_RANGE = (1024, 64 * 1024 * 1024)


def sizes_for(block_size=None):
    """(min, avg, max) the client uses for a configured block size."""
    if block_size and BLOCK_SIZE_RANGE[0] <= block_size <= BLOCK_SIZE_RANGE[1]:
        return block_size // 2, block_size, block_size * 2
    return DEFAULT_MIN, DEFAULT_AVG, DEFAULT_MAX


def _clmul(a, b):
    out, i = 0, 0
    while b >> i:
        if (b >> i) & 1:
            out ^= a << i
        i += 1
    return out


def _polymod(x, p):
    dp = p.bit_length()
    while x and x.bit_length() >= dp:
        x ^= p << (x.bit_length() - dp)
    return x


def _slide_table():
    """W[o]: what an outgoing byte o adds to the 32-bit fingerprint."""
    t1 = POLY & ~(1 << 63)
    t = [_polymod(_clmul(j, t1), POLY) | ((j << 63) & M64) for j in range(256)]
    shift = 1
    for _ in range(WINDOW - 1):
        shift = (((shift << 8) & M64) ^ t[shift >> 55])
    u = [_polymod(_clmul(i, shift), POLY) for i in range(256)]
    return [((v << 8) ^ t[v >> 55]) & M32 for v in u]


W = _slide_table()
_W_LOW = bytes(w & 0xff for w in W)
_match_tables = {}


def _match_table(mask):
    """Translate table: 1 where a fingerprint's low byte can be a boundary."""
    low = mask & 0xff
    if low not in _match_tables:
        _match_tables[low] = bytes(int(b & low == BOUNDARY & low) for b in range(256))
    return _match_tables[low]


def fingerprint(buf, cur, min_size):
    """The fingerprint at offset cur (>= min_size - 1) of a chunk at buf[0]."""
    f = int.from_bytes(buf[cur - 3:cur + 1], "big")
    for k in range(4):
        if cur - k >= min_size:
            f ^= W[buf[cur - k - WINDOW]] << (8 * k)
    return f & M32


def first_cut(buf, min_size, avg_size, max_size):
    """Length of the first chunk of buf, which holds the file's next bytes
    (max_size of them, or all that are left)."""
    end = min(len(buf), max_size)
    if len(buf) < min_size:
        return len(buf)
    mask, want = avg_size - 1, BOUNDARY & (avg_size - 1)
    if fingerprint(buf, min_size - 1, min_size) & mask == want:
        return min_size
    lo = min_size
    if lo >= end:
        return end
    incoming = int.from_bytes(buf[lo:end], "little")
    outgoing = int.from_bytes(buf[lo - WINDOW:end - WINDOW].translate(_W_LOW), "little")
    hits = (incoming ^ outgoing).to_bytes(end - lo, "little").translate(_match_table(mask))
    i = hits.find(1)
    while i >= 0:
        if fingerprint(buf, lo + i, min_size) & mask == want:
            return lo + i + 1
        i = hits.find(1, i + 1)
    return end  # the largest chunk, or the rest of the file


def chunks(f, sizes=(DEFAULT_MIN, DEFAULT_AVG, DEFAULT_MAX)):
    """The chunks of a binary file object, as bytes, in file order."""
    min_size, avg_size, max_size = sizes
    buf = b""
    while True:
        buf += f.read(max_size - len(buf))
        if not buf:
            return
        n = first_cut(buf, min_size, avg_size, max_size)
        yield buf[:n]
        buf = buf[n:]
