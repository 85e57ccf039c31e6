// Framing on a stream socket: a 4-byte little-endian length, then that many
// bytes of UTF-8 JSON.
#pragma once

#include <glib.h>
#include <stddef.h>

#define DROVRPC_MAX_REQUEST ((size_t)1 << 20)
#define DROVRPC_MAX_REPLY ((size_t)64 << 20)

int drovrpc_frame_write(int fd, const char *data, size_t len, GError **error);

// Reads one frame of at most `cap` bytes. Returns the payload, NUL-terminated
// (g_free it), or NULL with DROVRPC_ERROR_CLOSED on a clean end before a
// frame, DROVRPC_ERROR_TOO_LARGE past the cap, DROVRPC_ERROR_TRANSPORT else.
char *drovrpc_frame_read(int fd, size_t cap, size_t *len, GError **error);

// The same, given up at `deadline` (g_get_monotonic_time() units; -1 for
// none) with DROVRPC_ERROR_TIMED_OUT: a peer that stops reading or writing
// cannot hold the caller longer.
int drovrpc_frame_write_until(int fd, const char *data, size_t len, gint64 deadline,
                              GError **error);
char *drovrpc_frame_read_until(int fd, size_t cap, size_t *len, gint64 deadline,
                               GError **error);
