/*
 * Keeps one worker thread that sleeps until a request arrives, flushes the list it was given, and
 * sleeps again. The two flags are shared under the lock, but the flush runs with it released, so
 * callers need not wait for the disk. The list is borrowed and must outlive the flusher.
 */
#include "store-flusher.h"

struct StoreFlusher {
    DrovFlushList *written;
    GThread *thread;
    GMutex lock;
    GCond cond;
    gboolean requested;
    gboolean stop;
};

namespace {

gpointer flush_loop(gpointer data)
{
    StoreFlusher *f = (StoreFlusher *)data;
    g_mutex_lock(&f->lock);
    while (!f->stop) {
        if (!f->requested) {
            g_cond_wait(&f->cond, &f->lock);
            continue;
        }
        // Cleared before the flush, so that a request made during it is seen afterwards; clearing
        // it later would lose that request.
        f->requested = FALSE;
        g_mutex_unlock(&f->lock);
        // What fails stays noted (and logged): the commit's own flush decides.
        drov_flush_list_flush(f->written);
        g_mutex_lock(&f->lock);
    }
    g_mutex_unlock(&f->lock);
    return NULL;
}

}  // namespace

StoreFlusher *store_flusher_new(DrovFlushList *written)
{
    StoreFlusher *f = g_new0(StoreFlusher, 1);
    f->written = written;
    g_mutex_init(&f->lock);
    g_cond_init(&f->cond);
    GError *error = NULL;
    f->thread = g_thread_try_new("store-flush", flush_loop, f, &error);
    if (!f->thread) {
        g_warning("Failed to start the store flush thread: %s.\n", error->message);
        g_error_free(error);
        g_mutex_clear(&f->lock);
        g_cond_clear(&f->cond);
        g_free(f);
        return NULL;
    }
    return f;
}

void store_flusher_request(StoreFlusher *f)
{
    g_mutex_lock(&f->lock);
    f->requested = TRUE;
    g_cond_signal(&f->cond);
    g_mutex_unlock(&f->lock);
}

void store_flusher_free(StoreFlusher *f)
{
    if (!f)
        return;
    g_mutex_lock(&f->lock);
    f->stop = TRUE;
    g_cond_signal(&f->cond);
    g_mutex_unlock(&f->lock);
    // The thread still uses the lock and condition until it ends, so both are cleared only after
    // the join.
    g_thread_join(f->thread);
    g_mutex_clear(&f->lock);
    g_cond_clear(&f->cond);
    g_free(f);
}
