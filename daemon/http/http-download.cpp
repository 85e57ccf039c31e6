// The download task: the head commit and the directory and file objects the
// local store lacks. What the objects are for (a checkout, the head update)
// is the starter's step, run once they are stored.
#include <jansson.h>
#include <string.h>

#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "common/store/fs-mgr.h"
#include "common/store/obj-batch.h"
#include "common/utils/ids.h"
#include "http-arrivals.h"
#include "http-download.h"
#include "http-id-stream.h"
#include "http-pack.h"
#include "http-request.h"
#include "http-tx-steps.h"
#include "http-verify.h"
#include "log.h"
#include "rpc-errors.h"
#include "sync-error.h"
#include "tree-bounds.h"

// The flush of a download's received objects, on a thread of its own while
// the starter's step runs (with the fetching of the objects before it when
// the step runs beside their arrival); job thread only.
struct HttpObjectsFlush {
    GThread *thread;
    gboolean joined;
    int result;  // once joined: 0, or one of the failures below
};

namespace {

const int kFlushFailed = -1;
const int kNotStored = HTTP_OBJECTS_NOT_STORED;

const int kPackBatch = 100;
// A package of kPackBatch objects: file objects list block ids, a folder
// of ten thousand entries is about a megabyte.
const gint64 kMaxPackReply = 128 << 20;
const gint64 kFsIdText = 44;  // a quoted id and ", "
// Batches stored at the same time (see fetch_objects).
const guint kStoresAtOnce = 3;
// Up to this many objects named by the commit are flushed one by one before
// the checkout; above it one sync of the file system is cheaper.
const guint kFlushEachMax = 64;

struct Download {
    HttpTxTask *task;
    Connection *conn;
    GQueue needed;       // ids still to fetch (owned texts)
    GHashTable *asked;   // id -> times it was asked for
    // Every id of the fs-id list, stored before or fetched now: what the
    // checkout relies on beyond what master names already. NULL when the
    // list is too long to flush object by object.
    GPtrArray *listed;
    HttpObjectsFlush flush;
    HttpArrivals *arrivals;  // NULL unless the step runs beside the fetching
};

int get_commit(Download *d)
{
    HttpTxTask *task = d->task;
    char *url = http_sync_url(task->host, task->use_fileserver_port, "repo/%s/commit/%s",
                              task->repo_id, task->head);
    int status = 0, curl_error = 0;
    char *body = NULL;
    gint64 len = 0;
    HttpLimits limits = http_tx_limits(task, http_limits_small());
    int ret = http_get(d->conn, url, task->token, &status, &body, &len, NULL, NULL,
                       &limits, &curl_error);
    ret = http_tx_judge(task, d->conn, ret, curl_error, "GET", url, status);
    if (ret == 0 && !http_verify_commit(task->head, task->repo_id, body, len)) {
        g_warning("Commit %s from the server does not match its id or library.\n", task->head);
        http_tx_task_set_error(task, SYNC_ERR_SERVER);
        ret = -1;
    }
    if (ret == 0 && drov_obj_store_write_obj(task->manager->commit_mgr->obj_store, task->repo_id,
                                             task->repo_version, task->head, body, (int)len,
                                             FALSE) < 0) {
        g_warning("Failed to save commit %s in repo %.8s.\n", task->head, task->repo_id);
        http_tx_task_set_error(task, SYNC_ERR_LOCAL_WRITE_FAILED);
        ret = -1;
    }
    g_free(body);
    g_free(url);
    curl_easy_reset(d->conn->curl);
    return ret;
}

// An id the local store already holds counts as done; for a clone a stored
// object must also verify, or it is fetched again. A store with no folder
// yet (a first clone) is not asked object by object.
gboolean have_object(HttpTxTask *task, gboolean store_may_hold, const char *id)
{
    DrovFSManager *fs = task->manager->fs_mgr;
    if (!store_may_hold ||
        !drov_obj_store_obj_exists(fs->obj_store, task->repo_id, task->repo_version, id))
        return FALSE;
    if (!task->is_clone)
        return TRUE;
    gboolean io_error = FALSE;
    return drov_fs_manager_verify_object(fs, task->repo_id, task->repo_version, id, TRUE,
                                         &io_error) || io_error;
}

// The fs-id list as it arrives: each new id is either stored already or
// goes to the needed list.
struct IdListReader {
    Download *d;
    HttpIdStream stream;
    GHashTable *seen;  // owned ids
    gboolean may_hold;
    gint64 other_bytes;  // of a reply that is not the list (an error's text)
    gboolean refused;    // the reply broke the list's rules
    gboolean too_many;
};

gboolean take_listed_id(const char *id, void *data)
{
    IdListReader *r = (IdListReader *)data;
    Download *d = r->d;
    if (g_hash_table_contains(r->seen, id))
        return TRUE;
    // Each object of a tree is a path of it, or its root.
    if ((gint64)g_hash_table_size(r->seen) > tree_bounds_max_entries()) {
        r->too_many = TRUE;
        return FALSE;
    }
    g_hash_table_add(r->seen, g_strdup(id));
    g_atomic_int_inc(&d->task->fs_objects_total);
    if (d->listed && d->listed->len >= kFlushEachMax)
        g_clear_pointer(&d->listed, g_ptr_array_unref);
    if (d->listed)
        g_ptr_array_add(d->listed, g_strdup(id));
    // Asked for in the list's order: a clone's checkout listing the tree
    // meanwhile finds the folders in the order the server walked them.
    if (have_object(d->task, r->may_hold, id))
        g_atomic_int_inc(&d->task->fs_objects_done);
    else
        g_queue_push_tail(&d->needed, g_strdup(id));
    return TRUE;
}

size_t receive_ids(void *ptr, size_t size, size_t nmemb, void *data)
{
    IdListReader *r = (IdListReader *)data;
    size_t n = size * nmemb;
    long status = 0;
    curl_easy_getinfo(r->d->conn->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)  // an error's text: the status alone is judged
        return (r->other_bytes += (gint64)n) <= HTTP_MAX_JSON_REPLY ? n : 0;
    if (http_id_stream_feed(&r->stream, (const char *)ptr, n))
        return n;
    r->refused = TRUE;
    return 0;
}

int get_fs_id_list(Download *d)
{
    HttpTxTask *task = d->task;
    char *url;
    if (task->is_clone) {
        url = http_sync_url(task->host, task->use_fileserver_port,
                            "repo/%s/fs-id-list/?server-head=%s", task->repo_id, task->head);
    } else {
        DrovBranch *master = drov_branch_manager_get_branch(task->manager->branch_mgr,
                                                            task->repo_id, "master");
        if (!master) {
            g_warning("Failed to get branch master for repo %.8s.\n", task->repo_id);
            http_tx_task_set_error(task, SYNC_ERR_LOCAL_DATA_CORRUPT);
            return -1;
        }
        url = http_sync_url(task->host, task->use_fileserver_port,
                            "repo/%s/fs-id-list/?server-head=%s&client-head=%s", task->repo_id,
                            task->head, master->commit_id);
        drov_branch_unref(master);
    }
    int status = 0, curl_error = 0;
    IdListReader r = {};
    r.d = d;
    r.seen = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    r.may_hold =
        drov_obj_store_may_hold(task->manager->fs_mgr->obj_store, task->repo_id, task->repo_version);
    http_id_stream_init(&r.stream, take_listed_id, &r);
    d->listed = g_ptr_array_new_with_free_func(g_free);
    // The reader bounds the list by its ids, this by their text (white
    // space in between is the server's to choose, but not without end);
    // the server thinks long about a large library before the first byte.
    HttpLimits limits = http_tx_limits(task, http_limits_list(tree_bounds_max_entries() + 1,
                                                              kFsIdText));
    limits.low_speed_sec = 5 * http_low_speed_time();
    int ret = http_get(d->conn, url, task->token, &status, NULL, NULL, receive_ids, &r,
                       &limits, &curl_error);
    ret = http_tx_judge(task, d->conn, ret, curl_error, "GET", url, status);
    if (r.too_many || r.refused || (ret == 0 && !http_id_stream_done(&r.stream))) {
        g_warning("The fs-id list of repo %.8s from the server is %s.\n", task->repo_id,
                  r.too_many ? "longer than any tree this client takes" : "malformed");
        http_tx_task_set_error(task, r.too_many ? SYNC_ERR_TOO_MANY_FILES_TO_SYNC
                                                : SYNC_ERR_SERVER);
        ret = -1;
    }
    drovik_debug(DROVIK_DEBUG_TRANSFER, "Received fs object list size %u from %s:%s.\n",
                 g_hash_table_size(r.seen), task->host, task->repo_id);
    g_hash_table_destroy(r.seen);
    g_free(url);
    curl_easy_reset(d->conn->curl);
    return ret;
}

// Every record is an object that was asked for; parsed (NULL, or one slot
// per record) takes the objects the check parsed.
gboolean records_asked_for(HttpTxTask *task, GHashTable *requested, GArray *records,
                           DrovFsParsed *parsed)
{
    for (guint i = 0; i < records->len; i++) {
        HttpPackRecord *r = &g_array_index(records, HttpPackRecord, i);
        if (!g_hash_table_contains(requested, r->id) ||
            !http_verify_fs_object(r->id, r->data, r->len, task->repo_version,
                                   parsed ? &parsed[i] : NULL)) {
            g_warning("Object %s from the server is not what was asked for in repo %.8s.\n",
                      r->id, task->repo_id);
            return FALSE;
        }
    }
    return TRUE;
}

// The first n records are at their names: their readers may go on, and
// take the objects parsed for them (the rest of parsed is dropped).
void tell_arrivals(HttpArrivals *arrivals, GArray *records, DrovFsParsed *parsed, guint n)
{
    if (n > 0) {
        g_autofree const char **ids = g_new(const char *, n);
        for (guint i = 0; i < n; i++)
            ids[i] = g_array_index(records, HttpPackRecord, i).id;
        http_arrivals_stored(arrivals, ids, parsed, n);
    }
    for (guint i = n; i < records->len; i++)
        drov_fs_parsed_clear(&parsed[i]);
}

// Stores the verified records of a package; 0, or the sync error that
// fails the batch. A record that is not what was asked for fails it before
// anything is written; a cut-off package keeps the complete records in front
// of the cut. Runs on the storing thread: it touches only the task's fixed
// fields, its counter and the requested set it is given; the objects it
// stored are told to arrivals (may be NULL) once they are at their names.
int store_package(HttpTxTask *task, GHashTable *requested, HttpArrivals *arrivals,
                  const guint8 *pack, gsize len)
{
    gboolean complete = FALSE;
    GArray *records = http_pack_parse(pack, len, &complete);
    g_autofree DrovFsParsed *parsed = arrivals ? g_new0(DrovFsParsed, records->len) : NULL;
    if (!records_asked_for(task, requested, records, parsed)) {
        if (arrivals)
            tell_arrivals(arrivals, records, parsed, 0);
        g_array_free(records, TRUE);
        return SYNC_ERR_SERVER;
    }
    // The package's objects are written together; the flush before the
    // checkout records anything makes them durable at once.
    DrovObjBatch *batch = records->len == 0 ? NULL
                                            : drov_obj_batch_open(task->manager->fs_mgr->obj_store,
                                                                  task->repo_id, task->repo_version);
    int err = records->len > 0 && !batch ? SYNC_ERR_LOCAL_WRITE_FAILED : SYNC_ERR_NONE;
    guint written = 0;  // the records in front of a failed one
    for (guint i = 0; i < records->len && err == SYNC_ERR_NONE; i++) {
        HttpPackRecord *r = &g_array_index(records, HttpPackRecord, i);
        if (drov_obj_batch_write(batch, r->id, r->data, (int)r->len) < 0) {
            g_warning("Failed to write fs object %s in repo %.8s.\n", r->id, task->repo_id);
            err = SYNC_ERR_LOCAL_WRITE_FAILED;
            continue;
        }
        written++;
        if (g_hash_table_remove(requested, r->id))
            g_atomic_int_inc(&task->fs_objects_done);
    }
    drov_obj_batch_close(batch);
    if (arrivals)
        tell_arrivals(arrivals, records, parsed, written);
    drovik_debug(DROVIK_DEBUG_TRANSFER, "Received %d fs objects from %s:%s.\n",
                 (int)records->len, task->host, task->repo_id);
    g_array_free(records, TRUE);
    if (err == SYNC_ERR_NONE && !complete) {
        g_warning("Incomplete object package received for repo %.8s.\n", task->repo_id);
        err = SYNC_ERR_SERVER;
    }
    return err;
}

// Ids the server left out go back to be asked again, a bounded number of
// times: a server that never sends one must not keep the task looping.
int requeue_missing(Download *d, GHashTable *requested)
{
    const int kMaxAsks = 3;
    GHashTableIter iter;
    gpointer key;
    g_hash_table_iter_init(&iter, requested);
    while (g_hash_table_iter_next(&iter, &key, NULL)) {
        int asked = GPOINTER_TO_INT(g_hash_table_lookup(d->asked, key));
        if (asked >= kMaxAsks) {
            g_warning("Server did not send fs object %s of repo %.8s in %d requests.\n",
                      (char *)key, d->task->repo_id, asked);
            http_tx_task_set_error(d->task, SYNC_ERR_SERVER);
            return -1;
        }
        g_queue_push_head(&d->needed, g_strdup((char *)key));
    }
    return 0;
}

// One pack-fs reply and the ids it was asked for, stored on a thread of
// its own while the next one is fetched.
struct Batch {
    HttpTxTask *task;
    HttpArrivals *arrivals;  // the download's, may be NULL
    GHashTable *requested;  // ids asked for and not stored yet (owned)
    char *body;
    gint64 len;
    int error;  // the store's sync error
    GThread *thread;
};

void batch_free(Batch *b)
{
    g_hash_table_destroy(b->requested);
    g_free(b->body);
    g_free(b);
}

gpointer store_batch(gpointer data)
{
    auto *b = static_cast<Batch *>(data);
    b->error = store_package(b->task, b->requested, b->arrivals, (const guint8 *)b->body,
                             b->len);
    g_clear_pointer(&b->body, g_free);  // the package is no longer needed
    return NULL;
}

// POSTs pack-fs for up to a batch of the needed ids; the reply, or NULL
// (the task's error set) when the request failed.
Batch *fetch_batch(Download *d)
{
    HttpTxTask *task = d->task;
    Batch *b = g_new0(Batch, 1);
    b->task = task;
    b->arrivals = d->arrivals;
    b->requested = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    json_t *array = json_array();
    for (int i = 0; i < kPackBatch && !g_queue_is_empty(&d->needed); i++) {
        char *id = (char *)g_queue_pop_head(&d->needed);
        json_array_append_new(array, json_string(id));
        int asked = GPOINTER_TO_INT(g_hash_table_lookup(d->asked, id));
        g_hash_table_replace(d->asked, g_strdup(id), GINT_TO_POINTER(asked + 1));
        g_hash_table_add(b->requested, id);
    }
    drovik_debug(DROVIK_DEBUG_TRANSFER, "Requesting %d fs objects from %s:%s.\n",
                 (int)json_array_size(array), task->host, task->repo_id);
    char *req = json_dumps(array, JSON_COMPACT);
    json_decref(array);
    char *url = http_sync_url(task->host, task->use_fileserver_port, "repo/%s/pack-fs/",
                              task->repo_id);
    int status = 0, curl_error = 0;
    HttpLimits limits = http_tx_limits(task, {});
    limits.max_reply = kMaxPackReply;
    int ret = http_post(d->conn, url, task->token, req, strlen(req), &status, &b->body,
                        &b->len, &limits, &curl_error);
    ret = http_tx_judge(task, d->conn, ret, curl_error, "POST", url, status);
    free(req);
    g_free(url);
    curl_easy_reset(d->conn->curl);
    if (ret < 0) {
        batch_free(b);
        return NULL;
    }
    return b;
}

void start_store(Batch *b)
{
    b->thread = g_thread_try_new("fs-store", store_batch, b, NULL);
    if (!b->thread)
        store_batch(b);
}

// Waits for a batch's store and asks again for what it lacked; 0, or -1
// with the task's error set.
int finish_store(Download *d, Batch *b)
{
    if (b->thread)
        g_thread_join(b->thread);
    int ret = 0;
    if (b->error != SYNC_ERR_NONE) {
        http_tx_task_set_error(d->task, b->error);
        ret = -1;
    } else {
        ret = requeue_missing(d, b->requested);
    }
    batch_free(b);
    return ret;
}

// Everything the commit names is durable before anything relies on it:
// what master names already was flushed before master moved; the rest is
// the fs-id list and the commit. A few objects are flushed one by one,
// which stays cheap when the file system holds much other unwritten data.
// 0, or -1 when the flush failed: nothing may rely on the objects then.
// Runs on the flush's thread: it reads only the task's fixed fields and the
// list, which nothing changes any more.
int flush_objects(Download *d)
{
    HttpTxTask *task = d->task;
    const char *head = task->head;
    if (d->listed &&
        drov_obj_store_sync_objs(task->manager->fs_mgr->obj_store, task->repo_id, task->repo_version,
                                 (const char *const *)d->listed->pdata, d->listed->len) == 0 &&
        drov_obj_store_sync_objs(task->manager->commit_mgr->obj_store, task->repo_id,
                                 task->repo_version, &head, 1) == 0)
        return 0;
    if (drov_obj_store_sync(task->manager->fs_mgr->obj_store) < 0 ||
        drov_obj_store_sync(task->manager->commit_mgr->obj_store) < 0)
        return -1;
    return 0;
}

int (*flush_replacement)(HttpTxTask *task) = NULL;

int flush_now(Download *d)
{
    int ret = flush_replacement ? flush_replacement(d->task) : flush_objects(d);
    return ret < 0 ? kFlushFailed : 0;
}

gpointer run_flush(gpointer data)
{
    return GINT_TO_POINTER(flush_now(static_cast<Download *>(data)));
}

// The flush takes 0.1-0.4 s after a large fs-id list (longer when other
// data waits on the file system), in which the starter's checkout reads the
// objects, fetches blocks and writes files; only its records wait for the
// flush (http_download_join_objects).
void start_flush(Download *d)
{
    HttpObjectsFlush *f = &d->flush;
    f->thread = g_thread_try_new("fs-flush", run_flush, d, NULL);
    if (!f->thread) {
        f->result = GPOINTER_TO_INT(run_flush(d));
        f->joined = TRUE;
    }
    d->task->objects_flush = f;
}

// Runs the starter's step; however it ended, the flush (and the fetching
// before it, when the step ran beside it) is joined here. A failed flush
// fails the download (the step, which joins it before it records anything,
// recorded nothing then); a failed fetch has set its own error.
void run_step(Download *d)
{
    HttpTxTask *task = d->task;
    if (task->local_step)
        task->local_step(task, task->local_step_data);
    http_download_join_objects(task);
    task->objects_flush = NULL;
    task->object_arrivals = NULL;
    if (d->flush.result == kFlushFailed)
        http_tx_task_set_error(task, SYNC_ERR_LOCAL_WRITE_FAILED);
}

// The objects are stored: the flush starts and the starter's step runs
// while it does.
void objects_stored(Download *d)
{
    http_tx_task_set_runtime_state(d->task, TX_RT_DATA);
    start_flush(d);
    run_step(d);
}

// The fetching ends early once the task is canceled, or once the step
// beside it failed and told its workers to stop: the objects still to come
// would not be used, and the step's error is the task's (the package on the
// wire is let in, so that no error of its request takes that place).
gboolean fetch_stopped(HttpTxTask *task)
{
    return http_tx_task_is_canceled(task) || g_atomic_int_get(&task->abort_workers);
}

// Fetches the needed objects in batches; each is stored on a thread of its
// own while the next ones are on the wire. Storing a batch (checks, new
// files and their names) takes two to three times as long as fetching it,
// so a few stores run at once: at most kStoresAtOnce packages and the one
// being fetched are held. 0 once every store has ended well; -1 after any
// failure (the task's error set), a cancel or a stop (see fetch_stopped).
int fetch_all(Download *d)
{
    HttpTxTask *task = d->task;
    GQueue storing = G_QUEUE_INIT;  // oldest first
    int ret = 0;
    while (ret == 0 && !fetch_stopped(task)) {
        if (g_queue_is_empty(&d->needed)) {
            if (g_queue_is_empty(&storing))
                return 0;
            // What a store lacks is asked for again.
            ret = finish_store(d, (Batch *)g_queue_pop_head(&storing));
            continue;
        }
        Batch *fetched = fetch_batch(d);
        if (storing.length >= kStoresAtOnce)
            ret = finish_store(d, (Batch *)g_queue_pop_head(&storing));
        if (!fetched) {
            ret = -1;
        } else if (ret < 0) {
            batch_free(fetched);  // an earlier batch failed: the task ends
        } else {
            start_store(fetched);
            g_queue_push_tail(&storing, fetched);
        }
    }
    Batch *b;
    while ((b = (Batch *)g_queue_pop_head(&storing)) != NULL) {
        if (finish_store(d, b) < 0)
            ret = -1;
    }
    if (ret < 0)
        g_warning("Failed to get fs objects for repo %.8s on server %s.\n", task->repo_id,
                  task->host);
    return -1;
}

// The starter's step starts once every object is stored.
void fetch_objects(Download *d)
{
    if (fetch_all(d) == 0)
        objects_stored(d);
}

// The fetching thread of a step that runs beside it: the objects, then
// their flush; readers waiting for an object that did not come are let go
// when the fetching ends.
gpointer fetch_then_flush(gpointer data)
{
    auto *d = static_cast<Download *>(data);
    int ret = fetch_all(d);
    http_arrivals_end(d->arrivals);
    if (ret < 0)
        return GINT_TO_POINTER(kNotStored);
    http_tx_task_set_runtime_state(d->task, TX_RT_DATA);
    return GINT_TO_POINTER(flush_now(d));
}

// A clone's checkout lists the tree, fetches blocks and writes files while
// the later packages still arrive (a tree of many small files spends a
// fifth of its clone fetching objects): the objects are fetched and flushed
// on a thread of their own, and the step waits for each object it reads.
void fetch_beside_step(Download *d)
{
    HttpTxTask *task = d->task;
    d->arrivals = http_arrivals_new();
    for (GList *l = d->needed.head; l; l = l->next)
        http_arrivals_expect(d->arrivals, (const char *)l->data);
    HttpObjectsFlush *f = &d->flush;
    f->thread = g_thread_try_new("fs-fetch", fetch_then_flush, d, NULL);
    if (!f->thread) {
        g_clear_pointer(&d->arrivals, http_arrivals_free);
        fetch_objects(d);
        return;
    }
    task->object_arrivals = d->arrivals;
    task->objects_flush = f;
    run_step(d);
}

void download_work(HttpTxTask *task)
{
    Download d = {task, NULL, G_QUEUE_INIT, NULL, NULL, {}, NULL};
    ConnectionPool *pool = NULL;
    d.conn = connection_pool_take_for(task->manager, task->host, &pool);
    if (!d.conn) {
        http_tx_task_set_error(task, SYNC_ERR_OUT_OF_MEMORY);
        return;
    }
    d.asked = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    http_tx_task_set_runtime_state(task, TX_RT_CHECK);
    if (check_permission(task, d.conn) < 0) {
        g_warning("Download permission denied for repo %.8s on server %s.\n", task->repo_id,
                  task->host);
    } else if (!http_tx_task_is_canceled(task)) {
        http_tx_task_set_runtime_state(task, TX_RT_COMMIT);
        if (get_commit(&d) < 0) {
            g_warning("Failed to get server head commit for repo %.8s on server %s.\n",
                      task->repo_id, task->host);
        } else if (!http_tx_task_is_canceled(task)) {
            http_tx_task_set_runtime_state(task, TX_RT_FS);
            if (get_fs_id_list(&d) < 0)
                g_warning("Failed to get fs id list for repo %.8s on server %s.\n",
                          task->repo_id, task->host);
            else if (task->is_clone && task->local_step && task->step_beside_objects)
                fetch_beside_step(&d);
            else
                fetch_objects(&d);
        }
    }
    connection_pool_give_back(pool, d.conn);
    g_queue_clear_full(&d.needed, g_free);
    g_hash_table_destroy(d.asked);
    if (d.listed)
        g_ptr_array_free(d.listed, TRUE);
    http_arrivals_free(d.arrivals);
}

gboolean missing_arg(const char *value, const char *name, GError **error)
{
    if (value && *value)
        return FALSE;
    drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "Empty argument(%s)", name);
    return TRUE;
}

}  // namespace

