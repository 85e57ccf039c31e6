#include "http-upload-early.h"

#include <string.h>

#include "http-conn-pool.h"
#include "http-upload-blocks.h"
#include "http-upload-check.h"
#include "log.h"

namespace {

// A block taken before it was stored: its stored bytes, until it is
// settled.
struct HeldBlock {
    GBytes *bytes;
    gsize cost;        // what it counts against the budget
    gboolean keeping;  // being stored by the settling commit
};

}  // namespace

struct EarlyUpload {
    HttpTxTask *task;  // of its own: in no table, so no sync state sees it
    GThread *thread;
    GMutex lock;
    GCond cond;     // ids to check, or the thread's end
    GCond settled;  // a taken block settled, for the settling commit
    GCond room;     // a taken block settled, for the takers waiting for room
    GQueue ids;  // stored or taken, not yet checked
    gboolean closing;
    gboolean ended;  // the thread is past its last send
    // Taken blocks not yet settled (id -> HeldBlock) and what they cost,
    // under lock.
    GHashTable *held;
    gsize held_bytes;
    gsize budget;
    EarlyKeepFunc keep;  // NULL: nothing is taken
    void *keep_data;
    gboolean settling;     // the commit settles: nothing more is taken
    gboolean send_failed;  // a taken block's send failed: it waits no more
    // A taker may wait for room: no wait ended without since a block
    // last settled.
    gboolean room_waits;
    guint taken;           // blocks taken in all
    // Buffers of large taken blocks, kept once their block settled for the
    // blocks taken next: the chunker's buffers that the taken blocks keep,
    // and copies of the others.
    CdcBufPool *spares;
};

