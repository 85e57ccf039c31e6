#pragma once
// zlib streams (with zlib header) for stored objects.
#include <glib.h>

// Output beyond this size is refused: the input may come from a server, and
// a small stream can inflate to gigabytes. Objects are far smaller.
#define DROV_ZLIB_MAX_OUTPUT (512 * 1024 * 1024)

// Output is g_malloc'd and owned by the caller. 0 or -1.
int zlib_compress_buffer(const guint8 *input, int inlen, guint8 **output,
                         int *outlen);
// Inflates at most DROV_ZLIB_MAX_OUTPUT bytes.
int zlib_decompress_buffer(const guint8 *input, int inlen, guint8 **output,
                           int *outlen);
// Same with an explicit cap on the output size.
int zlib_decompress_buffer_capped(const guint8 *input, int inlen,
                                  guint8 **output, int *outlen, gsize cap);
