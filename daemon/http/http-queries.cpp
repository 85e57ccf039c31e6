// The server queries that run as jobs.
#include "http-queries.h"

#include <jansson.h>
#include <string.h>

#include "common/utils/ids.h"
#include "http-conn-pool.h"
#include "job-mgr.h"
#include "session.h"
#include "sync-error.h"

namespace {

// Folder permissions and locked files of every library polled: lists of
// paths, larger than one JSON answer.
const gint64 kMaxPollReply = 4 * HTTP_MAX_JSON_REPLY;

// Everything one request needs on its way from the caller's thread to the job thread and back. The
// job owns all its strings and the result; user_data stays the caller's. Fields a query does not
// set are NULL, and freeing them does nothing.
struct QueryJob {
    HttpTxManager *mgr;
    char *host;
    char *url;
    char *token;
    char *repo_id;
    char *body;  // POST body
    // Runs on the job thread with a borrowed connection and reports only by filling in result.
    void (*work)(QueryJob *job, Connection *conn);
    void *result;
    // Each result type needs its own: a flat record goes with g_free, while one that holds a body
    // or a list must free that first.
    GDestroyNotify free_result;
    HttpQueryCallback callback;
    void *user_data;
};

// Job thread half. The returned job becomes the argument of query_done, which frees it.
void *query_work(void *data)
{
    QueryJob *job = (QueryJob *)data;
    ConnectionPool *pool = NULL;
    Connection *conn = connection_pool_take_for(job->mgr, job->host, &pool);
    // Without a connection the work is skipped and the result keeps its starting values, which
    // read as a failure. The callback still runs and sees that.
    if (conn) {
        job->work(job, conn);
        // The connection goes back even after a failed transfer; get and poll_work set its release
        // mark beforehand, so the order of work and return matters.
        connection_pool_give_back(pool, conn);
    }
    // The count falls when the request is over, before the callback has run. A count of zero
    // therefore does not mean that every result has been delivered.
    g_atomic_int_dec_and_test(&job->mgr->busy_jobs);
    return job;
}

// Second half of a job, and also the cleanup of schedule when the job could not be queued. The
// result must outlive the callback, and nothing of the job may be used after this.
void query_done(void *data)
{
    QueryJob *job = (QueryJob *)data;
    job->callback(job->result, job->user_data);
    job->free_result(job->result);
    g_free(job->host);
    g_free(job->url);
    g_free(job->token);
    g_free(job->repo_id);
    g_free(job->body);
    g_free(job);
}

// Takes over the job in both outcomes, so callers must not touch it after the call.
int schedule(HttpTxManager *mgr, QueryJob *job)
{
    job->mgr = mgr;
    // Counted before the job is queued: a fast job thread could otherwise count down before the
    // count went up.
    g_atomic_int_inc(&mgr->busy_jobs);
    if (drov_job_manager_schedule_job(mgr->session->job_mgr, query_work, query_done, job) == 0)
        return 0;
    g_atomic_int_dec_and_test(&mgr->busy_jobs);
    // Swapping in an empty callback lets query_done free the job and its result while keeping the
    // promise that the caller's callback never runs after -1.
    job->callback = [](void *, void *) {};
    query_done(job);
    return -1;
}

// Takes over url and result but copies host. The caller still has to set work, and token, repo_id
// or body where the query uses them, before it calls schedule.
QueryJob *new_job(const char *host, char *url, void *result, GDestroyNotify free_result,
                  HttpQueryCallback callback, void *user_data)
{
    QueryJob *job = g_new0(QueryJob, 1);
    job->host = g_strdup(host);
    job->url = url;
    job->result = result;
    job->free_result = free_result;
    job->callback = callback;
    job->user_data = user_data;
    return job;
}

// GET with the job's URL and token; the body into memory. The connection is
// marked after a transport failure. FALSE when no status was read.
gboolean get(QueryJob *job, Connection *conn, int *status, char **body, gint64 *len,
             int *error)
{
    // Stays 0 when the failure did not come from libcurl, such as a reply without a status; *error
    // then keeps the value the result started with.
    int curl_error = 0;
    // The small limits pass through the manager before use, so that it has its say in them for
    // each request.
    HttpLimits limits = http_tx_manager_limits(job->mgr, http_limits_small());
    if (http_get(conn, job->url, job->token, status, body, len, NULL, NULL, &limits,
                 &curl_error) < 0) {
        // Set before query_work gives the connection back, so that the pool can see it when it
        // gets the connection.
        conn->release = TRUE;
        if (curl_error)
            *error = http_error_from_curl(curl_error);
        return FALSE;
    }
    return TRUE;
}

// An answer with any status sets check_success, but only a 200 with an integer version clears
// not_supported. A 404, for example, ends as a successful check of an unsupported server with the
// error of that status.
void protocol_version_work(QueryJob *job, Connection *conn)
{
    HttpProtocolVersion *r = (HttpProtocolVersion *)job->result;
    int status = 0;
    char *body = NULL;
    gint64 len = 0;
    if (get(job, conn, &status, &body, &len, &r->error)) {
        // Pessimistic start: each branch that finds something wrong only has to log, and an empty
        // 200 reply, which matches no branch, also ends as not supported.
        r->check_success = TRUE;
        r->not_supported = TRUE;
        json_error_t jerr;
        json_t *obj = NULL;
        if (status != 200) {
            g_warning("Bad response code for GET %s: %d.\n", job->url, status);
            r->error = http_error_from_status(status);
        } else if (len > 0 && !(obj = json_loadb(body, len, 0, &jerr))) {
            g_warning("Parse response failed: %s.\n", jerr.text);
        } else if (obj && !json_is_integer(json_object_get(obj, "version"))) {
            g_warning("Response doesn't contain protocol version.\n");
        } else if (obj) {
            r->not_supported = FALSE;
            r->version = (int)json_integer_value(json_object_get(obj, "version"));
            r->error = SYNC_ERR_NONE;
        }
        // obj may be NULL here, which json_decref accepts.
        json_decref(obj);
    }
    g_free(body);
}

// A 200 reply of the head-commit request.
void take_head(QueryJob *job, HttpHeadCommit *r, const char *body, gint64 len)
{
    json_error_t jerr;
    json_t *obj = json_loadb(body, len, 0, &jerr);
    // A missing object and a reply of another JSON type end the same way; jerr is only filled in
    // when parsing itself failed, hence the choice of text.
    if (!json_is_object(obj)) {
        g_warning("Parse response failed: %s.\n", obj ? "not an object" : jerr.text);
        r->error = SYNC_ERR_NETWORK;
        json_decref(obj);
        return;
    }
    json_t *corrupt = json_object_get(obj, "is_corrupted");
    const char *head = json_string_value(json_object_get(obj, "head_commit_id"));
    // Corruption is looked at first and wins: a reply with is_corrupted 1 and a valid head id
    // reports the corruption and leaves head_commit empty. It still counts as a successful check,
    // because the server did answer the question.
    if (json_is_integer(corrupt) && json_integer_value(corrupt) != 0) {
        r->is_corrupted = TRUE;
        r->check_success = TRUE;
        r->error = SYNC_ERR_NONE;
    } else if (head && is_object_id_valid(head)) {
        // head points into obj, so it has to be copied before the json_decref at the end.
        g_strlcpy(r->head_commit, head, sizeof(r->head_commit));
        r->check_success = TRUE;
        r->error = SYNC_ERR_NONE;
    } else {
        g_warning("Check head commit for repo %s failed. Response doesn't contain head "
                  "commit id.\n", job->repo_id);
        r->error = SYNC_ERR_NETWORK;
    }
    json_decref(obj);
}

// The reply of a deleted library is a status of its own, 444, and is a successful check with
// is_deleted set. It has to be caught before http_error_from_status, which would turn it into an
// error.
void head_commit_work(QueryJob *job, Connection *conn)
{
    HttpHeadCommit *r = (HttpHeadCommit *)job->result;
    int status = 0;
    char *body = NULL;
    gint64 len = 0;
    if (get(job, conn, &status, &body, &len, &r->error)) {
        if (status == 200) {
            take_head(job, r, body, len);
        } else if (status == 444) {
            r->is_deleted = TRUE;
            r->check_success = TRUE;
            r->error = SYNC_ERR_NONE;
        } else {
            g_warning("Bad response code for GET %s: %d.\n", job->url, status);
            r->error = http_error_from_status(status);
        }
    }
    g_free(body);
}

// No body is asked for, so its bytes are read and dropped. The record has no error field; a
// transport failure and a status other than 200 both give alive FALSE.
void ping_work(QueryJob *job, Connection *conn)
{
    int status = 0, error = 0;
    ((HttpNotifPing *)job->result)->alive =
        get(job, conn, &status, NULL, NULL, &error) && status == 200;
}

void api_get_work(QueryJob *job, Connection *conn)
{
    HttpApiGetResult *r = (HttpApiGetResult *)job->result;
    int status = 0;
    // The body lands straight in the result, where api_get_free releases it. It is filled before
    // the status is looked at, so an error page reaches the callback as well.
    if (!get(job, conn, &status, &r->rsp_content, &r->rsp_size, &r->error))
        return;
    if (status == 200) {
        r->success = TRUE;
        r->error = SYNC_ERR_NONE;
    } else {
        g_warning("Bad response code for GET %s: %d.\n", job->url, status);
        r->error = http_error_from_status(status);
        // Set only here, so 0 beside a failure tells the callback that no status was read at all.
        r->http_status = status;
    }
}

// Shared by both polls; parse decides which record type goes into results. HttpPollResult has no
// error field, so each kind of failure shows only as success FALSE with no results.
void poll_work(QueryJob *job, Connection *conn,
               int (*parse)(const char *, gsize, GList **))
{
    HttpPollResult *r = (HttpPollResult *)job->result;
    // poll_body gives NULL when the JSON text could not be made. Nothing is sent then, and the
    // poll ends as a failure.
    if (!job->body)
        return;
    int status = 0, curl_error = 0;
    char *body = NULL;
    gint64 len = 0;
    HttpLimits limits = http_tx_manager_limits(job->mgr, http_limits_small());
    // Replaces the small bound after the manager's adjustment; set earlier, it could be
    // overwritten by it.
    limits.max_reply = kMaxPollReply;
    // No token is passed because each element of the body carries the token of its own library.
    if (http_post(conn, job->url, NULL, job->body, strlen(job->body), &status, &body,
                  &len, &limits, &curl_error) < 0) {
        conn->release = TRUE;
    } else if (status != 200) {
        g_warning("Bad response code for GET %s: %d.\n", job->url, status);
    } else {
        // A reply with an empty array is a success with NULL results, so callers must look at
        // success and not at the list.
        r->success = parse(body, len, &r->results) == 0;
    }
    g_free(body);
}

void folder_perms_work(QueryJob *job, Connection *conn)
{
    poll_work(job, conn, http_parse_folder_perms);
}

void locked_files_work(QueryJob *job, Connection *conn)
{
    poll_work(job, conn, http_parse_locked_files);
}

// Builds an array of objects with repo_id, token and ts, and frees the requests on every path,
// which is how the two poll calls keep their promise to take them over. An empty list gives "[]",
// which is still sent.
char *poll_body(GList *requests)
{
    json_t *array = json_array();
    for (GList *l = requests; l; l = l->next) {
        HttpPollRequest *req = (HttpPollRequest *)l->data;
        json_t *obj = json_object();
        json_object_set_new(obj, "repo_id", json_string(req->repo_id));
        json_object_set_new(obj, "token", json_string(req->token));
        json_object_set_new(obj, "ts", json_integer(req->timestamp));
        // The array takes over obj, just as obj took over its values, so releasing the array frees
        // the whole tree.
        json_array_append_new(array, obj);
    }
    char *text = json_dumps(array, JSON_COMPACT);
    json_decref(array);
    if (!text)
        g_warning("Faile to json_dumps.\n");
    // Copied so that the job can free its body with g_free like its other strings; the original
    // comes from jansson's allocator and goes back with free. A NULL text gives a NULL copy.
    char *copy = g_strdup(text);
    free(text);
    g_list_free_full(requests, (GDestroyNotify)http_poll_request_free);
    return copy;
}

// The list elements are of either record type, so the caller names the destructor that fits what
// its parser produced.
void poll_result_free(HttpPollResult *r, GDestroyNotify free_res)
{
    g_list_free_full(r->results, free_res);
    g_free(r);
}

void folder_perms_free(void *r)
{
    poll_result_free((HttpPollResult *)r, (GDestroyNotify)http_folder_perm_res_free);
}

void locked_files_free(void *r)
{
    poll_result_free((HttpPollResult *)r, (GDestroyNotify)http_locked_files_res_free);
}

// The body was allocated by GLib inside the transfer code, hence g_free; it is NULL when the
// request failed.
void api_get_free(void *p)
{
    HttpApiGetResult *r = (HttpApiGetResult *)p;
    g_free(r->rsp_content);
    g_free(r);
}

// A zeroed record whose error, if the type has one, starts as a failure, so a job that never gets
// a connection cannot look successful. The check is made at compile time: HttpNotifPing and
// HttpPollResult have no error field and skip the assignment.
template <typename T> T *new_result()
{
    T *r = g_new0(T, 1);
    if constexpr (requires { r->error; })
        r->error = SYNC_ERR_UNKNOWN;
    return r;
}

}  // namespace

