/*
 * Compresses one buffer into a new allocation with a zlib stream kept per thread: set up on the
 * thread's first call, reset on later ones and released when the thread ends. Threads share no
 * stream, so no lock is needed.
 */
#include "common/store/obj-deflate.h"

#include <zlib.h>

namespace {

struct ThreadStream {
    z_stream strm{};
    bool ready = false;
    ~ThreadStream()
    {
        if (ready)
            deflateEnd(&strm);
    }
    // A stream ready for a new input, or NULL.
    z_stream *get()
    {
        // A failed set-up leaves ready false, so the next call tries again and the destructor has
        // nothing to end.
        if (!ready)
            ready = deflateInit(&strm, Z_DEFAULT_COMPRESSION) == Z_OK;
        else if (deflateReset(&strm) != Z_OK)
            return nullptr;
        return ready ? &strm : nullptr;
    }
};

thread_local ThreadStream stream;

}  // namespace

int obj_deflate(const guint8 *input, int inlen, guint8 **output, int *outlen)
{
    if (inlen <= 0)
        return -1;
    z_stream *strm = stream.get();
    if (!strm) {
        g_warning("deflateInit failed.\n");
        return -1;
    }
    // deflateBound leaves room for the whole stream: one call finishes it.
    uLong bound = deflateBound(strm, (uLong)inlen);
    // The length goes back as an int, so a larger bound is refused.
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
