/*
 * Keeps one record and one worker thread per notification server URL and sends subscribe and
 * unsubscribe messages through them. A caller looks the record up by URL, holds a reference while
 * using it, and acts only if its status is connected. Outgoing text is put in the record's queue,
 * then the worker's libwebsockets wait is cancelled so that it gets sent. Separate locks guard the
 * server table and each record's subscribed set, context and stop signal. Freeing the manager
 * stops and joins the workers before it destroys the table.
 */
#include "notif-mgr.h"

#include <curl/curl.h>
#include <jansson.h>
#include <libwebsockets.h>
#include <string.h>

#include "log.h"
#include "notif-server.h"

namespace {

char *url_part(CURLU *u, CURLUPart part, unsigned flags)
{
    char *value = NULL;
    if (curl_url_get(u, part, &value, flags) != CURLUE_OK)
        return NULL;
    // Copied into GLib memory so that callers can use g_free; curl's own string has to go back
    // through curl_free.
    char *copy = g_strdup(value);
    curl_free(value);
    return copy;
}

// Scheme, host, port and path of the server URL; user info and IPv6
// literals survive, a path prefix is kept in front of "/notification".
gboolean parse_server_url(NotifServer *s, const char *url, gboolean direct)
{
    if (g_ascii_strncasecmp(url, "http://", 7) != 0 &&
        g_ascii_strncasecmp(url, "https://", 8) != 0)
        return FALSE;
    CURLU *u = curl_url();
    gboolean ok = curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK;
    char *host = ok ? url_part(u, CURLUPART_HOST, 0) : NULL;
    // CURLU_DEFAULT_PORT fills in the scheme's port when the URL names none, 443 for https, so
    // such a URL still passes the check below.
    char *port = ok ? url_part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT) : NULL;
    char *path = ok ? url_part(u, CURLUPART_PATH, 0) : NULL;
    curl_url_cleanup(u);
    if (host && port) {
        s->use_tls = g_ascii_strncasecmp(url, "https", 5) == 0;
        size_t n = strlen(host);
        // curl returns an IPv6 host in brackets. "[::1]" has length 5, so the 3 characters after
        // the first give "::1".
        s->host = host[0] == '[' && n > 2 ? g_strndup(host + 1, n - 2) : g_strdup(host);
        // A direct connection ignores the URL's own port and path.
        if (direct) {
            s->port = 8083;
            s->path = g_strdup("/");
        } else {
            s->port = atoi(port);
            char *base = g_strdup(path ? path : "/");
            size_t len = strlen(base);
            // One trailing slash is cut so that none is doubled: "/base/" becomes
            // "/base/notification", and "/" becomes "/notification".
            if (len > 0 && base[len - 1] == '/')
                base[len - 1] = '\0';
            s->path = g_strconcat(base, "/notification", NULL);
            g_free(base);
        }
    }
    g_free(host);
    g_free(port);
    g_free(path);
    // The record arrives zeroed, so host is set only when the block above ran. On FALSE no field
    // holds memory and the caller frees just the struct.
    return s->host != NULL;
}

// A new reference to the server's record, or NULL.
NotifServer *find_server(DrovNotifManager *mgr, const char *server_url)
{
    // g_str_hash cannot take NULL, so a missing URL ends here. Callers can pass the result to
    // notif_server_unref without a check, as that accepts NULL.
    if (!server_url)
        return NULL;
    g_mutex_lock(&mgr->servers_lock);
    NotifServer *s = (NotifServer *)g_hash_table_lookup(mgr->servers, server_url);
    if (s)
        notif_server_ref(s);
    g_mutex_unlock(&mgr->servers_lock);
    return s;
}

// Builds a message about one library, such as
// {"type":"unsubscribe","content":{"repos":[{"id":"..."}]}}; a NULL token leaves the "jwt_token"
// key out. The "_new" calls take over the references, so releasing msg frees the whole tree.
char *repos_message(const char *type, const char *repo_id, const char *jwt_token)
{
    json_t *repo = json_object();
    json_object_set_new(repo, "id", json_string(repo_id));
    if (jwt_token)
        json_object_set_new(repo, "jwt_token", json_string(jwt_token));
    json_t *repos = json_array();
    json_array_append_new(repos, repo);
    json_t *content = json_object();
    json_object_set_new(content, "repos", repos);
    json_t *msg = json_object();
    json_object_set_new(msg, "type", json_string(type));
    json_object_set_new(msg, "content", content);
    char *text = json_dumps(msg, JSON_COMPACT | JSON_PRESERVE_ORDER);
    json_decref(msg);
    // jansson allocates with malloc by default, while the outgoing queue frees its entries with
    // g_free, hence the copy.
    char *copy = g_strdup(text);
    free(text);
    return copy;
}

