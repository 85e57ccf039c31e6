#include "http-upload-early.h"

#include "http-conn-pool.h"
#include "http-upload-blocks.h"
#include "http-upload-check.h"
#include "log.h"

struct EarlyUpload {
    HttpTxTask *task;  // of its own: in no table, so no sync state sees it
    GThread *thread;
    GMutex lock;
    GCond cond;
    GQueue ids;  // stored, not yet checked
    gboolean closing;
    gboolean ended;  // the thread is past its last send
};

namespace {

// A check waits for this many ids, or for kGatherUsec after the first, so
// that a commit of many small files, which stores a block every few tens
// of microseconds, does not cost a check request for every few blocks.
const guint kGatherIds = 64;
const gint64 kGatherUsec = 20 * 1000;

// Takes the ids stored so far, at most one check's worth; FALSE once closing.
gboolean next_batch(EarlyUpload *e, GQueue *batch)
{
    g_mutex_lock(&e->lock);
    while (g_queue_is_empty(&e->ids) && !e->closing)
        g_cond_wait(&e->cond, &e->lock);
    gint64 until = g_get_monotonic_time() + kGatherUsec;
    while (g_queue_get_length(&e->ids) < kGatherIds && !e->closing &&
           g_cond_wait_until(&e->cond, &e->lock, until))
        ;
    gboolean go = !e->closing;
    for (int i = 0; go && i < UPLOAD_CHECK_BATCH && !g_queue_is_empty(&e->ids); i++)
        g_queue_push_tail(batch, g_queue_pop_head(&e->ids));
    g_mutex_unlock(&e->lock);
    return go;
}

// Checks one batch and queues the blocks the server lacks; FALSE when the
// server refused or could not be reached, or a send failed (the upload
// meets the same and reports it).
gboolean send_batch(EarlyUpload *e, Connection *conn, BlockSends *sends, GQueue *batch)
{
    GQueue needed = G_QUEUE_INIT;
    gboolean ok = upload_check_ids(e->task, conn, "check-blocks", batch, &needed) == 0 &&
                  block_sends_add(sends, &needed);
    g_queue_clear_full(&needed, g_free);
    return ok;
}

// The blocks of a batch are sent while the next batch is checked.
gpointer early_loop(gpointer data)
{
    EarlyUpload *e = (EarlyUpload *)data;
    ConnectionPool *pool = NULL;
    Connection *conn = connection_pool_take_for(e->task->manager, e->task->host, &pool);
    BlockSends *sends = conn ? block_sends_start(e->task) : NULL;
    GQueue batch = G_QUEUE_INIT;
    while (conn && next_batch(e, &batch)) {
        gboolean ok = send_batch(e, conn, sends, &batch);
        g_queue_clear_full(&batch, g_free);
        if (!ok) {
            drovik_debug(DROVIK_DEBUG_TRANSFER, "Blocks of %.8s are no longer sent early.\n",
                         e->task->repo_id);
            break;
        }
    }
    g_queue_clear_full(&batch, g_free);
    if (conn)
        connection_pool_give_back(pool, conn);
    // Nothing more goes early: the blocks stored from here on are not kept
    // for it (a large commit would otherwise hold every id until its end).
    g_mutex_lock(&e->lock);
    e->closing = TRUE;
    g_queue_clear_full(&e->ids, g_free);
    g_cond_broadcast(&e->cond);
    g_mutex_unlock(&e->lock);
    // The sends under way end (those queued and not begun are dropped once
    // the finish drains them).
    if (sends)
        block_sends_finish(sends);
    g_mutex_lock(&e->lock);
    e->ended = TRUE;
    g_cond_broadcast(&e->cond);
    g_mutex_unlock(&e->lock);
    return NULL;
}

// Waits for the thread's last send to end, within the bound; FALSE when
// the bound passed first.
gboolean wait_ended(EarlyUpload *e)
{
    gint64 until = g_get_monotonic_time() + EARLY_UPLOAD_FINISH_WAIT_USEC;
    g_mutex_lock(&e->lock);
    while (!e->ended && g_cond_wait_until(&e->cond, &e->lock, until))
        ;
    gboolean ended = e->ended;
    g_mutex_unlock(&e->lock);
    return ended;
}

}  // namespace

EarlyUpload *early_upload_start(HttpTxManager *mgr, const HttpTxUploadArgs *a)
{
    EarlyUpload *e = g_new0(EarlyUpload, 1);
    e->task = http_tx_task_new(mgr, TX_TASK_UPLOAD, a->repo_id, a->repo_version, a->host,
                               a->token);
    e->task->use_fileserver_port = a->use_fileserver_port;
    e->task->protocol_version = a->protocol_version;
    e->task->repo_name = g_strdup(a->repo_name);
    g_mutex_init(&e->lock);
    g_cond_init(&e->cond);
    g_queue_init(&e->ids);
    e->thread = g_thread_try_new("upload-early", early_loop, e, NULL);
    if (!e->thread) {
        g_warning("Failed to start sending the blocks of %.8s early.\n", a->repo_id);
        e->closing = TRUE;
        early_upload_finish(e);
        return NULL;
    }
    return e;
}

void early_upload_add(EarlyUpload *e, const char *block_id)
{
    g_mutex_lock(&e->lock);
    if (!e->closing) {
        g_queue_push_tail(&e->ids, g_strdup(block_id));
        // The thread waits for a first id, then for a batch's worth: a
        // wake-up (a system call each) for any other would find it busy.
        guint n = g_queue_get_length(&e->ids);
        if (n == 1 || n == kGatherIds)
            g_cond_signal(&e->cond);
    }
    g_mutex_unlock(&e->lock);
}

int early_upload_finish(EarlyUpload *e)
{
    if (!e)
        return 0;
    g_mutex_lock(&e->lock);
    e->closing = TRUE;
    g_cond_broadcast(&e->cond);
    g_mutex_unlock(&e->lock);
    // A block cut off halfway would be sent whole again by the upload that
    // follows: the running sends end, the queued ones are dropped.
    g_atomic_int_set(&e->task->drain_blocks, 1);
    if (e->thread && !wait_ended(e))
        g_atomic_int_set(&e->task->abort_workers, 1);
    if (e->thread)
        g_thread_join(e->thread);
    int sent = g_atomic_int_get(&e->task->blocks_done);
    g_queue_clear_full(&e->ids, g_free);
    g_mutex_clear(&e->lock);
    g_cond_clear(&e->cond);
    http_tx_task_unref(e->task);
    g_free(e);
    return sent;
}
