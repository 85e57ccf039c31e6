#pragma once
// Named data streams attached to a file, kept as extended attributes
// "user.<stream name>". Where the file system has none, errno is ENOTSUP.
#include <glib.h>
#include <stddef.h>

// Reads at most len bytes of the stream; returns the count or -1.
gssize drov_read_file_stream(const char *path, const char *stream_name,
                             void *buf, size_t len);
// Creates or replaces the stream with data; 0 or -1.
int drov_write_file_stream(const char *path, const char *stream_name,
                           const void *data, size_t len);
// 0 or -1 (ENODATA when there is no such stream).
int drov_remove_file_stream(const char *path, const char *stream_name);
// The same on an open file: no path to look up again, and the stream goes
// with the file even when it was moved meanwhile.
int drov_write_fd_stream(int fd, const char *stream_name, const void *data,
                         size_t len);
int drov_remove_fd_stream(int fd, const char *stream_name);