// libwebsockets' own errors and warnings go to the daemon log.
void lws_log(int level, const char *line)
{
    g_warning("libwebsockets(%d): %s", level, line);
}

}  // namespace

NotifServer *notif_server_new(DrovNotifManager *mgr, const char *server_url, gboolean direct)
{
    NotifServer *s = g_new0(NotifServer, 1);
    // Parsed before any lock, table or queue is created, so a rejected URL needs only g_free.
    if (!parse_server_url(s, server_url, direct)) {
        g_free(s);
        return NULL;
    }
    s->manager = mgr;
    s->server_url = g_strdup(server_url);
    g_mutex_init(&s->context_lock);
    g_mutex_init(&s->stop_lock);
    g_cond_init(&s->stop_cond);
    g_mutex_init(&s->subscribed_lock);
    s->subscribed = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    s->outgoing = g_async_queue_new_full(g_free);
    s->partial = g_string_new(NULL);
    s->status = NOTIF_STATUS_INIT;
    s->ref_count = 1;
    return s;
}

void notif_server_ref(NotifServer *s)
{
    g_atomic_int_inc(&s->ref_count);
}

void notif_server_unref(NotifServer *s)
{
    if (!s || !g_atomic_int_dec_and_test(&s->ref_count))
        return;
    g_hash_table_destroy(s->subscribed);
    g_async_queue_unref(s->outgoing);
    g_string_free(s->partial, TRUE);
    g_mutex_clear(&s->context_lock);
    g_mutex_clear(&s->stop_lock);
    g_cond_clear(&s->stop_cond);
    g_mutex_clear(&s->subscribed_lock);
    g_free(s->server_url);
    g_free(s->host);
    g_free(s->path);
    g_free(s);
}

// Takes ownership of text. It is queued before the wait is cancelled, so a worker woken by the
// cancel finds it there. Without a context the text simply stays in the queue.
void notif_server_send(NotifServer *s, char *text)
{
    g_async_queue_push(s->outgoing, text);
    // The worker asks for a writable event when its wait is cancelled.
    g_mutex_lock(&s->context_lock);
    if (s->context)
        lws_cancel_service(s->context);
    g_mutex_unlock(&s->context_lock);
}

DrovNotifManager *notif_manager_new(DrovikSession *session)
{
    static gsize log_once = 0;
    // The libwebsockets log setting is global to the process, so it is made once however many
    // managers are created.
    if (g_once_init_enter(&log_once)) {
        lws_set_log_level(LLL_ERR | LLL_WARN, lws_log);
        g_once_init_leave(&log_once, 1);
    }
    DrovNotifManager *mgr = g_new0(DrovNotifManager, 1);
    mgr->session = session;
    // The table owns its keys but not the records, whose first reference belongs to the worker;
    // hence no destroy function for values.
    mgr->servers = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    g_mutex_init(&mgr->servers_lock);
    mgr->reconnect_delay_ms = 60 * 1000;
    return mgr;
}

void notif_manager_free(DrovNotifManager *mgr)
{
    if (!mgr)
        return;
    // Take every worker's thread out of the table and stop it.
    g_mutex_lock(&mgr->servers_lock);
    GList *servers = g_hash_table_get_values(mgr->servers);
    // A worker may drop its own reference as it ends. This extra one keeps the record, with its
    // locks and thread handle, valid until after the join.
    for (GList *l = servers; l; l = l->next)
        notif_server_ref((NotifServer *)l->data);
    g_mutex_unlock(&mgr->servers_lock);
    for (GList *l = servers; l; l = l->next) {
        NotifServer *s = (NotifServer *)l->data;
        g_mutex_lock(&s->stop_lock);
        // Set under stop_lock so that a thread which tests the flag and then waits under the same
        // lock cannot miss the broadcast. The broadcast ends a wait on stop_cond, the cancel below
        // one inside libwebsockets.
        g_atomic_int_set(&s->stop, TRUE);
        g_cond_broadcast(&s->stop_cond);
        g_mutex_unlock(&s->stop_lock);
        g_mutex_lock(&s->context_lock);
        if (s->context)
            lws_cancel_service(s->context);
        g_mutex_unlock(&s->context_lock);
        g_thread_join(s->thread);
        notif_server_unref(s);
    }
    g_list_free(servers);
    g_hash_table_destroy(mgr->servers);
    g_mutex_clear(&mgr->servers_lock);
    g_free(mgr);
}