namespace {

// A check waits for this many ids, or for kGatherUsec after the first, so
// that a commit of many small files, which stores a block every few tens
// of microseconds, does not cost a check request for every few blocks.
const guint kGatherIds = 64;
const gint64 kGatherUsec = 20 * 1000;
// What a taken block costs beyond its bytes (its id, the table's entry,
// the byte holder): a commit of tiny files is bounded by count too.
const gsize kHeldOverhead = 160;
// The settling commit looks at the bytes sent this often while it waits.
const gint64 kSettleLookUsec = 100 * 1000;
// Blocks from this size on wait for room in the budget.
const gsize kRoomWaitMin = 1024 * 1024;

gsize held_cost(gsize size)
{
    return size + kHeldOverhead;
}

void held_block_free(gpointer data)
{
    HeldBlock *h = (HeldBlock *)data;
    g_bytes_unref(h->bytes);
    g_free(h);
}

// Under lock.
void queue_id_locked(EarlyUpload *e, const char *block_id)
{
    g_queue_push_tail(&e->ids, g_strdup(block_id));
    // The thread waits for a first id, then for a batch's worth: a
    // wake-up (a system call each) for any other would find it busy.
    guint n = g_queue_get_length(&e->ids);
    if (n == 1 || n == kGatherIds)
        g_cond_signal(&e->cond);
}

// A taken block reached the server (or the server had it): it is no
// longer held. Under lock.
void settle_locked(EarlyUpload *e, const char *block_id)
{
    HeldBlock *h = (HeldBlock *)g_hash_table_lookup(e->held, block_id);
    if (!h || h->keeping)
        return;
    e->held_bytes -= h->cost;
    g_hash_table_remove(e->held, block_id);
    e->room_waits = TRUE;
    g_cond_broadcast(&e->room);
    if (e->settling)
        g_cond_signal(&e->settled);
}

// Whether a block costing cost may be taken: there is room in the budget
// now, or, for a large block, there is within EARLY_UPLOAD_ROOM_WAIT_USEC
// as the taken blocks settle (the chunker outruns the sends, and storing
// the block instead costs more than the wait). A wait that ends without
// room sends the blocks after it to the store at once until a block
// settles: a slow server costs the store's copies, not an indexing held up
// block after block. Under lock.
gboolean room_locked(EarlyUpload *e, gsize cost)
{
    gint64 until = g_get_monotonic_time() + EARLY_UPLOAD_ROOM_WAIT_USEC;
    for (;;) {
        if (!e->keep || e->closing || e->settling)
            return FALSE;
        if (e->held_bytes + cost <= e->budget)
            return TRUE;
        if (!e->room_waits || e->send_failed || cost < kRoomWaitMin || cost > e->budget)
            return FALSE;
        if (!g_cond_wait_until(&e->room, &e->lock, until) &&
            e->held_bytes + cost > e->budget) {
            e->room_waits = FALSE;
            return FALSE;
        }
    }
}

void block_sent(const char *block_id, gboolean took, void *data)
{
    EarlyUpload *e = (EarlyUpload *)data;
    g_mutex_lock(&e->lock);
    if (took) {
        settle_locked(e, block_id);
    } else if (g_hash_table_contains(e->held, block_id)) {
        e->send_failed = TRUE;
        g_cond_signal(&e->settled);
        g_cond_broadcast(&e->room);
    }
    g_mutex_unlock(&e->lock);
}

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

// Queues the blocks the server lacks: a taken one from its bytes, the
// others from the store. The taken blocks of the batch that the server
// has are settled.
gboolean queue_needed(EarlyUpload *e, BlockSends *sends, GPtrArray *asked, GQueue *needed)
{
    GHashTable *lacks = g_hash_table_new(g_str_hash, g_str_equal);
    for (GList *l = needed->head; l; l = l->next)
        g_hash_table_add(lacks, l->data);
    GQueue stored = G_QUEUE_INIT;
    gboolean ok = TRUE;
    g_mutex_lock(&e->lock);
    for (guint i = 0; i < asked->len; i++)
        if (!g_hash_table_contains(lacks, asked->pdata[i]))
            settle_locked(e, (const char *)asked->pdata[i]);
    g_mutex_unlock(&e->lock);
    char *id;
    while ((id = (char *)g_queue_pop_head(needed)) != NULL) {
        g_mutex_lock(&e->lock);
        HeldBlock *h = (HeldBlock *)g_hash_table_lookup(e->held, id);
        GBytes *bytes = h ? g_bytes_ref(h->bytes) : NULL;
        g_mutex_unlock(&e->lock);
        if (bytes) {
            ok = block_sends_add_held(sends, id, bytes) && ok;
            g_bytes_unref(bytes);
            g_free(id);
        } else {
            g_queue_push_tail(&stored, id);
        }
    }
    if (!g_queue_is_empty(&stored))
        ok = block_sends_add(sends, &stored) && ok;
    g_hash_table_destroy(lacks);
    return ok;
}

// Checks one batch and queues the blocks the server lacks; FALSE when the
// server refused or could not be reached, or a send failed (the upload
// meets the same and reports it).
gboolean send_batch(EarlyUpload *e, Connection *conn, BlockSends *sends, GQueue *batch)
{
    GPtrArray *asked = g_ptr_array_new_with_free_func(g_free);
    for (GList *l = batch->head; l; l = l->next)
        g_ptr_array_add(asked, g_strdup((const char *)l->data));
    GQueue needed = G_QUEUE_INIT;
    gboolean ok = upload_check_ids(e->task, conn, "check-blocks", batch, &needed) == 0 &&
                  queue_needed(e, sends, asked, &needed);
    g_queue_clear_full(&needed, g_free);
    g_ptr_array_free(asked, TRUE);
    return ok;
}

// The blocks of a batch are sent while the next batch is checked.
gpointer early_loop(gpointer data)
{
    EarlyUpload *e = (EarlyUpload *)data;
    ConnectionPool *pool = NULL;
    Connection *conn = connection_pool_take_for(e->task->manager, e->task->host, &pool);
    BlockSends *sends = conn ? block_sends_start(e->task) : NULL;
    if (sends)
        block_sends_tell(sends, block_sent, e);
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
    // for it (a large commit would otherwise hold every id until its end),
    // and none is taken (the taken ones wait for the commit to store them).
    g_mutex_lock(&e->lock);
    e->closing = TRUE;
    g_queue_clear_full(&e->ids, g_free);
    g_cond_broadcast(&e->cond);
    g_cond_broadcast(&e->room);
    g_mutex_unlock(&e->lock);
    // The sends under way end (those queued and not begun are dropped once
    // the finish drains them).
    if (sends)
        block_sends_finish(sends);
    g_mutex_lock(&e->lock);
    e->ended = TRUE;
    g_cond_broadcast(&e->cond);
    g_cond_signal(&e->settled);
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

// Waits while the taken blocks' sends progress: a block settled or bytes
// sent (the task is in no table, so its byte count only grows).
void wait_for_sends(EarlyUpload *e, gboolean (*stopping)(void *), void *data)
{
    gint64 start = g_get_monotonic_time(), moved = start;
    gint64 sent = __atomic_load_n(&e->task->tx_bytes, __ATOMIC_RELAXED);
    guint left = G_MAXUINT;
    g_mutex_lock(&e->lock);
    while (g_hash_table_size(e->held) > 0 && !e->ended && !e->send_failed) {
        gint64 now = g_get_monotonic_time();
        gint64 sent_now = __atomic_load_n(&e->task->tx_bytes, __ATOMIC_RELAXED);
        if (sent_now != sent || g_hash_table_size(e->held) != left) {
            sent = sent_now;
            left = g_hash_table_size(e->held);
            moved = now;
        }
        if (now - moved >= EARLY_UPLOAD_SETTLE_IDLE_USEC ||
            now - start >= EARLY_UPLOAD_SETTLE_MAX_USEC)
            break;
        g_mutex_unlock(&e->lock);
        gboolean stop = stopping && stopping(data);
        g_mutex_lock(&e->lock);
        if (stop)
            break;
        g_cond_wait_until(&e->settled, &e->lock, now + kSettleLookUsec);
    }
    g_mutex_unlock(&e->lock);
}

// Stores every held block not yet settled; how many, or -1 when one
// could not be stored.
int keep_all(EarlyUpload *e)
{
    GPtrArray *ids = g_ptr_array_new_with_free_func(g_free);
    GPtrArray *bytes = g_ptr_array_new_with_free_func((GDestroyNotify)g_bytes_unref);
    gsize cost = 0;
    g_mutex_lock(&e->lock);
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, e->held);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        HeldBlock *h = (HeldBlock *)value;
        h->keeping = TRUE;
        cost += h->cost;
        g_ptr_array_add(ids, g_strdup((const char *)key));
        g_ptr_array_add(bytes, g_bytes_ref(h->bytes));
    }
    g_mutex_unlock(&e->lock);
    int ret = (int)ids->len;
    for (guint i = 0; i < ids->len; i++) {
        gsize len = 0;
        const void *data = g_bytes_get_data((GBytes *)bytes->pdata[i], &len);
        if (e->keep((const char *)ids->pdata[i], data ? data : "", (int)len, e->keep_data) < 0)
            ret = -1;
    }
    g_mutex_lock(&e->lock);
    e->held_bytes -= cost;
    for (guint i = 0; i < ids->len; i++)
        g_hash_table_remove(e->held, ids->pdata[i]);
    g_mutex_unlock(&e->lock);
    g_ptr_array_free(ids, TRUE);
    g_ptr_array_free(bytes, TRUE);
    return ret;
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
    g_cond_init(&e->settled);
    g_cond_init(&e->room);
    e->room_waits = TRUE;
    g_queue_init(&e->ids);
    e->held = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, held_block_free);
    e->thread = g_thread_try_new("upload-early", early_loop, e, NULL);
    if (!e->thread) {
        g_warning("Failed to start sending the blocks of %.8s early.\n", a->repo_id);
        e->closing = TRUE;
        early_upload_finish(e);
        return NULL;
    }
    return e;
}

