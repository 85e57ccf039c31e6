// Early block fetches of a checkout: see the header.
#include "daemon/repo-block-fetch-queue.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "common/store/fs-file.h"
#include "common/store/fs-mgr.h"
#include "common/utils/file-access.h"
#include "common/worktree/wt-path.h"
#include "daemon/repo-block-fetch.h"
#include "daemon/session.h"

namespace {

// The checkout's three requests in flight.
#define QUEUE_THREADS 3
#define QUEUE_IN_FLIGHT 3
// Blocks held (fetched or being fetched, not yet written).
#define QUEUE_MAX_HELD 64
#define QUEUE_MAX_BYTES ((gint64)16 << 20)

enum EntryState {
    ENTRY_QUEUED,    // no one fetched it yet
    ENTRY_FETCHING,  // a queue thread is fetching it
    ENTRY_READY,     // data holds the checked block
    ENTRY_NONE,      // nothing to take: the worker fetches it itself
};

}  // namespace

struct RepoQueuedBlock {
    char *rel_path;
    char file_id[41];
    gint64 size;
    int state;
    gboolean released;  // the worker is done with the file
    gboolean counted;   // part of held / held_bytes
    DrovFsFile *file;  // with data: the file object, loaded for its block id
    GByteArray *data;
};

struct RepoBlockQueue {
    DrovRepoManager *mgr;
    RepoCheckoutTask *task;
    int version;
    char *worktree;
    GMutex lock;
    GCond changed;
    GPtrArray *entries;  // in the workers' order
    guint next;          // the first entry no thread has looked at
    gboolean closed;
    gint stop;
    int busy;            // requests in flight: the queue's and the workers' own
    int held;
    gint64 held_bytes;
    GThread *threads[QUEUE_THREADS];
};

namespace {

void entry_free(gpointer data)
{
    RepoQueuedBlock *e = (RepoQueuedBlock *)data;
    if (e->data)
        g_byte_array_unref(e->data);
    if (e->file)
        drov_fs_file_unref(e->file);
    g_free(e->rel_path);
    g_free(e);
}

// Under the lock.
void uncount(RepoBlockQueue *q, RepoQueuedBlock *e)
{
    if (!e->counted)
        return;
    e->counted = FALSE;
    q->held--;
    q->held_bytes -= e->size;
    g_cond_broadcast(&q->changed);
}

// Under the lock.
void drop_data(RepoBlockQueue *q, RepoQueuedBlock *e)
{
    if (e->data)
        g_byte_array_unref(e->data);
    e->data = NULL;
    if (e->file)
        drov_fs_file_unref(e->file);
    e->file = NULL;
    e->state = ENTRY_NONE;
    uncount(q, e);
}

// The block of e and its file object, or NULL; runs without the lock
// (e's path, id and size do not change).
GByteArray *fetch_entry(RepoBlockQueue *q, RepoQueuedBlock *e, DrovFsFile **loaded)
{
    if (!wt_relpath_is_safe(e->rel_path))
        return NULL;
    // A file already there may be current or the user's: the worker
    // looks at it first and fetches only what it writes.
    g_autofree char *full = g_strconcat(q->worktree, "/", e->rel_path, NULL);
    struct stat st;
    if (drov_lstat(full, &st) == 0 || errno != ENOENT)
        return NULL;
    DrovFsFile *file = drov_fs_manager_get_file(q->mgr->session->fs_mgr, q->task->repo_id,
                                                q->version, e->file_id);
    if (!file)
        return NULL;
    RepoBlockFetch bf;
    repo_block_fetch_init(&bf, q->mgr, q->task, NULL, e->rel_path);
    GByteArray *data = NULL;
    if (file->n_blocks != 1 || file->file_size != e->size ||
        repo_fetch_block_early(&bf, file->blk_sha1s[0], e->size, &q->stop, &data) < 0) {
        drov_fs_file_unref(file);
        return NULL;
    }
    *loaded = file;
    return data;
}

// Under the lock: the next entry a thread may fetch now, or NULL.
RepoQueuedBlock *next_entry(RepoBlockQueue *q)
{
    while (q->next < q->entries->len) {
        RepoQueuedBlock *e = (RepoQueuedBlock *)g_ptr_array_index(q->entries, q->next);
        if (e->state == ENTRY_QUEUED && !e->released)
            break;
        q->next++;  // taken over by its worker, or done with
    }
    if (q->next >= q->entries->len || q->busy >= QUEUE_IN_FLIGHT || q->held >= QUEUE_MAX_HELD)
        return NULL;
    RepoQueuedBlock *e = (RepoQueuedBlock *)g_ptr_array_index(q->entries, q->next);
    if (q->held > 0 && q->held_bytes + e->size > QUEUE_MAX_BYTES)
        return NULL;
    q->next++;
    return e;
}

gpointer queue_thread(gpointer data)
{
    RepoBlockQueue *q = (RepoBlockQueue *)data;
    g_mutex_lock(&q->lock);
    while (!g_atomic_int_get(&q->stop)) {
        RepoQueuedBlock *e = next_entry(q);
        if (!e) {
            if (q->closed && q->next >= q->entries->len)
                break;
            g_cond_wait(&q->changed, &q->lock);
            continue;
        }
        e->state = ENTRY_FETCHING;
        e->counted = TRUE;
        q->held++;
        q->held_bytes += e->size;
        q->busy++;
        g_mutex_unlock(&q->lock);
        DrovFsFile *file = NULL;
        GByteArray *got = fetch_entry(q, e, &file);
        g_mutex_lock(&q->lock);
        q->busy--;
        e->data = got;
        e->file = file;
        if (got && !e->released && !g_atomic_int_get(&q->stop))
            e->state = ENTRY_READY;
        else
            drop_data(q, e);
        g_cond_broadcast(&q->changed);
    }
    g_mutex_unlock(&q->lock);
    return NULL;
}

}  // namespace

