// The server queries that block their caller's thread: head commits of
// many libraries, single blocks and block maps, file locks.
#include <jansson.h>
#include <string.h>

#include "common/utils/ids.h"
#include "http-conn-pool.h"
#include "http-queries.h"
#include "session.h"
#include "sync-error.h"

namespace {

// Blocks are megabytes long: a larger receive buffer than curl's 16 KiB
// hands them over in a few dozen reads and callbacks instead of hundreds.
// The pool resets the option when the connection goes back.
const long kBlockRecvBuffer = 512 * 1024;

// The receive buffer for a block of at most max_len bytes (-1: unknown);
// 0: curl's own. Curl allocates the buffer anew for every request: a small
// file's block that fits curl's buffer takes no larger one, and a block
// smaller than the large buffer takes its own size.
long block_recv_buffer(gint64 max_len)
{
    if (max_len >= 0 && max_len <= CURL_MAX_WRITE_SIZE)
        return 0;
    return max_len < 0 ? kBlockRecvBuffer : (long)MIN(max_len, (gint64)kBlockRecvBuffer);
}

// A block map lists the sizes of a file's blocks: a million blocks is a
// file of terabytes.
const gint64 kMaxBlocksPerFile = 1 << 20;
const gint64 kBlockSizeText = 24;  // a size of up to 20 digits and ", "

// Holds one pooled connection for the length of one query.
struct PooledConnection {
    ConnectionPool *pool = NULL;
    Connection *conn = NULL;
    PooledConnection(HttpTxManager *mgr, const char *host)
    {
        conn = connection_pool_take_for(mgr, host, &pool);
    }
    ~PooledConnection()
    {
        if (conn)
            connection_pool_give_back(pool, conn);
    }
};

// What a block GET hands on: only the bytes of a 200 reply, hashed on the
// way (unless the caller hashes them) and throttled against the download
// limit.
struct BlockRecv {
    CURL *curl;
    HttpTxManager *mgr;
    HttpRecvFunc callback;
    void *cb_data;
    DrovSha1 *sha1;  // NULL: the caller checks the bytes
    int decided;     // 0 not yet, 1 deliver, 2 drop
};

size_t block_recv(void *ptr, size_t size, size_t nmemb, void *data)
{
    BlockRecv *r = (BlockRecv *)data;
    size_t n = size * nmemb;
    if (!r->decided) {
        long status = 0;
        curl_easy_getinfo(r->curl, CURLINFO_RESPONSE_CODE, &status);
        r->decided = status == 200 ? 1 : 2;
    }
    if (r->decided == 2)
        return n;
    if (r->sha1)
        drov_sha1_update(r->sha1, ptr, n);
    tx_throttle_add(&r->mgr->download_throttle, n);
    tx_throttle_wait(&r->mgr->download_throttle, NULL, NULL);
    return r->callback ? r->callback(ptr, size, nmemb, r->cb_data) : n;
}

int put_lock(HttpTxManager *mgr, const char *host, gboolean use_fileserver_port,
             const char *token, const char *repo_id, const char *path, const char *op)
{
    PooledConnection pc(mgr, host);
    if (!pc.conn)
        return -1;
    char *escaped = http_escape(path);
    char *url = http_sync_url(host, use_fileserver_port, "repo/%s/%s?p=%s", repo_id, op, escaped);
    int status = 0;
    HttpLimits limits = http_tx_manager_limits(mgr, http_limits_small());
    int ret = http_put(pc.conn, url, token, "", 0, NULL, NULL, NULL, &status, NULL, NULL,
                       &limits, NULL);
    if (ret < 0) {
        pc.conn->release = TRUE;
    } else if (status != 200) {
        g_warning("Bad response code for PUT %s: %d.\n", url, status);
        ret = -1;
    }
    g_free(escaped);
    g_free(url);
    return ret;
}

GHashTable *parse_head_map(const char *body, gint64 len)
{
    json_error_t jerr;
    json_t *obj = json_loadb(body, len, 0, &jerr);
    if (!json_is_object(obj)) {
        g_warning("Failed to load json: %s\n", obj ? "not an object" : jerr.text);
        json_decref(obj);
        return NULL;
    }
    GHashTable *map = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    const char *key;
    json_t *value;
    json_object_foreach(obj, key, value)
    {
        const char *id = json_string_value(value);
        if (!id || !is_object_id_valid(id)) {
            g_warning("Bad json object format when parsing head commit id map.\n");
            g_hash_table_destroy(map);
            map = NULL;
            break;
        }
        g_hash_table_replace(map, g_strdup(key), g_strdup(id));
    }
    json_decref(obj);
    return map;
}

}  // namespace

GHashTable *http_tx_manager_get_head_commits_multi(HttpTxManager *mgr, const char *host,
                                                   gboolean use_fileserver_port,
                                                   GList *repo_ids, int *http_status)
{
    PooledConnection pc(mgr, host);
    if (!pc.conn)
        return NULL;
    json_t *array = json_array();
    for (GList *l = repo_ids; l; l = l->next)
        json_array_append_new(array, json_string((const char *)l->data));
    char *req = json_dumps(array, JSON_COMPACT);
    json_decref(array);
    char *url = http_sync_url(host, use_fileserver_port, "repo/head-commits-multi/");
    int status = 0;
    char *body = NULL;
    gint64 len = 0;
    GHashTable *map = NULL;
    if (!req)
        g_warning("Failed to dump json.\n");
    // A head of at most 40 characters per library asked about.
    HttpLimits limits =
        http_tx_manager_limits(mgr, http_limits_list(g_list_length(repo_ids), 128));
    limits.max_sec = http_small_reply_time();
    if (!req || http_post(pc.conn, url, NULL, req, strlen(req), &status, &body, &len,
                          &limits, NULL) < 0) {
        pc.conn->release = TRUE;
    } else {
        *http_status = status;
        if (status != 200)
            g_warning("Bad response code for POST %s: %d\n", url, status);
        else
            map = parse_head_map(body, len);
    }
    free(req);
    g_free(body);
    g_free(url);
    return map;
}