int http_tx_manager_check_protocol_version(HttpTxManager *mgr, const char *host,
                                           gboolean use_fileserver_port,
                                           HttpQueryCallback callback, void *user_data)
{
    QueryJob *job = new_job(host, http_sync_url(host, use_fileserver_port, "protocol-version"),
                            new_result<HttpProtocolVersion>(), g_free, callback, user_data);
    job->work = protocol_version_work;
    return schedule(mgr, job);
}

int http_tx_manager_check_head_commit(HttpTxManager *mgr, const char *repo_id, int,
                                      const char *host, const char *token,
                                      gboolean use_fileserver_port,
                                      HttpQueryCallback callback, void *user_data)
{
    // The repo id is filled in by http_sync_url's format. The job keeps its own copy only for the
    // warning in take_head.
    QueryJob *job = new_job(host,
                            http_sync_url(host, use_fileserver_port, "repo/%s/commit/HEAD", repo_id),
                            new_result<HttpHeadCommit>(), g_free, callback, user_data);
    job->token = g_strdup(token);
    job->repo_id = g_strdup(repo_id);
    job->work = head_commit_work;
    return schedule(mgr, job);
}

int http_tx_manager_ping_notification_server(HttpTxManager *mgr, const char *url,
                                             gboolean direct, HttpQueryCallback callback,
                                             void *user_data)
{
    char *ping = g_strdup_printf("%s/%s", url, direct ? "ping" : "notification/ping");
    // The server's url also serves as the host under which the connection pool is asked for a
    // connection.
    QueryJob *job = new_job(url, ping, new_result<HttpNotifPing>(), g_free, callback, user_data);
    job->work = ping_work;
    return schedule(mgr, job);
}

