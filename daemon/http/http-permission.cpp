// The permission check that opens every download and upload.
#include <jansson.h>
#include <string.h>

#include "http-request.h"
#include "http-tx-steps.h"
#include "session.h"
#include "sync-error.h"

namespace {

// The caller frees the result. Without a client name the query carries op alone, and the client id
// is left out too.
char *permission_url(HttpTxTask *task, const char *op)
{
    DrovikSession *session = task->manager->session;
    char *name = drovik_session_dup_client_name(session);
    char *url;
    if (name) {
        // Both values come from the configuration the client writes: they
        // are encoded so that neither can add to or end the query.
        char *id = http_escape(session->client_id ? session->client_id : "");
        char *enc_name = http_escape(name);
        url = http_sync_url(task->host, task->use_fileserver_port,
                            "repo/%s/permission-check/?op=%s&client_id=%s&client_name=%s",
                            task->repo_id, op, id, enc_name);
        g_free(id);
        g_free(enc_name);
    } else {
        url = http_sync_url(task->host, task->use_fileserver_port,
                            "repo/%s/permission-check/?op=%s", task->repo_id, op);
    }
    g_free(name);
    return url;
}

// Error id of a 403 reply with a body.
int refusal_error(HttpTxTask *task, const char *body, gint64 len)
{
    json_error_t jerr;
    json_t *obj = json_loadb(body, len, 0, &jerr);
    if (!obj) {
        g_warning("Parse check permission response failed: %s.\n", jerr.text);
        return SYNC_ERR_SERVER_PERMISSION_DENIED;
    }
    // A missing member or one that is not a string gives NULL here, so such a reply falls through
    // to the general permission error.
    const char *reason = json_string_value(json_object_get(obj, "reason"));
    const char *path = json_string_value(json_object_get(obj, "unsyncable_path"));
    int error = SYNC_ERR_SERVER_PERMISSION_DENIED;
    if (reason && strcmp(reason, "no write permission") == 0) {
        error = SYNC_ERR_LIBRARY_NOT_WRITABLE;
    } else if (reason && strcmp(reason, "unsyncable share permission") == 0 && path) {
        // This case needs the path as well as the reason, because the hook reports the error
        // against that path; without one the general error stands.
        error = SYNC_ERR_FOLDER_NOT_PERMITTED;
        HttpTxHooks *hooks = &task->manager->hooks;
        if (hooks->add_file_sync_error)
            hooks->add_file_sync_error(hooks->data, task->repo_id, task->repo_name, path,
                                       SYNC_ERR_FOLDER_NOT_PERMITTED);
    }
    // reason and path point into obj, so it is released only after the comparisons and the hook
    // call.
    json_decref(obj);
    return error;
}

}  // namespace

namespace {

gboolean task_canceled(void *task)
{
    return http_tx_task_is_canceled((HttpTxTask *)task);
}

}  // namespace

// base comes by value, so the caller's other bounds are kept and only the stop check is replaced.
// The task is stored as a plain pointer and must outlive the exchange.
HttpLimits http_tx_limits(HttpTxTask *task, HttpLimits base)
{
    base.stop = task_canceled;
    base.stop_data = task;
    return base;
}

// Turns the outcome of a request into 0 or -1: a negative ret means the exchange itself failed and
// status is not looked at, otherwise only 200 passes. The task's error is set here, so callers
// just return the -1.
int http_tx_judge(HttpTxTask *task, Connection *conn, int ret, int curl_error,
                  const char *method, const char *url, int status)
{
    if (ret < 0) {
        conn->release = TRUE;
        // A request a cancel ended is no failure of the library.
        if (!http_tx_task_is_canceled(task))
            http_tx_task_set_error(task, http_error_from_curl(curl_error));
        return -1;
    }
    if (status == 200)
        return 0;
    g_warning("Bad response code for %s %s: %d.\n", method, url, status);
    http_tx_task_set_error(task, http_error_from_status(status));
    return -1;
}

int check_permission(HttpTxTask *task, Connection *conn)
{
    const char *op = task->type == TX_TASK_DOWNLOAD ? "download" : "upload";
    char *url = permission_url(task, op);
    int status = 0, curl_error = 0;
    char *body = NULL;
    gint64 len = 0;
    HttpLimits limits = http_tx_limits(task, http_limits_small());
    int ret = http_get(conn, url, task->token, &status, &body, &len, NULL, NULL,
                       &limits, &curl_error);
    ret = http_tx_judge(task, conn, ret, curl_error, "GET", url, status);
    // A 403 body can give a narrower reason than the status does, so it is read here, before it is
    // freed. An empty body skips the parser and means a plain denial.
    if (ret < 0 && status == 403)
        http_tx_task_set_error(task, len > 0 ? refusal_error(task, body, len)
                                             : SYNC_ERR_SERVER_PERMISSION_DENIED);
    g_free(body);
    g_free(url);
    // The reset drops this request's options but keeps the handle's open connections, so the next
    // request on conn starts from defaults and can still reuse the link.
    curl_easy_reset(conn->curl);
    return ret;
}
