#pragma once
// Path sync status: what the sync manager keeps per library so that the
// file manager's overlay icons (through drovik_get_path_sync_status) show
// syncing, synced, error, paused, read-only and locked paths.
#include <glib.h>

struct DrovSyncManager;

enum {
    SYNC_STATUS_NONE = 0,
    SYNC_STATUS_SYNCING,
    SYNC_STATUS_ERROR,
    SYNC_STATUS_IGNORED,
    SYNC_STATUS_SYNCED,
    SYNC_STATUS_PAUSED,
    SYNC_STATUS_READONLY,
    SYNC_STATUS_LOCKED,
    SYNC_STATUS_LOCKED_BY_ME,
    N_SYNC_STATUS,
};

void path_status_init(DrovSyncManager *mgr);
void path_status_free(DrovSyncManager *mgr);

void drov_sync_manager_set_path_status(DrovSyncManager *mgr, const char *repo_id,
                                       const char *path, int mode, int status,
                                       gboolean refresh);
// A new string, or NULL (logged) for a missing argument.
char *drov_sync_manager_get_path_status(DrovSyncManager *mgr, const char *repo_id,
                                        const char *path, gboolean is_dir);
void drov_sync_manager_delete_path_status(DrovSyncManager *mgr, const char *repo_id,
                                          const char *path);
void drov_sync_manager_remove_repo_path_status(DrovSyncManager *mgr, const char *repo_id);
// Announcing a changed path to the file manager: no shell on this platform
// listens, so paths are only counted for tests and logs.
void drov_sync_manager_refresh_path(DrovSyncManager *mgr, const char *path);
void drov_sync_manager_notify_path_changed(DrovSyncManager *mgr, const char *path);
