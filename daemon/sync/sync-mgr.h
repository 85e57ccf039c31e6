#pragma once
// The sync manager: moves every synced library through sync runs (commit
// local changes, check the server head, download and merge, upload) and
// reports how each run ended. Runs are started by the one-second check loop
// (sync-mgr-loop.cpp), by a request, or at once when the server announces
// a head the library lacks (sync-mgr-wake.cpp); everything here runs on the
// main loop unless a comment says otherwise.
#include <glib.h>

struct DrovikSession;
struct DrovRepo;
struct DrovTimer;
struct DrovSyncManager;
struct SyncInfo;

enum {
    SYNC_STATE_SYNCHRONIZED = 0,
    SYNC_STATE_COMMITTING,
    SYNC_STATE_INITIALIZING,
    SYNC_STATE_DOWNLOADING,
    SYNC_STATE_MERGING,
    SYNC_STATE_UPLOADING,
    SYNC_STATE_ERROR,
    SYNC_STATE_CANCELED,
    SYNC_STATE_CANCEL_PENDING,
    SYNC_STATE_NUM,
};

struct SyncTask {
    DrovSyncManager *manager;
    SyncInfo *info;
    gboolean is_manual_sync;
    gboolean is_initial_commit;
    gboolean is_full_scan;  // the commit compares the whole worktree with the index
    // A full scan started with no change reported since the last commit:
    // what it commits, the monitor missed.
    gboolean scan_unprompted;
    // A commit run started while the library's head check was due (its
    // interval passed, or the server announced a new head): it checks the
    // head even when it commits nothing, since starting it put the check
    // off by a whole interval.
    gboolean head_check_due;
    // The run's upload named blocks the server lost and no file here holds
    // any more; the commit of the worktree it then made is the only one.
    gboolean recommitted;
    int state;
    int error;
    DrovTimer *commit_retry_timer;
    gboolean uploaded;
    gboolean ended;  // the run's end has been counted
    int protocol_version;
    DrovRepo *repo;
};

struct SyncInfo {
    char repo_id[37];
    char head_commit[41];
    SyncTask *current_task;
    gboolean in_sync;
    int error_count;
    gboolean in_error;
    gboolean deleted_on_server;
    gboolean repo_corrupted;
    gboolean multipart_upload;
    gint64 multipart_total_bytes;
    gint64 multipart_uploaded_bytes;  // atomic: added by upload threads
    gboolean multipart_last_part;
    int perm_error_count;
    gboolean del_confirmation_pending;
    // The confirmation id already sent for the pending question: sent once.
    char del_confirmation_id[41];
    // A refusal that repeats every pass (version 0) is logged once.
    gboolean refusal_logged;
    // When the last full scan of the worktree started (seconds), and when
    // the next is due: a missed monitor event delays an upload until then,
    // and a failed commit is retried then.
    gint64 last_full_scan;
    gint64 next_full_scan;
    int failed_commits;  // in a row; spaces the retries out
    // Uploads in a row the server refused because its head had moved; each
    // is followed by a download that carries the local changes over.
    int head_moved_count;
    // When a download of the unchanged head last started only to try
    // again files an earlier checkout could not write (seconds).
    gint64 checkout_retry_at;
    // When a server's announcement last started the library out of the
    // loop's tick (monotonic microseconds, sync-mgr-wake.cpp).
    gint64 woken_at;
    // The server announced a head, or the library's subscription to its
    // announcements just began: the next run checks the head with the
    // server itself. The head cache may hold a reading older than either
    // (a refresh under way replaces the announced head with the one it
    // read before), and a subscription does not tell of what changed
    // before it.
    gboolean head_check_owed;
    // Such a note came while the library's sync ran and after its head
    // check, if any, went out: the next sync starts as this one ends
    // (sync-mgr-wake.cpp). One flag for any number of notes.
    gboolean wake_pending;
};

struct ServerSyncState;
struct DrovSyncManagerPriv;

struct DrovSyncManager {
    DrovikSession *session;
    GHashTable *sync_infos;  // repo id -> SyncInfo; never shrinks
    int n_running_tasks;
    gboolean commit_job_running;
    int sync_interval;             // seconds between periodic checks
    GHashTable *server_states;     // server url -> ServerSyncState
    GMutex server_states_lock;     // the table (the head-cache thread reads it)
    gint sent_bytes;               // atomic
    gint recv_bytes;               // atomic
    int upload_rate;
    int download_rate;
    DrovSyncManagerPriv *priv;
};

DrovSyncManager *drov_sync_manager_new(DrovikSession *session);
int drov_sync_manager_init(DrovSyncManager *mgr);
int drov_sync_manager_start(DrovSyncManager *mgr);
// Process end: stops the head-cache thread (before the transfer manager
// goes), then drov_sync_manager_free stops the timers and frees the records.
void drov_sync_manager_stop(DrovSyncManager *mgr);
void drov_sync_manager_free(DrovSyncManager *mgr);

SyncInfo *drov_sync_manager_get_sync_info(DrovSyncManager *mgr, const char *repo_id);
SyncInfo *drov_sync_manager_lookup_sync_info(DrovSyncManager *mgr, const char *repo_id);

// Requests that arrive on RPC threads; each is run on the main loop and
// waited for (drov_main_call).
int drov_sync_manager_request_sync(DrovSyncManager *mgr, const char *repo_id, GError **error);
void drov_sync_manager_cancel_sync_task(DrovSyncManager *mgr, const char *repo_id);
int drov_sync_manager_add_del_confirmation(DrovSyncManager *mgr, const char *confirmation_id,
                                           int answer);
int drov_sync_manager_enable_auto_sync(DrovSyncManager *mgr);
int drov_sync_manager_disable_auto_sync(DrovSyncManager *mgr);
gboolean drov_sync_manager_is_auto_sync_enabled(DrovSyncManager *mgr);

void drov_sync_manager_set_current_task_error(DrovSyncManager *mgr, const char *repo_id,
                                              int error);
// The decision for one library (check loop, forced request).
int drov_sync_manager_sync_library(DrovSyncManager *mgr, DrovRepo *repo, gboolean forced);
gboolean drov_sync_manager_check_protocol(DrovSyncManager *mgr, DrovRepo *repo);

// Notification client (its worker thread).
void drov_sync_manager_note_server_head(DrovSyncManager *mgr, const char *repo_id,
                                        const char *commit_id);
void drov_sync_manager_poll_server_now(DrovSyncManager *mgr, const char *server_url);

const char *sync_state_to_str(int state);
