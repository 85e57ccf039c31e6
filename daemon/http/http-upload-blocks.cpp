// The blocks of an upload, several at a time: small ones read whole (by
// their names in the store's folder, opened once) and sent with the
// request head, larger ones streamed from disk.
#include "http-upload-blocks.h"

#include <unistd.h>

#include "common/store/block-mgr.h"
#include "http-request.h"
#include "http-tx-steps.h"
#include "log.h"
#include "sync-error.h"

struct BlockSends {
    HttpTxTask *task;
    GThreadPool *pool;
    int failed;  // atomic: a send failed
    // Where the blocks the store lacks go (NULL: each is a failure), under
    // lock.
    GQueue *missing;
    GMutex lock;
    BlockSentFunc sent;  // told of each block's end (NULL: nobody)
    void *sent_data;
    // The store's folder for the small blocks' reads, opened at the first
    // (its blocks are stored by then): kStoreUnopened before, -1 when it
    // could not be (they are opened by path). Under lock.
    int store_fd;
};

namespace {

// Blocks sent at once, as the server expects of one upload: more would
// load a shared server for the sake of one client (a stand-in server on
// loopback idled about a quarter of the time with three on 10,000 small
// files, but that is the stand-in's single thread, not a real server).
const int kBlockWorkers = 3;

const int kStoreUnopened = -2;

// A large block sent leaves the page cache: the commit that stored it wrote
// it there, and the blocks stored after it then reuse its pages instead of
// the kernel making new ones (filling new pages was most of the CPU a
// large file's upload cost: 2.3 s of 4.2 s for 1 GiB). Its bytes are on
// the server and, once flushed, on the disk; a small block's pages are
// left to the kernel.
const guint32 kDropCachedMin = 1024 * 1024;

// A streamed block is read and handed to the socket in pieces of this size
// (libcurl's default is 64 KiB): a 10 MiB block then costs ten reads and
// about as many sends and polls instead of 160 each, system calls being
// dear on a virtual machine; each sending thread keeps one such buffer.
// Under an upload limit the pieces stay at 64 KiB: each piece waits for
// the limit before it goes, then goes whole, so larger ones would send in
// bursts and a send stopped during its wait would still end whole.
const long kStreamPiece = 1024 * 1024;
const long kLimitedStreamPiece = 64 * 1024;

struct BlockItem {
    char block_id[41];
    GBytes *bytes;  // the block's stored bytes, or NULL: read from the store
};

void block_item_free(BlockItem *item)
{
    if (item->bytes)
        g_bytes_unref(item->bytes);
    g_free(item);
}

struct BlockRead {
    HttpTxTask *task;
    BlockHandle *handle;
};

gboolean should_stop(void *data)
{
    HttpTxTask *task = (HttpTxTask *)data;
    return http_tx_task_is_canceled(task) || g_atomic_int_get(&task->abort_workers);
}

// Bytes handed to the connection count as sent, and the upload rate limit
// holds the sender back as needed.
void count_sent(HttpTxTask *task, int n)
{
    TxThrottle *throttle = &task->manager->upload_throttle;
    __atomic_add_fetch(&task->tx_bytes, n, __ATOMIC_RELAXED);
    tx_throttle_add(throttle, n);
    tx_throttle_wait(throttle, should_stop, task);
}

size_t block_read(char *buf, size_t size, size_t nitems, void *data)
{
    BlockRead *r = (BlockRead *)data;
    HttpTxTask *task = r->task;
    if (should_stop(task))
        return CURL_READFUNC_ABORT;
    int n = drov_block_manager_read_block(task->manager->block_mgr, r->handle, buf,
                                          (int)MIN(size * nitems, (size_t)G_MAXINT));
    if (n < 0) {
        g_warning("Failed to read block %s in repo %.8s.\n", r->handle->block_id, task->repo_id);
        http_tx_task_set_error_if_none(task, SYNC_ERR_LOCAL_DATA_CORRUPT);
        return CURL_READFUNC_ABORT;
    }
    count_sent(task, n);
    return n;
}

int block_seek(void *data, curl_off_t offset, int origin)
{
    BlockRead *r = (BlockRead *)data;
    if (origin != SEEK_SET || offset != 0)
        return CURL_SEEKFUNC_FAIL;
    if (drov_block_manager_rewind_block(r->task->manager->block_mgr, r->handle) < 0) {
        g_warning("Failed to rewind block %s in repo %s.\n", r->handle->block_id,
                  r->task->repo_id);
        return CURL_SEEKFUNC_FAIL;
    }
    return CURL_SEEKFUNC_OK;
}

// A block small enough to go with the request head is read whole. Canceled
// or aborted: 1; a read failure: -1 with the task's error set.
int read_whole(HttpTxTask *task, BlockHandle *handle, guint8 *buf, guint32 size)
{
    if (should_stop(task))
        return 1;
    guint32 got = 0;
    while (got < size) {
        int n = drov_block_manager_read_block(task->manager->block_mgr, handle, buf + got,
                                              (int)(size - got));
        if (n <= 0) {  // a block shorter than its size is as bad as a failed read
            g_warning("Failed to read block %s in repo %.8s.\n", handle->block_id,
                      task->repo_id);
            http_tx_task_set_error_if_none(task, SYNC_ERR_LOCAL_DATA_CORRUPT);
            return -1;
        }
        got += (guint32)n;
    }
    count_sent(task, size);
    return should_stop(task) ? 1 : 0;
}

// The outcome of a block's PUT as the item's result.
int judge_put(HttpTxTask *task, Connection *conn, const char *url, int ret, int curl_error,
              int status)
{
    if (ret < 0) {
        if (http_tx_task_is_canceled(task)) {
            ret = 0;
        } else if (http_tx_task_get_error(task) == SYNC_ERR_NONE) {
            conn->release = TRUE;
            http_tx_task_set_error_if_none(task, http_error_from_curl(curl_error));
        }
    } else if (status != 200) {
        g_warning("Bad response code for PUT %s: %d.\n", url, status);
        http_tx_task_set_error(task, http_error_from_status(status));
        ret = -1;
    }
    return ret;
}

// One PUT of a block of size bytes: whole, when the bytes go with the
// request head, else streamed by read_cb; the item's result.
int send_put(HttpTxTask *task, Connection *conn, const char *block_id, const char *whole,
             guint32 size, curl_read_callback read_cb, curl_seek_callback seek_cb,
             void *read_data)
{
    char *url = http_sync_url(task->host, task->use_fileserver_port, "repo/%s/block/%s",
                              task->repo_id, block_id);
    int status = 0, curl_error = 0;
    HttpLimits limits = http_tx_limits(task, {});
    if (!whole) {
        gboolean limited = tx_throttle_is_limited(&task->manager->upload_throttle);
        curl_easy_setopt(conn->curl, CURLOPT_UPLOAD_BUFFERSIZE,
                         limited ? kLimitedStreamPiece : kStreamPiece);
    }
    int ret = http_put(conn, url, task->token, whole, size, read_cb, read_data, seek_cb,
                       &status, NULL, NULL, &limits, &curl_error);
    ret = judge_put(task, conn, url, ret, curl_error, status);
    g_free(url);
    curl_easy_reset(conn->curl);
    return ret;
}

// The item's result for a send that stopped before its first byte: a read
// failure, or a cancel (no failure) or an abort.
int stopped_put(HttpTxTask *task, int got)
{
    return got < 0 || !http_tx_task_is_canceled(task) ? -1 : 0;
}

// One PUT of one open block of the store.
int put_stored(HttpTxTask *task, Connection *conn, BlockHandle *handle, guint32 size)
{
    if (size >= HTTP_ONE_WRITE_PUT) {
        BlockRead r = {task, handle};
        return send_put(task, conn, handle->block_id, NULL, size, block_read, block_seek, &r);
    }
    // Most blocks of small files: read whole, sent with the request head.
    guint8 *buf = (guint8 *)g_malloc(MAX(size, 1));
    int got = read_whole(task, handle, buf, size);
    int ret = got == 0 ? send_put(task, conn, handle->block_id, (const char *)buf, size, NULL,
                                  NULL, NULL)
                       : stopped_put(task, got);
    g_free(buf);
    return ret;
}

// A block held in memory, streamed from it a piece at a time.
struct HeldRead {
    HttpTxTask *task;
    const char *data;
    gsize len;
    gsize at;
};

size_t held_read(char *buf, size_t size, size_t nitems, void *data)
{
    HeldRead *r = (HeldRead *)data;
    if (should_stop(r->task))
        return CURL_READFUNC_ABORT;
    size_t n = MIN(size * nitems, r->len - r->at);
    memcpy(buf, r->data + r->at, n);
    r->at += n;
    count_sent(r->task, (int)n);
    return n;
}

int held_seek(void *data, curl_off_t offset, int origin)
{
    HeldRead *r = (HeldRead *)data;
    if (origin != SEEK_SET || offset != 0)
        return CURL_SEEKFUNC_FAIL;
    r->at = 0;
    return CURL_SEEKFUNC_OK;
}

// One PUT of a block from the bytes the commit holds for it.
int put_held(HttpTxTask *task, Connection *conn, const char *block_id, GBytes *bytes)
{
    gsize len = 0;
    const char *data = (const char *)g_bytes_get_data(bytes, &len);
    if (len >= HTTP_ONE_WRITE_PUT) {
        HeldRead r = {task, data, len, 0};
        return send_put(task, conn, block_id, NULL, (guint32)len, held_read, held_seek, &r);
    }
    if (should_stop(task))
        return stopped_put(task, 1);
    count_sent(task, (int)len);
    if (should_stop(task))
        return stopped_put(task, 1);
    return send_put(task, conn, block_id, data ? data : "", (guint32)len, NULL, NULL, NULL);
}

// A block that could not be opened because the store does not have it
// goes to the caller's list when it keeps one: TRUE then.
gboolean note_missing(BlockSends *s, const char *block_id)
{
    HttpTxTask *task = s->task;
    if (!s->missing || drov_block_manager_block_exists(task->manager->block_mgr, task->repo_id,
                                                       task->repo_version, block_id))
        return FALSE;
    g_mutex_lock(&s->lock);
    g_queue_push_tail(s->missing, g_strdup(block_id));
    g_mutex_unlock(&s->lock);
    return TRUE;
}

int store_dir_fd(BlockSends *s)
{
    g_mutex_lock(&s->lock);
    if (s->store_fd == kStoreUnopened)
        s->store_fd = drov_block_manager_open_store_dir(s->task->manager->block_mgr,
                                                        s->task->repo_id);
    int fd = s->store_fd;
    g_mutex_unlock(&s->lock);
    return fd;
}

// A small stored block read whole by its name in the store's folder and
// sent with the request head: a file of the store never changes under its
// name, so the read needs no stat first. The item's result, or 2 when it
// could not be read so (missing, larger, a failure): the caller then
// takes the usual way, which tells those apart.
int send_small(BlockSends *s, Connection *conn, const char *block_id, guint32 *size)
{
    HttpTxTask *task = s->task;
    int fd = store_dir_fd(s);
    if (fd < 0)
        return 2;
    char buf[HTTP_ONE_WRITE_PUT];
    int n = drov_block_manager_read_small(fd, block_id, buf, (int)sizeof(buf));
    if (n < 0)
        return 2;
    *size = (guint32)n;
    count_sent(task, n);
    if (should_stop(task))
        return stopped_put(task, 1);
    return send_put(task, conn, block_id, buf, (guint32)n, NULL, NULL, NULL);
}

// A stored block's send: opened, its size read from the open file (not
// one found by name), sent, and its pages dropped when large. The item's
// result, or 1 for a block the store lacks that went to the caller's list.
int send_stored(BlockSends *s, Connection *conn, const char *block_id, guint32 *size)
{
    HttpTxTask *task = s->task;
    DrovBlockManager *bm = task->manager->block_mgr;
    BlockHandle *handle = drov_block_manager_open_block(bm, task->repo_id, task->repo_version,
                                                        block_id, BLOCK_READ);
    if (!handle) {
        if (note_missing(s, block_id))
            return 1;
        g_warning("Failed to open block %s in repo %s.\n", block_id, task->repo_id);
        http_tx_task_set_error_if_none(task, SYNC_ERR_LOCAL_DATA_CORRUPT);
        return -1;
    }
    int result = -1;
    BlockMetadata *md = drov_block_manager_stat_block_by_handle(bm, handle);
    if (!md) {
        g_warning("Failed to stat block %s in repo %s.\n", block_id, task->repo_id);
        http_tx_task_set_error_if_none(task, SYNC_ERR_LOCAL_DATA_CORRUPT);
    } else if (md->size == 0 && note_missing(s, block_id)) {
        // No block is empty: a crash left it so, and the store lacks it.
        result = 1;
    } else {
        *size = md->size;
        result = put_stored(task, conn, handle, md->size);
        if (result == 0 && md->size >= kDropCachedMin)
            drov_block_manager_drop_cached(bm, handle);
    }
    g_free(md);
    drov_block_manager_close_block(bm, handle);
    drov_block_manager_block_handle_free(bm, handle);
    return result;
}

// One block of the pool; a failure stops the sends not yet begun and cuts
// off the running ones at their next buffer. The caller hears of each
// block's end, sent or not.
void upload_block(gpointer data, gpointer user_data)
{
    BlockItem *item = (BlockItem *)data;
    BlockSends *s = (BlockSends *)user_data;
    HttpTxTask *task = s->task;
    int result = -1;
    guint32 size = 0;
    // Dropped by a drain (not sent, not a failure), or after a failure or
    // a cancel.
    if (g_atomic_int_get(&task->drain_blocks) || should_stop(task)) {
        result = 1;
    } else {
        ConnectionPool *pool = NULL;
        Connection *conn = connection_pool_take_for(task->manager, task->host, &pool);
        if (!conn) {
            http_tx_task_set_error_if_none(task, SYNC_ERR_OUT_OF_MEMORY);
        } else if (item->bytes) {
            size = (guint32)g_bytes_get_size(item->bytes);
            result = put_held(task, conn, item->block_id, item->bytes);
        } else {
            result = send_small(s, conn, item->block_id, &size);
            if (result == 2)
                result = send_stored(s, conn, item->block_id, &size);
        }
        if (conn)
            connection_pool_give_back(pool, conn);
    }
    gboolean took = result == 0 && !http_tx_task_is_canceled(task);
    if (result < 0) {
        g_atomic_int_set(&s->failed, 1);
        g_atomic_int_set(&task->abort_workers, 1);
    } else if (took) {
        g_atomic_int_inc(&task->blocks_done);
        HttpTxHooks *hooks = &task->manager->hooks;
        if (hooks->add_multipart_bytes)
            hooks->add_multipart_bytes(hooks->data, task->repo_id, size);
    }
    if (s->sent)
        s->sent(item->block_id, took, s->sent_data);
    block_item_free(item);
}

}  // namespace

