// zlib compression of stored objects.
#include "common/utils/compress.h"

#include <zlib.h>

#define ZLIB_PIECE 16384

namespace {

// One deflate stream per thread, reset between buffers: setting a stream
// up allocates some 256 KiB, more than most objects take to compress. A
// reset stream gives the same bytes as a fresh one.
struct ThreadStream {
    z_stream strm{};
    bool ready = false;
    ~ThreadStream()
    {
        if (ready)
            deflateEnd(&strm);
    }
    z_stream *get()
    {
        if (!ready)
            ready = deflateInit(&strm, Z_DEFAULT_COMPRESSION) == Z_OK;
        else if (deflateReset(&strm) != Z_OK)
            return nullptr;
        return ready ? &strm : nullptr;
    }
};

thread_local ThreadStream deflate_stream;

} // namespace

int zlib_compress_buffer(const guint8 *input, int inlen, guint8 **output,
                         int *outlen)
{
    if (inlen <= 0)
        return -1;
    z_stream *strm = deflate_stream.get();
    if (!strm) {
        g_warning("deflateInit failed.\n");
        return -1;
    }
    // deflateBound leaves room for the whole stream: one call finishes it.
    uLong bound = deflateBound(strm, (uLong)inlen);
    if (bound > G_MAXINT)
        return -1;
    auto *out = (guint8 *)g_try_malloc(bound);
    if (!out)
        return -1;
    strm->next_in = (Bytef *)input;
    strm->avail_in = (uInt)inlen;
    strm->next_out = out;
    strm->avail_out = (uInt)bound;
    if (deflate(strm, Z_FINISH) != Z_STREAM_END) {
        g_warning("Failed to deflate.\n");
        g_free(out);
        return -1;
    }
    *outlen = (int)strm->total_out;
    *output = out;
    return 0;
}

int zlib_decompress_buffer(const guint8 *input, int inlen, guint8 **output,
                           int *outlen)
{
    return zlib_decompress_buffer_capped(input, inlen, output, outlen,
                                         DROV_ZLIB_MAX_OUTPUT);
}

int zlib_decompress_buffer_capped(const guint8 *input, int inlen,
                                  guint8 **output, int *outlen, gsize cap)
{
    if (inlen <= 0) {
        g_warning("Empty input for zlib, invalid.\n");
        return -1;
    }
    if (cap > G_MAXINT)
        cap = G_MAXINT;
    z_stream strm = {};
    if (inflateInit(&strm) != Z_OK) {
        g_warning("inflateInit failed.\n");
        return -1;
    }
    strm.next_in = (Bytef *)input;
    strm.avail_in = inlen;
    GByteArray *out = g_byte_array_new();
    guint8 piece[ZLIB_PIECE];
    int rc;
    do {
        strm.next_out = piece;
        strm.avail_out = ZLIB_PIECE;
        rc = inflate(&strm, Z_NO_FLUSH);
        gsize got = ZLIB_PIECE - strm.avail_out;
        if (out->len + got > cap) {
            g_warning("Inflated object exceeds %" G_GSIZE_FORMAT " bytes.\n",
                      cap);
            rc = Z_MEM_ERROR;
            break;
        }
        g_byte_array_append(out, piece, got);
        // Input exhausted before the stream's end: the data was cut short.
        if (rc == Z_OK && strm.avail_in == 0 && strm.avail_out != 0)
            rc = Z_BUF_ERROR;
    } while (rc == Z_OK);
    inflateEnd(&strm);
    if (rc != Z_STREAM_END) {
        if (rc != Z_MEM_ERROR)
            g_warning("Failed to inflate.\n");
        g_byte_array_free(out, TRUE);
        return -1;
    }
    *outlen = out->len;
    *output = g_byte_array_free(out, FALSE);
    return 0;
}
