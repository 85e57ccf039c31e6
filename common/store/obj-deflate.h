#pragma once
// zlib compression of stored objects through one deflate stream per
// thread: setting a stream up allocates some 256 KiB, more than most file
// objects take to compress. The bytes equal those of zlib_compress_buffer
// (same level and stream parameters; a reset stream starts afresh).
#include <glib.h>

// Output is g_malloc'd and owned by the caller. 0 or -1.
int obj_deflate(const guint8 *input, int inlen, guint8 **output, int *outlen);