RepoBlockQueue *repo_block_queue_new(DrovRepoManager *mgr, RepoCheckoutTask *task, int version,
                                     const char *worktree)
{
    RepoBlockQueue *q = g_new0(RepoBlockQueue, 1);
    q->mgr = mgr;
    q->task = task;
    q->version = version;
    q->worktree = g_strdup(worktree);
    g_mutex_init(&q->lock);
    g_cond_init(&q->changed);
    q->entries = g_ptr_array_new_with_free_func(entry_free);
    // Without threads every worker fetches its own blocks, as before.
    for (int i = 0; i < QUEUE_THREADS; i++)
        q->threads[i] = g_thread_try_new("block-queue", queue_thread, q, NULL);
    return q;
}

RepoQueuedBlock *repo_block_queue_add(RepoBlockQueue *q, const char *rel_path,
                                      const char *file_id, gint64 size)
{
    RepoQueuedBlock *e = g_new0(RepoQueuedBlock, 1);
    e->rel_path = g_strdup(rel_path);
    g_strlcpy(e->file_id, file_id, sizeof(e->file_id));
    e->size = size;
    g_mutex_lock(&q->lock);
    g_ptr_array_add(q->entries, e);
    g_cond_broadcast(&q->changed);
    g_mutex_unlock(&q->lock);
    return e;
}

void repo_block_queue_close(RepoBlockQueue *q)
{
    g_mutex_lock(&q->lock);
    q->closed = TRUE;
    g_cond_broadcast(&q->changed);
    g_mutex_unlock(&q->lock);
}

GByteArray *repo_block_queue_take(RepoBlockQueue *q, RepoQueuedBlock *e, DrovFsFile **file)
{
    *file = NULL;
    g_mutex_lock(&q->lock);
    // Not reached yet: the worker's own fetch is sooner than waiting.
    if (e->state == ENTRY_QUEUED)
        e->state = ENTRY_NONE;
    while (e->state == ENTRY_FETCHING && !g_atomic_int_get(&q->stop))
        g_cond_wait(&q->changed, &q->lock);
    GByteArray *data = NULL;
    if (e->state == ENTRY_READY) {
        data = e->data;
        e->data = NULL;
        *file = e->file;
        e->file = NULL;
    }
    if (e->state != ENTRY_FETCHING)
        drop_data(q, e);
    g_mutex_unlock(&q->lock);
    return data;
}

void repo_block_queue_release(RepoBlockQueue *q, RepoQueuedBlock *e)
{
    g_mutex_lock(&q->lock);
    e->released = TRUE;
    // A fetch still running drops its block when it ends.
    if (e->state != ENTRY_FETCHING)
        drop_data(q, e);
    g_mutex_unlock(&q->lock);
}

void repo_block_queue_hold(RepoBlockQueue *q, int n)
{
    g_mutex_lock(&q->lock);
    q->busy += n;
    if (n < 0)
        g_cond_broadcast(&q->changed);
    g_mutex_unlock(&q->lock);
}

void repo_block_queue_stop(RepoBlockQueue *q)
{
    g_mutex_lock(&q->lock);
    g_atomic_int_set(&q->stop, 1);
    q->closed = TRUE;
    g_cond_broadcast(&q->changed);
    g_mutex_unlock(&q->lock);
}

void repo_block_queue_free(RepoBlockQueue *q)
{
    if (!q)
        return;
    repo_block_queue_stop(q);
    for (GThread *t : q->threads)
        if (t)
            g_thread_join(t);
    g_ptr_array_unref(q->entries);
    g_mutex_clear(&q->lock);
    g_cond_clear(&q->changed);
    g_free(q->worktree);
    g_free(q);
}