void notif_manager_set_hooks(DrovNotifManager *mgr, const NotifHooks *hooks)
{
    // Copied without a lock, while event handlers read the hooks in place, so set them before the
    // first server is connected.
    mgr->hooks = *hooks;
}

void notif_manager_connect_server(DrovNotifManager *mgr, const char *server_url,
                                  gboolean direct)
{
    // Held from the lookup to the insert, so that two callers with the same URL cannot start two
    // workers. For a URL already in the table the call does nothing, even if direct differs.
    g_mutex_lock(&mgr->servers_lock);
    if (g_hash_table_contains(mgr->servers, server_url)) {
        g_mutex_unlock(&mgr->servers_lock);
        return;
    }
    NotifServer *s = notif_server_new(mgr, server_url, direct);
    if (!s) {
        g_mutex_unlock(&mgr->servers_lock);
        g_warning("Invalid notification server URL %s.\n", server_url);
        return;
    }
    GError *error = NULL;
    // The worker owns the first reference; the thread handle is joined only
    // by notif_manager_free, so the worker never frees it.
    s->thread = g_thread_try_new("notification", notif_worker_run, s, &error);
    if (!s->thread) {
        g_warning("Failed to create event notification new thread: %s.\n", error->message);
        g_clear_error(&error);
        // No worker exists to own the first reference, so dropping it here frees the record.
        notif_server_unref(s);
    } else {
        g_hash_table_insert(mgr->servers, g_strdup(server_url), s);
    }
    g_mutex_unlock(&mgr->servers_lock);
}

gboolean notif_manager_is_connected(DrovNotifManager *mgr, const char *server_url)
{
    NotifServer *s = find_server(mgr, server_url);
    gboolean connected = s && g_atomic_int_get(&s->status) == NOTIF_STATUS_CONNECTED;
    notif_server_unref(s);
    return connected;
}

gboolean notif_manager_is_subscribed(DrovNotifManager *mgr, const char *repo_id,
                                     const char *server_url)
{
    NotifServer *s = find_server(mgr, server_url);
    gboolean subscribed = FALSE;
    if (s && g_atomic_int_get(&s->status) == NOTIF_STATUS_CONNECTED) {
        g_mutex_lock(&s->subscribed_lock);
        subscribed = g_hash_table_contains(s->subscribed, repo_id);
        g_mutex_unlock(&s->subscribed_lock);
    }
    notif_server_unref(s);
    return subscribed;
}

// TRUE means that the request was queued on a live connection, not that the server accepted it. On
// FALSE the subscribed set is unchanged and the caller has to try again later.
gboolean notif_manager_subscribe(DrovNotifManager *mgr, const char *repo_id,
                                 const char *server_url, const char *jwt_token)
{
    NotifServer *s = find_server(mgr, server_url);
    gboolean sent = s && g_atomic_int_get(&s->status) == NOTIF_STATUS_CONNECTED;
    if (sent) {
        // Marked before it is sent: the worker drops messages of libraries
        // not subscribed, and the server's answer (an expired token, say)
        // can come before this thread would mark it.
        g_mutex_lock(&s->subscribed_lock);
        g_hash_table_add(s->subscribed, g_strdup(repo_id));
        g_mutex_unlock(&s->subscribed_lock);
        // A missing token is sent as an empty string, because NULL would leave the key out of the
        // message.
        notif_server_send(s, repos_message("subscribe", repo_id, jwt_token ? jwt_token : ""));
        drovik_debug(DROVIK_DEBUG_NOTIFICATION, "Successfully subscribe repo %s\n", repo_id);
    }
    notif_server_unref(s);
    return sent;
}

void notif_manager_unsubscribe(DrovNotifManager *mgr, const char *repo_id,
                               const char *server_url)
{
    NotifServer *s = find_server(mgr, server_url);
    if (s && g_atomic_int_get(&s->status) == NOTIF_STATUS_CONNECTED) {
        // Queued before the library leaves the set, so events arriving in between are still
        // handled. Without a connection neither step happens and the set stays as it is.
        notif_server_send(s, repos_message("unsubscribe", repo_id, NULL));
        g_mutex_lock(&s->subscribed_lock);
        g_hash_table_remove(s->subscribed, repo_id);
        g_mutex_unlock(&s->subscribed_lock);
        drovik_debug(DROVIK_DEBUG_NOTIFICATION, "Successfully unsubscribe repo %s\n", repo_id);
    }
    notif_server_unref(s);
}
