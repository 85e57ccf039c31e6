"""The chunker against the client's cut points: a vector computed from the
rolling-hash rule byte by byte, and a plain byte-by-byte model of it."""
import io
import os
import random
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from zelvora_testserver import chunker  # noqa: E402

# Lengths the client's chunker gives for 20000 xorshift32 bytes with
# min 256, avg 1024, max 2048.
VECTOR = [2048, 836, 389, 365, 1089, 552, 2028, 768, 2048, 568, 690, 748, 875, 337,
          621, 1879, 557, 2048, 625, 470, 459]


def xorshift_bytes(n, x=0x12345678):
    out = bytearray(n)
    for i in range(n):
        x ^= (x << 13) & 0xffffffff
        x ^= x >> 17
        x ^= (x << 5) & 0xffffffff
        out[i] = x & 0xff
    return bytes(out)


def slide(f, out, inc):
    """One step of the 32-bit fingerprint, straight from the definition."""
    return ((f << 8) ^ inc ^ chunker.W[out]) & chunker.M32


def model_lengths(data, mn, avg, mx):
    """Cut points found by sliding the fingerprint over every byte."""
    lens, pos = [], 0
    while pos < len(data):
        rest = len(data) - pos
        cut = rest
        if rest >= mn:
            f = int.from_bytes(data[pos + mn - 4:pos + mn], "big")
            for cur in range(mn - 1, min(rest, mx)):
                if cur >= mn:
                    f = slide(f, data[pos + cur - 48], data[pos + cur])
                if (f & (avg - 1)) == (0x13 & (avg - 1)) or cur + 1 >= mx:
                    cut = cur + 1
                    break
        lens.append(cut)
        pos += cut
    return lens


def lengths(data, sizes):
    return [len(c) for c in chunker.chunks(io.BytesIO(data), sizes)]


class Chunker(unittest.TestCase):
    def test_client_vector(self):
        self.assertEqual(lengths(xorshift_bytes(20000), (256, 1024, 2048)), VECTOR)

    def test_same_cuts_as_the_byte_by_byte_model(self):
        rng = random.Random(7)
        data = rng.randbytes(40000)
        # Include a long run of one byte: no content boundary, max-size cuts.
        data = data[:15000] + b"\0" * 9000 + data[15000:]
        for sizes in ((256, 1024, 2048), (64, 100, 300), (64, 128, 129),
                      (100, 256, 1000), (4096, 8192, 16384)):
            with self.subTest(sizes=sizes):
                self.assertEqual(lengths(data, sizes), model_lengths(data, *sizes))

    def test_small_empty_and_exact_files(self):
        sizes = (256, 1024, 2048)
        self.assertEqual(lengths(b"", sizes), [])
        self.assertEqual(lengths(b"x" * 255, sizes), [255])
        self.assertEqual(lengths(b"\0" * 4096, sizes), [2048, 2048])
        self.assertEqual(lengths(b"\0" * 2300, sizes), [2048, 252])

    def test_client_sizes(self):
        self.assertEqual(chunker.sizes_for(None), (6291456, 8388608, 10485760))
        self.assertEqual(chunker.sizes_for(1048576), (524288, 1048576, 2097152))
        self.assertEqual(chunker.sizes_for(1023), chunker.sizes_for(None))


if __name__ == "__main__":
    unittest.main()
