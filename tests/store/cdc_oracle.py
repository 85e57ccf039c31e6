#!/usr/bin/python3
"""Independent model of the chunker's cut points, used once to derive the
expected values in test-cdc.cpp. Input: xorshift32 (seed 0x12345678, shifts
13/17/5), one byte per step (the low 8 bits)."""
import sys

POLY = 0xbfe6b8a5bf378d83
M64 = (1 << 64) - 1

def deg(x):
    return x.bit_length() - 1

def polymod(x, p):
    while x and deg(x) >= deg(p):
        x ^= p << (deg(x) - deg(p))
    return x

def clmul(a, b):
    r = 0
    i = 0
    while b >> i:
        if (b >> i) & 1:
            r ^= a << i
        i += 1
    return r

T1 = POLY & ~(1 << 63)
T = [(polymod(clmul(j, T1), POLY) | ((j << 63) & M64)) for j in range(256)]

def append8(p, m):
    return (((p << 8) & M64) | m) ^ T[p >> 55]

sizeshift = 1
for _ in range(47):
    sizeshift = append8(sizeshift, 0)
U = [polymod(clmul(i, sizeshift), POLY) for i in range(256)]

def prng_bytes(n, seed=0x12345678):
    x = seed
    out = bytearray(n)
    for i in range(n):
        x ^= (x << 13) & 0xffffffff
        x ^= x >> 17
        x ^= (x << 5) & 0xffffffff
        out[i] = x & 0xff
    return bytes(out)

def cut_points(data, mn, avg, mx):
    """Chunk lengths, scanning each chunk from its own start."""
    mask = avg - 1
    lens = []
    pos = 0
    while pos < len(data):
        rest = len(data) - pos
        if rest < mn:
            lens.append(rest)
            break
        f = 0
        cut = None
        for cur in range(mn - 1, min(rest, mx)):
            if cur == mn - 1:
                f = 0
                for c in data[pos + cur - 47:pos + cur + 1]:
                    v = f ^ U[0]
                    f = ((((v << 8) & M64) | c) ^ T[v >> 55]) & 0xffffffff
            else:
                v = f ^ U[data[pos + cur - 48]]
                f = ((((v << 8) & M64) | data[pos + cur]) ^ T[v >> 55]) & 0xffffffff
            if (f & mask) == (0x13 & mask) or cur + 1 >= mx:
                cut = cur + 1
                break
        if cut is None:
            cut = rest
        lens.append(cut)
        pos += cut
    return lens

if __name__ == "__main__":
    n, mn, avg, mx = (int(a) for a in sys.argv[1:5])
    data = prng_bytes(n)
    print("first bytes", data[:4].hex())
    print("T[1]=%#x T[255]=%#x U[1]=%#x U[255]=%#x" % (T[1], T[255], U[1], U[255]))
    print("lens", cut_points(data, mn, avg, mx))