void early_upload_hold(EarlyUpload *e, gsize budget, EarlyKeepFunc keep, void *data)
{
    g_mutex_lock(&e->lock);
    // A block settled gives its buffer to the spares as it leaves the
    // budget, and a block taken uses a spare before a new buffer: the two
    // together stay about within it (each buffer rounded up to a MiB).
    if (!e->spares)
        e->spares = cdc_buf_pool_new(budget);
    e->budget = budget;
    e->keep = keep;
    e->keep_data = data;
    g_mutex_unlock(&e->lock);
}

gboolean early_upload_take(EarlyUpload *e, const char *block_id, DrovBlockOffer *offer)
{
    if (offer->len < 0)
        return FALSE;
    gsize cost = held_cost(drov_block_offer_size(offer));
    if (cost > e->budget && offer->chunk) {
        // Its buffer alone is past a small budget: a copy of its bytes may
        // fit, counted at the buffer the copy takes.
        offer->chunk = NULL;
        cost = held_cost(drov_block_offer_size(offer));
    }
    g_mutex_lock(&e->lock);
    gboolean holds = g_hash_table_contains(e->held, block_id);
    gboolean room = !holds && room_locked(e, cost);
    if (room)
        e->held_bytes += cost;  // reserved while the bytes are kept
    g_mutex_unlock(&e->lock);
    if (holds || !room)
        return holds;
    GBytes *kept = drov_block_offer_keep(offer, e->spares);
    gboolean took = kept != NULL;
    g_mutex_lock(&e->lock);
    if (!kept || g_hash_table_contains(e->held, block_id)) {
        // No memory left, or taken meanwhile on another thread (the same
        // bytes: its id is their hash).
        e->held_bytes -= cost;
    } else {
        HeldBlock *h = g_new0(HeldBlock, 1);
        h->bytes = kept;
        h->cost = cost;
        g_hash_table_insert(e->held, g_strdup(block_id), h);
        e->taken++;
        queue_id_locked(e, block_id);
        kept = NULL;
    }
    g_mutex_unlock(&e->lock);
    if (kept)
        g_bytes_unref(kept);
    return took;
}

