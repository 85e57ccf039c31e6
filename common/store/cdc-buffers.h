#pragma once
// Buffers that large blocks are read into and that can change hands: the
// chunker reads a block into one, and a taker (the early sends of a
// commit) may keep the buffer until the block is on the server instead of
// copying the block out of it, the chunker taking another from the pool.
// A released buffer goes back to its pool for the next block, since a
// fresh buffer costs a page fault for each of its pages (on a virtual
// machine more than the copy it saves). Thread-safe; a buffer may be
// released on any thread, and the pool lives until its last buffer is.
#include <glib.h>

struct CdcBufPool;

struct CdcBuf {
    CdcBufPool *pool;
    char *data;
    gsize size;
};

// Spare buffers beyond max_spare bytes are freed (0: every one).
CdcBufPool *cdc_buf_pool_new(gsize max_spare);
CdcBufPool *cdc_buf_pool_ref(CdcBufPool *pool);
void cdc_buf_pool_unref(CdcBufPool *pool);
// A buffer of at least size bytes, a spare one when one fits; NULL when
// none can be allocated (logged).
CdcBuf *cdc_buf_get(CdcBufPool *pool, gsize size);
// Back to the spares, or freed.
void cdc_buf_release(CdcBuf *buf);
// The first len bytes of buf, which the bytes own: the buffer is released
// with them.
GBytes *cdc_buf_bytes(CdcBuf *buf, gsize len);
// A copy of bytes, in a pooled buffer when they are large (small ones are
// left to malloc, which reuses their memory by itself); NULL when it
// cannot be allocated. The buffer is cdc_buf_copy_size(len) bytes, a spare
// one cut to that size when one is large enough, so that a taker counting
// that size counts what the copy holds.
GBytes *cdc_buf_pool_copy(CdcBufPool *pool, const void *bytes, gsize len);
// What a copy of len bytes made by cdc_buf_pool_copy holds in memory.
gsize cdc_buf_copy_size(gsize len);
// The bytes of the pool's buffers handed out and not yet released.
gsize cdc_buf_pool_out_bytes(CdcBufPool *pool);