namespace {

// verify: the bytes must hash to the block id; without it the caller
// hashes them as it takes them.
int get_block(HttpTxManager *mgr, const char *repo_id, const char *block_id, const char *host,
              const char *token, gboolean use_fileserver_port, gint64 max_len, int *error,
              HttpRecvFunc callback, void *cb_data, gboolean verify)
{
    PooledConnection pc(mgr, host);
    if (!pc.conn) {
        *error = SYNC_ERR_OUT_OF_MEMORY;
        return -1;
    }
    char *url = http_sync_url(host, use_fileserver_port, "repo/%s/block/%s", repo_id, block_id);
    BlockRecv recv = {pc.conn->curl, mgr, callback, cb_data, verify ? drov_sha1_new() : NULL, 0};
    if (long buffer = block_recv_buffer(max_len))
        curl_easy_setopt(pc.conn->curl, CURLOPT_BUFFERSIZE, buffer);
    int status = 0, curl_error = 0;
    HttpLimits limits = http_tx_manager_limits(mgr, {});
    int ret = http_get(pc.conn, url, token, &status, NULL, NULL, block_recv, &recv,
                       &limits, &curl_error);
    if (ret < 0) {
        pc.conn->release = TRUE;
        *error = http_error_from_curl(curl_error);
    } else if (status != 200) {
        g_warning("Bad response code for GET %s: %d.\n", url, status);
        *error = http_error_from_status(status);
        ret = -1;
    } else if (recv.sha1 && !mgr->session->disable_block_hash &&
               !drov_sha1_is(recv.sha1, block_id)) {
        // With "disable_block_hash" ids are random by design and cannot be
        // checked; otherwise a block must be what its id says.
        g_warning("Block %s from the server does not match its id.\n", block_id);
        *error = SYNC_ERR_SERVER;
        ret = -1;
    }
    if (recv.sha1)
        drov_sha1_free(recv.sha1);
    g_free(url);
    return ret;
}

}  // namespace

int http_tx_manager_get_block(HttpTxManager *mgr, const char *repo_id, const char *block_id,
                              const char *host, const char *token,
                              gboolean use_fileserver_port, int *error,
                              HttpRecvFunc callback, void *cb_data)
{
    return get_block(mgr, repo_id, block_id, host, token, use_fileserver_port, -1, error,
                     callback, cb_data, TRUE);
}

int http_tx_manager_stream_block(HttpTxManager *mgr, const char *repo_id, const char *block_id,
                                 const char *host, const char *token,
                                 gboolean use_fileserver_port, gint64 max_len, int *error,
                                 HttpRecvFunc callback, void *cb_data)
{
    return get_block(mgr, repo_id, block_id, host, token, use_fileserver_port, max_len, error,
                     callback, cb_data, FALSE);
}

int http_tx_manager_get_block_map(HttpTxManager *mgr, const char *repo_id,
                                  const char *file_id, const char *host, const char *token,
                                  gboolean use_fileserver_port, gint64 **block_map,
                                  int *n_blocks)
{
    PooledConnection pc(mgr, host);
    if (!pc.conn)
        return -1;
    char *url = http_sync_url(host, use_fileserver_port, "repo/%s/block-map/%s", repo_id, file_id);
    int status = 0;
    char *body = NULL;
    gint64 len = 0;
    HttpLimits limits =
        http_tx_manager_limits(mgr, http_limits_list(kMaxBlocksPerFile, kBlockSizeText));
    int ret = http_get(pc.conn, url, token, &status, &body, &len, NULL, NULL, &limits,
                       NULL);
    json_t *array = NULL;
    if (ret < 0) {
        pc.conn->release = TRUE;
    } else if (status != 200) {
        g_warning("Bad response code for GET %s: %d.\n", url, status);
        ret = -1;
    } else {
        json_error_t jerr;
        array = json_loadb(body, len, 0, &jerr);
        ret = -1;
        if (!array) {
            g_warning("Failed to load json: %s\n", jerr.text);
        } else if (!json_is_array(array)) {
            g_warning("Response is not a json array.\n");
        } else {
            gint64 *sizes = g_new0(gint64, json_array_size(array) + 1);
            size_t i;
            json_t *item;
            ret = 0;
            json_array_foreach(array, i, item)
            {
                if (!json_is_integer(item) || json_integer_value(item) < 0) {
                    g_warning("Block map element not an integer.\n");
                    ret = -1;
                    break;
                }
                sizes[i] = json_integer_value(item);
            }
            if (ret == 0) {
                *block_map = sizes;
                *n_blocks = (int)json_array_size(array);
            } else {
                g_free(sizes);
            }
        }
    }
    json_decref(array);
    g_free(body);
    g_free(url);
    return ret;
}

int http_tx_manager_lock_file(HttpTxManager *mgr, const char *host,
                              gboolean use_fileserver_port, const char *token,
                              const char *repo_id, const char *path)
{
    return put_lock(mgr, host, use_fileserver_port, token, repo_id, path, "lock-file");
}

int http_tx_manager_unlock_file(HttpTxManager *mgr, const char *host,
                                gboolean use_fileserver_port, const char *token,
                                const char *repo_id, const char *path)
{
    return put_lock(mgr, host, use_fileserver_port, token, repo_id, path, "unlock-file");
}