int http_download_join_objects(HttpTxTask *task)
{
    HttpObjectsFlush *f = task->objects_flush;
    if (!f)
        return 0;
    if (!f->joined) {
        f->result = GPOINTER_TO_INT(g_thread_join(f->thread));
        f->thread = NULL;
        f->joined = TRUE;
        if (f->result < 0)
            g_warning("%s the objects of repo %.8s: nothing is recorded.\n",
                      f->result == kFlushFailed ? "Failed to flush" : "Did not receive all",
                      task->repo_id);
    }
    return f->result;
}

int http_download_wait_object(HttpTxTask *task, const char *id, DrovFsParsed *got)
{
    if (task->object_arrivals)
        return http_arrivals_wait(task->object_arrivals, id, got);
    if (got)
        *got = {NULL, NULL};
    return 0;
}

void http_download_set_flush_for_tests(int (*flush)(HttpTxTask *task))
{
    flush_replacement = flush;
}

int http_tx_manager_start_download(HttpTxManager *mgr, const HttpTxDownloadArgs *a,
                                   GError **error)
{
    if (missing_arg(a->repo_id, "repo_id", error) || missing_arg(a->token, "token", error) ||
        missing_arg(a->host, "host", error) ||
        missing_arg(a->server_head_id, "server_head_id", error) ||
        missing_arg(a->email, "email", error))
        return -1;
    if (!is_uuid_valid(a->repo_id) || !is_object_id_valid(a->server_head_id)) {
        drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "Invalid argument");
        return -1;
    }
    if (!a->is_clone && mgr->hooks.repo_exists &&
        !mgr->hooks.repo_exists(mgr->hooks.data, a->repo_id)) {
        drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "Repo not found");
        return -1;
    }
    HttpTxTask *task = http_tx_task_new(mgr, TX_TASK_DOWNLOAD, a->repo_id, a->repo_version,
                                        a->host, a->token);
    g_strlcpy(task->head, a->server_head_id, sizeof(task->head));
    task->is_clone = a->is_clone;
    task->passwd = g_strdup(a->passwd);
    task->worktree = g_strdup(a->worktree);
    task->protocol_version = a->protocol_version;
    task->email = g_strdup(a->email);
    task->username = g_strdup(a->username);
    task->use_fileserver_port = a->use_fileserver_port;
    task->repo_name = g_strdup(a->repo_name);
    task->local_step = a->local_step;
    task->local_step_data = a->local_step_data;
    task->step_beside_objects = a->step_beside_objects;
    int ret = http_tx_manager_run_task(mgr, task, download_work);
    http_tx_task_unref(task);
    return ret;
}
