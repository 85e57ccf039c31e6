#pragma once
// Writing a large buffer to a new file, and reading a file once, past the
// page cache. Bytes that go through the page cache are copied into pages
// made for them (on the machines measured, most of the CPU an upload of a
// large file cost: writing its blocks into the store, then reading them
// back to send them), and written ones stay dirty for later writes to
// wait behind; a direct transfer moves them between the caller's buffer
// and the disk instead. Only what the file system accepts goes direct:
// the rest goes through the page cache as usual, and the caller's flush
// still decides when a written file is durable.
#include <glib.h>
#include <stddef.h>

// Alignment of the buffer, the length and the file offset a direct write
// needs on every file system this runs on (512-byte sectors included).
#define DROV_UNCACHED_ALIGN 4096

// A buffer aligned for drov_write_uncached (free() it); NULL when out of
// memory.
void *drov_uncached_alloc(size_t size);

// Writes count bytes at fd's current position, like drov_write_full: the
// aligned part past the page cache when buf and the position are aligned
// and the file system takes direct writes, the rest (a tail, a file
// system that refuses, a short direct write that left the position
// unaligned) through the page cache. count or -1 (errno set).
gssize drov_write_uncached(int fd, const void *buf, size_t count);

// Reads one file from start to end (a block being sent), past the page
// cache where the file system allows, through aligned buffers of its own
// so that the caller's buffers need no alignment; the next piece is read
// on a thread while the caller uses the last one.
struct DrovUncachedReader;

// NULL when out of memory. fd stays the caller's, and is read only through
// the reader until it is freed (its flags are changed meanwhile).
DrovUncachedReader *drov_uncached_reader_new(int fd);
void drov_uncached_reader_free(DrovUncachedReader *r);
// Like drov_fd_read_full: up to count bytes, less only at the end of the
// file; -1 (errno set) on an error.
gssize drov_uncached_read(DrovUncachedReader *r, void *buf, size_t count);
// Back to the start of the file.
void drov_uncached_reader_rewind(DrovUncachedReader *r);
