#pragma once
// What the sync manager's files share: the per-server state and the
// manager's private part.
#include "sync-mgr.h"

struct ServerSyncState {
    int protocol_version;  // 0 until agreed; atomic (the head-cache thread)
    gboolean version_check_running;
    gint64 last_version_check;
    char *probe_url;
    char *sync_url;
    gboolean direct_port;
    gboolean notif_probe_started;
    gboolean notif_server_enabled;
    gboolean folder_perm_unsupported;
    gint64 last_folder_perm_poll;
    gboolean folder_perm_poll_running;
    gboolean lock_poll_unsupported;
    gint64 last_lock_poll;
    gboolean lock_poll_running;
    gboolean folder_perm_poll_now;  // set by the notification worker
    gboolean lock_poll_now;
    gboolean server_down;  // atomic: the last head-cache fill got a 502, 503 or 504
    GMutex head_cache_lock;
    GHashTable *head_cache;  // repo id -> server head id
    gboolean head_cache_ready;
    gint64 head_cache_time;
    int jwt_requests_running;
    // Libraries whose forced sync came while the version check ran: they
    // start as soon as it agrees, not at the loop's next pass.
    GHashTable *waiting_syncs;  // library id -> library id, owned
};

struct SyncHeadCacheThread;
struct SyncWake;

struct DrovSyncManagerPriv {
    DrovTimer *check_timer;
    DrovTimer *report_timer;
    gboolean auto_sync_enabled;
    GHashTable *del_confirmations;  // confirmation id -> answer
    GMutex del_confirmation_lock;
    void *path_status;  // path-status.cpp
    SyncHeadCacheThread *head_cache_thread;
    SyncWake *wake;  // sync-mgr-wake.cpp
    guint32 wake_event;
};

// The head cache's age limit, in seconds (the check interval: sync-timing.h).
#define SYNC_HEAD_CACHE_MAX_AGE 90

// sync-mgr-loop.cpp
ServerSyncState *sync_mgr_server_state(DrovSyncManager *mgr, const char *server_url);
gboolean sync_mgr_head_unchanged(DrovSyncManager *mgr, DrovRepo *repo, const char *master_head);
int sync_mgr_loop_start(DrovSyncManager *mgr);
// One library's turn in the loop: starts its sync when the loop's rules let
// it (auto-sync on, not running, not refused, due).
void sync_mgr_visit_repo(DrovSyncManager *mgr, DrovRepo *repo);

// sync-mgr.cpp
void sync_mgr_cancel_task(DrovSyncManager *mgr, const char *repo_id);
int drov_sync_manager_store_del_answer(DrovSyncManager *mgr, const char *confirmation_id,
                                       int answer);
void sync_mgr_connect_transfers(DrovSyncManager *mgr);
void transition_sync_state(SyncTask *task, int new_state);
void set_task_error(SyncTask *task, int error);

// sync-mgr-head-cache.cpp: the thread that fills every server's head cache.
int sync_mgr_head_cache_start(DrovSyncManager *mgr);
void sync_mgr_head_cache_stop(DrovSyncManager *mgr);

// sync-mgr-locked.cpp: starts the retry of the library's files that other
// programs held during a checkout, when due; TRUE while one runs (the
// library's turn in the loop ends then).
gboolean sync_mgr_check_locked_files(DrovSyncManager *mgr, DrovRepo *repo);

// sync-mgr-wake.cpp: a library whose server announced a head it lacks
// takes its turn in the loop at once, or as its running sync ends, instead
// of at the next tick (see there for what keeps a burst of announcements
// from starting a burst of syncs). Start registers the main-loop event (on
// the main loop, before the first notification can come); note is called
// on the notification thread and never waits for the main loop; free drops
// what is pending.
int sync_mgr_wake_start(DrovSyncManager *mgr);
void sync_mgr_wake_note(DrovSyncManager *mgr, const char *repo_id);
void sync_mgr_wake_free(DrovSyncManager *mgr);
// A library's sync ended: a note that came while it ran is acted on now.
void sync_mgr_wake_run_ended(DrovSyncManager *mgr, SyncInfo *info);

// sync-mgr-notif.cpp
void sync_mgr_notif_connect(DrovSyncManager *mgr, DrovRepo *repo);
void sync_mgr_refresh_jwt(DrovSyncManager *mgr, DrovRepo *repo);
