#pragma once
// The notification websocket client: one connection per server, each
// served by a worker thread of its own, on which libraries are subscribed
// and whose events reach the sync manager, the file-lock cache and the
// repository manager.
#include <glib.h>

#include "notif-hooks.h"

struct DrovikSession;
struct NotifServer;

enum {
    NOTIF_STATUS_INIT = 0,
    NOTIF_STATUS_CONNECTED = 1,
    NOTIF_STATUS_DISCONNECTED = 2,
    NOTIF_STATUS_STOPPED = 3,
};

// The websocket sub-protocol the server expects.
#define NOTIF_PROTOCOL_NAME "com.zelvora.notification"

struct DrovNotifManager {
    DrovikSession *session;
    GHashTable *servers;  // server URL -> NotifServer (the table keeps no reference)
    GMutex servers_lock;
    NotifHooks hooks;
    // Wait before reconnecting after a connection ended (60 s; tests lower it).
    int reconnect_delay_ms;
};

DrovNotifManager *notif_manager_new(DrovikSession *session);
// Stops every worker and waits for it.
void notif_manager_free(DrovNotifManager *mgr);
void notif_manager_set_hooks(DrovNotifManager *mgr, const NotifHooks *hooks);

// Starts the worker of a server unless it has one. direct: the notification
// server's own port (8083, path "/") instead of server URL + "/notification".
void notif_manager_connect_server(DrovNotifManager *mgr, const char *server_url,
                                  gboolean direct);
gboolean notif_manager_is_connected(DrovNotifManager *mgr, const char *server_url);
gboolean notif_manager_is_subscribed(DrovNotifManager *mgr, const char *repo_id,
                                     const char *server_url);
// Nothing unless the server's connection is up; TRUE when the subscription
// went out.
gboolean notif_manager_subscribe(DrovNotifManager *mgr, const char *repo_id,
                                 const char *server_url, const char *jwt_token);
void notif_manager_unsubscribe(DrovNotifManager *mgr, const char *repo_id,
                               const char *server_url);