int http_tx_manager_api_get(HttpTxManager *mgr, const char *host, const char *url,
                            const char *token, HttpQueryCallback callback, void *user_data)
{
    // url is used whole as the request address, unlike the sync queries that build theirs from
    // host; host only selects the connection.
    QueryJob *job = new_job(host, g_strdup(url), new_result<HttpApiGetResult>(), api_get_free,
                            callback, user_data);
    job->token = g_strdup(token);
    job->work = api_get_work;
    return schedule(mgr, job);
}

int http_tx_manager_get_folder_perms(HttpTxManager *mgr, const char *host,
                                     gboolean use_fileserver_port, GList *requests,
                                     HttpQueryCallback callback, void *user_data)
{
    QueryJob *job = new_job(host, http_sync_url(host, use_fileserver_port, "repo/folder-perm"),
                            new_result<HttpPollResult>(), folder_perms_free, callback,
                            user_data);
    // The requests are used up here, before scheduling, so they are gone even when schedule
    // returns -1.
    job->body = poll_body(requests);
    job->work = folder_perms_work;
    return schedule(mgr, job);
}

int http_tx_manager_get_locked_files(HttpTxManager *mgr, const char *host,
                                     gboolean use_fileserver_port, GList *requests,
                                     HttpQueryCallback callback, void *user_data)
{
    QueryJob *job = new_job(host, http_sync_url(host, use_fileserver_port, "repo/locked-files"),
                            new_result<HttpPollResult>(), locked_files_free, callback,
                            user_data);
    job->body = poll_body(requests);
    // Has to match locked_files_free above: work fills the list with the record type which that
    // destructor expects.
    job->work = locked_files_work;
    return schedule(mgr, job);
}
