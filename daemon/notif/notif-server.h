#pragma once
// One server's notification connection, shared by the manager's callers
// and the server's worker thread.
#include <glib.h>

#include "notif-mgr.h"

struct lws_context;
struct lws;

struct NotifServer {
    DrovNotifManager *manager;
    char *server_url;
    char *host;  // without IPv6 brackets
    char *path;
    int port;
    gboolean use_tls;

    GMutex context_lock;  // context: other threads wake the worker through it
    lws_context *context;
    lws *connection;      // worker thread only
    GString *partial;     // a message arriving in fragments (worker only)

    int status;           // atomic
    gboolean stop;        // atomic: the manager is going away
    GMutex stop_lock;
    GCond stop_cond;      // wakes the worker from its reconnect wait

    GHashTable *subscribed;  // library ids
    GMutex subscribed_lock;
    GAsyncQueue *outgoing;   // JSON texts (g_free)
    GThread *thread;
    int ref_count;           // atomic
};

// Parses the URL; NULL for one that is not http(s).
NotifServer *notif_server_new(DrovNotifManager *mgr, const char *server_url, gboolean direct);
void notif_server_ref(NotifServer *server);
void notif_server_unref(NotifServer *server);
// Queues a message and wakes the worker to write it.
void notif_server_send(NotifServer *server, char *text);

// The worker thread's body.
void *notif_worker_run(void *data);

// A complete message from the server (worker thread).
void notif_handle_message(NotifServer *server, const char *text, size_t len);
