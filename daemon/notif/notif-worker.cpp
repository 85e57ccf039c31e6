// The worker thread of one notification server: connects, services the
// websocket until it ends, waits, and connects again.
#include <libwebsockets.h>
#include <string.h>

#include "http-tls.h"
#include "http-tx-mgr.h"
#include "log.h"
#include "notif-server.h"
#include "session.h"
#include "zelvora-version.h"

namespace {

// Messages larger than this are not notifications: the connection is closed.
const size_t kMaxMessage = 1024 * 1024;

const char *const kUserAgent = "Drovik/" ZELVORA_PROTOCOL_CLIENT_VERSION " (Windows NT)";

// Ping after 1 s without valid traffic, give up after 5 s.
const lws_retry_bo_t kIdlePolicy = {NULL, 0, 0, 1, 5, 0};

// The NotifServer travels as the context's user pointer (info.user in create_context). Without a
// wsi or context the result is NULL and event_cb ignores the event.
NotifServer *server_of(lws *wsi)
{
    lws_context *ctx = wsi ? lws_get_context(wsi) : NULL;
    return ctx ? (NotifServer *)lws_context_user(ctx) : NULL;
}

void set_status(NotifServer *s, int status)
{
    g_atomic_int_set(&s->status, status);
}

// Sends at most one message for each writable callback and asks for another callback while more
// are queued, so three messages take three rounds. An empty queue is no error.
int write_one(NotifServer *s, lws *wsi)
{
    char *text = (char *)g_async_queue_try_pop(s->outgoing);
    if (!text)
        return 0;
    size_t len = strlen(text);
    // lws_write puts the frame header into the LWS_PRE bytes in front of the payload, so the
    // buffer needs that room. The terminating NUL is not sent.
    unsigned char *buf = (unsigned char *)g_malloc(LWS_PRE + len);
    memcpy(buf + LWS_PRE, text, len);
    int n = lws_write(wsi, buf + LWS_PRE, len, LWS_WRITE_TEXT);
    g_free(buf);
    g_free(text);
    if (n < (int)len) {
        g_warning("Failed to write message to websocket\n");
        set_status(s, NOTIF_STATUS_DISCONNECTED);
        return -1;
    }
    if (g_async_queue_length(s->outgoing) > 0)
        lws_callback_on_writable(wsi);
    return 0;
}

// Joins the fragments of one message in s->partial and hands it over with the last one. A first
// fragment drops whatever an unfinished message left behind.
int receive(NotifServer *s, lws *wsi, const char *data, size_t len)
{
    if (lws_is_first_fragment(wsi))
        g_string_truncate(s->partial, 0);
    // Checked before appending, so partial never grows past the limit: with 1000000 bytes held,
    // 48576 more make exactly 1048576 and pass, while one byte more closes the connection.
    if (s->partial->len + len > kMaxMessage) {
        g_warning("Notification message too large, closing the connection.\n");
        set_status(s, NOTIF_STATUS_DISCONNECTED);
        return -1;
    }
    g_string_append_len(s->partial, data, (gssize)len);
    if (lws_is_final_fragment(wsi)) {
        notif_handle_message(s, s->partial->str, s->partial->len);
        g_string_truncate(s->partial, 0);
    }
    return 0;
}

// in points to the write position in the handshake buffer and len is the room left. libwebsockets
// moves the position past the header it adds; if the header does not fit, -1 ends the attempt.
int append_user_agent(lws *wsi, void *in, size_t len)
{
    unsigned char **p = (unsigned char **)in;
    unsigned char *end = *p + len;
    return lws_add_http_header_by_token(wsi, WSI_TOKEN_HTTP_USER_AGENT,
                                        (const unsigned char *)kUserAgent,
                                        (int)strlen(kUserAgent), p, end)
               ? -1
               : 0;
}

// Runs on the worker thread, from within its libwebsockets calls. It steers the loop in
// serve_connection through s->status.
int event_cb(lws *wsi, enum lws_callback_reasons reason, void *user, void *in, size_t len)
{
    NotifServer *s = server_of(wsi);
    if (!s)
        return 0;
    if (reason != LWS_CALLBACK_EVENT_WAIT_CANCELLED)
        drovik_debug(DROVIK_DEBUG_NOTIFICATION, "Notification event: %d\n", (int)reason);
    switch (reason) {
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
        set_status(s, NOTIF_STATUS_DISCONNECTED);
        drovik_debug(DROVIK_DEBUG_NOTIFICATION, "websocket connection error: %s\n",
                     in ? (const char *)in : "(null)");
        return -1;
    case LWS_CALLBACK_CLIENT_ESTABLISHED: {
        set_status(s, NOTIF_STATUS_CONNECTED);
        NotifHooks *hooks = &s->manager->hooks;
        if (hooks->poll_server_now)
            hooks->poll_server_now(hooks->data, s->server_url);
        drovik_debug(DROVIK_DEBUG_NOTIFICATION, "Successfully connected to the server: %s\n",
                     s->server_url);
        return 0;
    }
    case LWS_CALLBACK_CLIENT_RECEIVE:
        return receive(s, wsi, (const char *)in, len);
    case LWS_CALLBACK_CLIENT_WRITEABLE:
        return write_one(s, wsi);
    case LWS_CALLBACK_CLIENT_APPEND_HANDSHAKE_HEADER:
        return append_user_agent(wsi, in, len);
    case LWS_CALLBACK_OPENSSL_LOAD_EXTRA_CLIENT_VERIFY_CERTS:
        if (!s->manager->session->disable_verify_certificate && user &&
            s->manager->session->http_tx_mgr)
            // user is the SSL_CTX here
            http_tls_pin_ssl_ctx(s->manager->session->http_tx_mgr, user, s->server_url);
        return 0;
    // lws_callback_on_writable belongs on the service thread, so other threads just cancel the
    // wait and the request is made here.
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
        // Woken by the manager: to stop, or to write queued messages.
        if (g_atomic_int_get(&s->stop))
            set_status(s, NOTIF_STATUS_STOPPED);
        else if (s->connection && g_atomic_int_get(&s->status) == NOTIF_STATUS_CONNECTED &&
                 g_async_queue_length(s->outgoing) > 0)
            lws_callback_on_writable(s->connection);
        return 0;
    case LWS_CALLBACK_CLIENT_CLOSED:
        set_status(s, NOTIF_STATUS_DISCONNECTED);
        return -1;
    // The wsi is freed after this event. Were the pointer kept, a later wake could request a write
    // on freed memory.
    case LWS_CALLBACK_WSI_DESTROY:
        if (wsi == s->connection)
            s->connection = NULL;
        return 0;
    default:
        return 0;
    }
}

// Messages beyond the 4096-byte receive buffer arrive in several RECEIVE events. The zeroed entry
// ends the list.
const lws_protocols kProtocols[] = {
    {NOTIF_PROTOCOL_NAME, event_cb, 0, 4096, 0, NULL, 0},
    {NULL, NULL, 0, 0, 0, NULL, 0},
};

lws_context *create_context(NotifServer *s)
{
    lws_context_creation_info info;
    memset(&info, 0, sizeof(info));
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = kProtocols;
    info.gid = -1;
    info.uid = -1;
    info.user = s;
    if (s->use_tls) {
        info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
        const char *bundle = http_tls_ensure_ca_bundle(s->manager->session->http_tx_mgr);
        if (bundle)
            info.client_ssl_ca_filepath = bundle;
    }
    lws_context *ctx = lws_create_context(&info);
    if (!ctx)
        g_warning("failed to create libwebsockets context\n");
    return ctx;
}

void connect(NotifServer *s)
{
    lws_client_connect_info ci;
    memset(&ci, 0, sizeof(ci));
    ci.context = s->context;
    ci.address = s->host;
    ci.port = s->port;
    ci.path = s->path;
    ci.host = s->host;
    ci.origin = s->host;
    ci.protocol = NOTIF_PROTOCOL_NAME;
    ci.retry_and_idle_policy = &kIdlePolicy;
    if (s->use_tls) {
        // Checked like the sync protocol's HTTPS: the system's authorities
        // and the certificates the user accepted for this server only.
        ci.ssl_connection = LCCSCF_USE_SSL;
        if (s->manager->session->disable_verify_certificate)
            ci.ssl_connection |= LCCSCF_ALLOW_SELFSIGNED | LCCSCF_SKIP_SERVER_CERT_HOSTNAME_CHECK |
                                 LCCSCF_ALLOW_EXPIRED;
    }
    // NULL means the attempt failed at once; without the status change serve_connection would go
    // on servicing a context that has no connection.
    s->connection = lws_client_connect_via_info(&ci);
    if (!s->connection)
        set_status(s, NOTIF_STATUS_DISCONNECTED);
}

// One connection from start to end.
void serve_connection(NotifServer *s)
{
    lws_context *ctx = create_context(s);
    g_mutex_lock(&s->context_lock);
    s->context = ctx;
    g_mutex_unlock(&s->context_lock);
    if (!ctx) {
        set_status(s, NOTIF_STATUS_DISCONNECTED);
        return;
    }
    // Has to come before connect(), which may set DISCONNECTED itself, and has to replace the
    // DISCONNECTED of the previous round, or the loop below would end at once.
    set_status(s, NOTIF_STATUS_INIT);
    connect(s);
    // lws_service sleeps until there is traffic, a timer or a cancel.
    while (!g_atomic_int_get(&s->stop)) {
        int status = g_atomic_int_get(&s->status);
        if (status == NOTIF_STATUS_DISCONNECTED || status == NOTIF_STATUS_STOPPED ||
            lws_service(ctx, 0) < 0)
            break;
    }
    // The pointer is withdrawn before the context is destroyed, so a thread that takes the lock
    // afterwards finds NULL instead of a dead context.
    g_mutex_lock(&s->context_lock);
    s->context = NULL;
    g_mutex_unlock(&s->context_lock);
    lws_context_destroy(ctx);
    s->connection = NULL;
    if (g_atomic_int_get(&s->status) != NOTIF_STATUS_STOPPED)
        set_status(s, NOTIF_STATUS_DISCONNECTED);
}

// Subscriptions and queued messages live as long as one connection.
void forget_connection(NotifServer *s)
{
    // The next connection starts with no library subscribed, so each has to be subscribed again.
    g_mutex_lock(&s->subscribed_lock);
    g_hash_table_remove_all(s->subscribed);
    g_mutex_unlock(&s->subscribed_lock);
    char *text;
    while ((text = (char *)g_async_queue_try_pop(s->outgoing)) != NULL)
        g_free(text);
}

// FALSE when the manager stops the worker meanwhile.
gboolean wait_before_reconnect(NotifServer *s)
{
    // The deadline is fixed once, in microseconds, so spurious wakeups do not lengthen the wait:
    // 60000 ms gives now + 60000000. Casting before the multiplication keeps long delays from
    // overflowing an int.
    gint64 end = g_get_monotonic_time() + (gint64)s->manager->reconnect_delay_ms * 1000;
    g_mutex_lock(&s->stop_lock);
    while (!g_atomic_int_get(&s->stop) && g_cond_wait_until(&s->stop_cond, &s->stop_lock, end)) {
    }
    gboolean go_on = !g_atomic_int_get(&s->stop);
    g_mutex_unlock(&s->stop_lock);
    return go_on;
}

}  // namespace

// Holds one reference to the server and gives it up at the end, so s must not be used after the
// unref. A stop seen after a connection or during the wait ends the loop.
void *notif_worker_run(void *data)
{
    NotifServer *s = (NotifServer *)data;
    for (;;) {
        serve_connection(s);
        forget_connection(s);
        if (g_atomic_int_get(&s->stop) || !wait_before_reconnect(s))
            break;
    }
    set_status(s, NOTIF_STATUS_STOPPED);
    g_message("Notification worker for server %s exiting.\n", s->server_url);
    DrovNotifManager *mgr = s->manager;
    g_mutex_lock(&mgr->servers_lock);
    // The URL may belong to another server by now, so the entry goes only if it is still this one.
    // As the table holds no reference, this must precede the unref, or a lookup could return a
    // freed server.
    if (g_hash_table_lookup(mgr->servers, s->server_url) == s)
        g_hash_table_remove(mgr->servers, s->server_url);
    g_mutex_unlock(&mgr->servers_lock);
    notif_server_unref(s);
    return NULL;
}