BlockSends *block_sends_start(HttpTxTask *task)
{
    BlockSends *s = g_new0(BlockSends, 1);
    s->task = task;
    s->store_fd = kStoreUnopened;
    g_mutex_init(&s->lock);
    s->pool = g_thread_pool_new(upload_block, s, kBlockWorkers, FALSE, NULL);
    return s;
}

void block_sends_keep_missing(BlockSends *s, GQueue *missing)
{
    s->missing = missing;
}

void block_sends_tell(BlockSends *s, BlockSentFunc sent, void *data)
{
    s->sent = sent;
    s->sent_data = data;
}

gboolean block_sends_add_held(BlockSends *s, const char *block_id, GBytes *bytes)
{
    HttpTxTask *task = s->task;
    g_atomic_int_inc(&task->blocks_total);
    BlockItem *item = g_new0(BlockItem, 1);
    g_strlcpy(item->block_id, block_id, sizeof(item->block_id));
    item->bytes = g_bytes_ref(bytes);
    g_thread_pool_push(s->pool, item, NULL);
    return !g_atomic_int_get(&s->failed) && !should_stop(task);
}

gboolean block_sends_add(BlockSends *s, GQueue *block_ids)
{
    HttpTxTask *task = s->task;
    int n = (int)g_queue_get_length(block_ids);
    g_atomic_int_add(&task->blocks_total, n);
    drovik_debug(DROVIK_DEBUG_TRANSFER, "%d blocks to send for %s:%s.\n", n, task->host,
                 task->repo_id);
    char *id;
    while ((id = (char *)g_queue_pop_head(block_ids)) != NULL) {
        BlockItem *item = g_new0(BlockItem, 1);
        g_strlcpy(item->block_id, id, sizeof(item->block_id));
        g_free(id);
        g_thread_pool_push(s->pool, item, NULL);
    }
    return !g_atomic_int_get(&s->failed) && !should_stop(task);
}

int block_sends_finish(BlockSends *s)
{
    // Every queued block is taken: after a failure or a cancel they end
    // at once, and the running sends at their next buffer.
    g_thread_pool_free(s->pool, FALSE, TRUE);
    int ret = g_atomic_int_get(&s->failed) ? -1 : 0;
    if (s->store_fd >= 0)
        close(s->store_fd);
    g_mutex_clear(&s->lock);
    g_free(s);
    return ret;
}

int upload_blocks(HttpTxTask *task, GQueue *block_ids)
{
    g_atomic_int_set(&task->blocks_total, 0);
    if (g_queue_is_empty(block_ids))
        return 0;
    BlockSends *s = block_sends_start(task);
    block_sends_add(s, block_ids);
    return block_sends_finish(s);
}
