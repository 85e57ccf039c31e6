/*
 * Tests zlib compression and decompression of whole buffers held in memory. The compress helper
 * feeds the tests with streams, which are then decompressed, cut short, damaged or capped. Output
 * buffers are allocated by the functions under test and released with g_free by the caller. The
 * last test compares the bytes with zlib's own compress2, so a changed level or header would show
 * even if the round trip still worked.
 */
#include "common/utils/compress.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <string>
#include <vector>

// A linear congruential generator with a fixed start value, so each run sees the same data. The
// byte is taken from bits 16 to 23 because the lowest bits of such a generator repeat after a
// short period.
static std::vector<guint8> pseudo_random(size_t n)
{
    std::vector<guint8> v(n);
    guint32 x = 12345;
    for (auto &b : v) {
        x = x * 1103515245 + 12345;
        b = (guint8)(x >> 16);
    }
    return v;
}

static std::vector<guint8> compress(const std::vector<guint8> &in)
{
    guint8 *out = NULL;
    int outlen = 0;
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function returning
    // void.
    EXPECT_EQ(zlib_compress_buffer(in.data(), in.size(), &out, &outlen), 0);
    std::vector<guint8> v(out, out + outlen);
    g_free(out);
    return v;
}

TEST(Compress, RoundTrip)
{
    for (size_t n : {size_t(1), size_t(16384), size_t(100000)}) {
        auto in = pseudo_random(n);
        auto z = compress(in);
        EXPECT_EQ(z[0], 0x78);  // zlib header, not raw deflate or gzip
        guint8 *out = NULL;
        int outlen = 0;
        ASSERT_EQ(zlib_decompress_buffer(z.data(), z.size(), &out, &outlen), 0);
        EXPECT_EQ(std::vector<guint8>(out, out + outlen), in) << n;
        g_free(out);
    }
}

TEST(Compress, RefusedInputs)
{
    guint8 *out = NULL;
    int outlen = 0;
    guint8 byte = 0;
    // The pointer is valid, so the zero length alone causes the refusal.
    EXPECT_EQ(zlib_compress_buffer(&byte, 0, &out, &outlen), -1);
    EXPECT_EQ(zlib_decompress_buffer(&byte, 0, &out, &outlen), -1);

    auto z = compress(pseudo_random(50000));
    // The cuts run from a lone header byte to a stream lacking only its last byte. That last one
    // has all its data but an incomplete checksum, and must still fail.
    for (size_t cut : {size_t(1), size_t(10), z.size() / 2, z.size() - 1})
        EXPECT_EQ(zlib_decompress_buffer(z.data(), cut, &out, &outlen), -1) << cut;
    std::vector<guint8> garbage(z.begin(), z.end());
    // XOR with a nonzero value is certain to change a byte; the length stays right, so only the
    // content is wrong.
    garbage[garbage.size() / 2] ^= 0xff;
    garbage[garbage.size() / 2 + 1] ^= 0x55;
    EXPECT_EQ(zlib_decompress_buffer(garbage.data(), garbage.size(), &out, &outlen), -1);
    // None of the refused calls set the pointer, so there is nothing to free after a failure.
    EXPECT_EQ(out, nullptr);
}

TEST(Compress, OutputIsCapped)
{
    std::vector<guint8> zeros(1 << 20, 0);
    auto z = compress(zeros);
    ASSERT_LT(z.size(), 5000u);  // a small stream that inflates a lot
    guint8 *out = NULL;
    int outlen = 0;
    // The cap is inclusive: 1048576 bytes of output fail with a cap of 1048575 and pass with
    // 1048576.
    EXPECT_EQ(zlib_decompress_buffer_capped(z.data(), z.size(), &out, &outlen,
                                            (1 << 20) - 1), -1);
    ASSERT_EQ(zlib_decompress_buffer_capped(z.data(), z.size(), &out, &outlen,
                                            1 << 20), 0);
    EXPECT_EQ(outlen, 1 << 20);
    g_free(out);
}

// What a stream set up for this one buffer produces.
static std::vector<guint8> fresh_deflate(const std::vector<guint8> &in)
{
    // compressBound gives the worst-case size; compress2 then lowers len to the bytes written, and
    // the buffer is cut to that.
    uLongf len = compressBound(in.size());
    std::vector<guint8> out(len);
    EXPECT_EQ(compress2(out.data(), &len, in.data(), in.size(), Z_DEFAULT_COMPRESSION), Z_OK);
    out.resize(len);
    return out;
}

TEST(Compress, SameBytesAsAFreshStreamEveryTime)
{
    std::string json = "{\"block_ids\": [";
    for (int i = 0; i < 3000; i++)
        json += "\"" + std::to_string(i * 7919) + "\", ";
    json += "], \"size\": 1}";
    // Tiny, repetitive and nearly incompressible input, in turn. State left over from one buffer
    // would change the bytes of the next.
    const std::vector<guint8> small = {'{', '}'};
    const std::vector<guint8> text(json.begin(), json.end());
    const std::vector<guint8> noise = pseudo_random(70000);
    // Each twice, so that the thread's reused stream is compared too.
    for (const auto *in : {&small, &text, &noise, &small, &text, &noise})
        EXPECT_EQ(compress(*in), fresh_deflate(*in));
}
