/*
 * Asks the server about one batch of ids and collects those it lacks. The ids move from the input
 * queue into both a JSON array, which is the request body, and a set that later vouches for the
 * reply. The reply is parsed only when the request was judged good, and an id outside the set
 * fails the call.
 */
#include "http-upload-check.h"

#include <jansson.h>
#include <string.h>

#include "http-request.h"
#include "http-tx-steps.h"
#include "log.h"
#include "sync-error.h"

namespace {

// Adds the ids of the reply to needed; only ids that were asked about count.
int take_needed(HttpTxTask *task, const char *body, gint64 len, GHashTable *asked,
                GQueue *needed)
{
    json_error_t jerr;
    json_t *array = json_loadb(body, len, 0, &jerr);
    // False for NULL as well, so a parse failure and valid JSON of another type both end here;
    // jerr.text describes only the former.
    if (!json_is_array(array)) {
        g_warning("Invalid JSON response from the server: %s.\n",
                  array ? "not an array" : jerr.text);
        json_decref(array);
        return -1;
    }
    drovik_debug(DROVIK_DEBUG_TRANSFER, "%lu objects or blocks are needed for %s:%s.\n",
                 (unsigned long)json_array_size(array), task->host, task->repo_id);
    int ret = 0;
    size_t i;
    json_t *item;
    json_array_foreach(array, i, item)
    {
        const char *id = json_string_value(item);
        // Removing the id as it is matched makes a repeat in the reply fail too. A non-string item
        // gives NULL. Ids queued before the bad one stay on needed, so the caller clears it after
        // -1.
        if (!id || !g_hash_table_remove(asked, id)) {
            g_warning("Server named an id it was not asked about for repo %.8s.\n",
                      task->repo_id);
            ret = -1;
            break;
        }
        // Copied because id points into array, which is released below.
        g_queue_push_head(needed, g_strdup(id));
    }
    json_decref(array);
    return ret;
}

}  // namespace

int upload_check_ids(HttpTxTask *task, Connection *conn, const char *what, GQueue *input,
                     GQueue *needed)
{
    json_t *array = json_array();
    GHashTable *asked = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    // With 2500 ids queued, three calls take 1000, 1000 and 500. Popped ids are not put back on
    // failure.
    for (int i = 0; i < UPLOAD_CHECK_BATCH && !g_queue_is_empty(input); i++) {
        char *id = (char *)g_queue_pop_head(input);
        json_array_append_new(array, json_string(id));
        // The set now owns id; json_string made its own copy.
        g_hash_table_add(asked, id);
    }
    drovik_debug(DROVIK_DEBUG_TRANSFER, "Check %d ids for %s:%s.\n", (int)json_array_size(array),
                 task->host, task->repo_id);
    char *req = json_dumps(array, JSON_COMPACT);
    json_decref(array);
    char *url = http_sync_url(task->host, task->use_fileserver_port, "repo/%s/%s/",
                              task->repo_id, what);
    int status = 0, curl_error = 0;
    char *body = NULL;
    gint64 len = 0;
    // The ids the server lacks, out of the ones asked about.
    HttpLimits limits = http_tx_limits(task, http_limits_list(g_hash_table_size(asked), 44));
    limits.max_sec = http_small_reply_time();
    int ret = http_post(conn, url, task->token, req, strlen(req), &status, &body,
                        &len, &limits, &curl_error);
    ret = http_tx_judge(task, conn, ret, curl_error, "POST", url, status);
    if (ret == 0 && take_needed(task, body, len, asked, needed) < 0) {
        http_tx_task_set_error(task, SYNC_ERR_SERVER);
        ret = -1;
    }
    g_hash_table_destroy(asked);
    free(req);
    g_free(body);
    g_free(url);
    // Clears this request's options from the handle but keeps its live connection, so the caller
    // can use conn again.
    curl_easy_reset(conn->curl);
    return ret;
}