CdcBufPool *early_upload_buffers(EarlyUpload *e)
{
    return e->spares;
}

void early_upload_add(EarlyUpload *e, const char *block_id)
{
    g_mutex_lock(&e->lock);
    if (!e->closing)
        queue_id_locked(e, block_id);
    g_mutex_unlock(&e->lock);
}

int early_upload_settle(EarlyUpload *e, gboolean (*stopping)(void *data), void *data)
{
    if (!e)
        return 0;
    g_mutex_lock(&e->lock);
    e->settling = TRUE;
    g_mutex_unlock(&e->lock);
    gint64 start = g_get_monotonic_time();
    wait_for_sends(e, stopping, data);
    int kept = keep_all(e);
    if (kept > 0)
        g_message("%d blocks of %.8s did not reach the server while indexing: they are stored.\n",
                  kept, e->task->repo_id);
    drovik_debug(DROVIK_DEBUG_TRANSFER,
                 "%u blocks of %.8s were taken while indexing; the commit waited %.2f s for "
                 "their sends.\n",
                 e->taken, e->task->repo_id, (g_get_monotonic_time() - start) / 1e6);
    return kept < 0 ? -1 : 0;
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
    g_hash_table_destroy(e->held);
    cdc_buf_pool_unref(e->spares);
    g_mutex_clear(&e->lock);
    g_cond_clear(&e->cond);
    g_cond_clear(&e->settled);
    g_cond_clear(&e->room);
    http_tx_task_unref(e->task);
    g_free(e);
    return sent;
}
