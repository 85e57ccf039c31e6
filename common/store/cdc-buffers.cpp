#include "common/store/cdc-buffers.h"

#include <string.h>
#include <sys/mman.h>

struct CdcBufPool {
    gint refs;  // the pool's owner and each buffer out
    GMutex lock;
    GSList *spare;  // CdcBuf, not in use
    gsize spare_bytes;
    gsize max_spare;
    gsize largest;    // the largest buffer cdc_buf_get was asked for so far
    gsize out_bytes;  // buffers handed out, not yet released
};

namespace {

// Copies from this size on take a pooled buffer.
const gsize kPooledMin = 256 * 1024;
// Pooled buffers are made in steps of this size, so that one fits the
// blocks of about the same size that follow.
const gsize kPooledStep = 1024 * 1024;

gsize round_up(gsize size)
{
    return (size + kPooledStep - 1) / kPooledStep * kPooledStep;
}

// A buffer's pages are made in one call rather than faulted in one at a
// time as the first read fills them: on a virtual machine each fault is a
// trap to the host, and a 10 MiB buffer has 2,560 pages.
char *map_buffer(gsize size)
{
    void *p = mmap(NULL, size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return p == MAP_FAILED ? NULL : (char *)p;
}

void free_buffer(CdcBuf *b)
{
    munmap(b->data, b->size);
    g_free(b);
}

void release_bytes(gpointer data)
{
    cdc_buf_release(static_cast<CdcBuf *>(data));
}

CdcBuf *new_buffer(gsize size)
{
    char *data = map_buffer(size);
    if (!data) {
        g_warning("Failed to allocate a block buffer of %zu bytes.\n", size);
        return NULL;
    }
    CdcBuf *b = g_new0(CdcBuf, 1);
    b->data = data;
    b->size = size;
    return b;
}

// Gives the pages past size back to the system; size is a whole number of
// steps, so the cut falls on a page.
void cut_buffer(CdcBuf *b, gsize size)
{
    if (b->size > size && munmap(b->data + size, b->size - size) == 0)
        b->size = size;
}

// The smallest spare of at least size bytes, taken off the list; NULL when
// none is that large. Under lock.
CdcBuf *take_spare_locked(CdcBufPool *p, gsize size)
{
    GSList *best = NULL;
    for (GSList *l = p->spare; l; l = l->next) {
        gsize have = static_cast<CdcBuf *>(l->data)->size;
        if (have >= size && (!best || have < static_cast<CdcBuf *>(best->data)->size))
            best = l;
    }
    if (!best)
        return NULL;
    CdcBuf *b = static_cast<CdcBuf *>(best->data);
    p->spare = g_slist_delete_link(p->spare, best);
    p->spare_bytes -= b->size;
    return b;
}

CdcBuf *hand_out(CdcBufPool *p, CdcBuf *b)
{
    g_mutex_lock(&p->lock);
    p->out_bytes += b->size;
    g_mutex_unlock(&p->lock);
    b->pool = p;
    g_atomic_int_inc(&p->refs);
    return b;
}

}  // namespace

CdcBufPool *cdc_buf_pool_new(gsize max_spare)
{
    CdcBufPool *p = g_new0(CdcBufPool, 1);
    p->refs = 1;
    g_mutex_init(&p->lock);
    p->max_spare = max_spare;
    return p;
}

CdcBufPool *cdc_buf_pool_ref(CdcBufPool *p)
{
    g_atomic_int_inc(&p->refs);
    return p;
}

void cdc_buf_pool_unref(CdcBufPool *p)
{
    if (!p || !g_atomic_int_dec_and_test(&p->refs))
        return;
    for (GSList *l = p->spare; l; l = l->next)
        free_buffer(static_cast<CdcBuf *>(l->data));
    g_slist_free(p->spare);
    g_mutex_clear(&p->lock);
    g_free(p);
}

CdcBuf *cdc_buf_get(CdcBufPool *p, gsize size)
{
    g_mutex_lock(&p->lock);
    p->largest = MAX(p->largest, round_up(size));
    CdcBuf *b = take_spare_locked(p, size);
    gsize new_size = p->largest;
    g_mutex_unlock(&p->lock);
    if (!b && !(b = new_buffer(new_size)))
        return NULL;
    return hand_out(p, b);
}

void cdc_buf_release(CdcBuf *b)
{
    CdcBufPool *p = b->pool;
    g_mutex_lock(&p->lock);
    p->out_bytes -= b->size;
    // One smaller than the largest block asked for would rarely fit again.
    gboolean keep = p->spare_bytes + b->size <= p->max_spare && b->size >= p->largest;
    if (keep) {
        p->spare = g_slist_prepend(p->spare, b);
        p->spare_bytes += b->size;
    }
    g_mutex_unlock(&p->lock);
    if (!keep)
        free_buffer(b);
    cdc_buf_pool_unref(p);
}

GBytes *cdc_buf_bytes(CdcBuf *b, gsize len)
{
    return g_bytes_new_with_free_func(b->data, MIN(len, b->size), release_bytes, b);
}

// A copy takes a buffer of its own size (cdc_buf_copy_size) rather than
// one of the largest size asked for, which a taker that counts the bytes
// it copies would not see.
GBytes *cdc_buf_pool_copy(CdcBufPool *p, const void *bytes, gsize len)
{
    if (len < kPooledMin)
        return g_bytes_new(bytes, len);
    gsize size = cdc_buf_copy_size(len);
    g_mutex_lock(&p->lock);
    CdcBuf *b = take_spare_locked(p, size);
    g_mutex_unlock(&p->lock);
    if (b)
        cut_buffer(b, size);
    else if (!(b = new_buffer(size)))
        return NULL;
    hand_out(p, b);
    memcpy(b->data, bytes, len);
    return cdc_buf_bytes(b, len);
}

gsize cdc_buf_copy_size(gsize len)
{
    return len < kPooledMin ? len : round_up(len);
}

gsize cdc_buf_pool_out_bytes(CdcBufPool *p)
{
    g_mutex_lock(&p->lock);
    gsize out = p->out_bytes;
    g_mutex_unlock(&p->lock);
    return out;
}
