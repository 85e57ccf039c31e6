#pragma once
// The server file-lock cache: per library, the files the server reports as
// locked and whether the lock is this user's own; kept in memory and in
// filelocks.db. Files locked by somebody else are made read-only in the
// worktree. Any thread.
#include <glib.h>
#include <sqlite3.h>

struct DrovikSession;

enum {
    FILE_LOCK_NONE = 0,
    FILE_LOCK_BY_OTHERS = 1,
    FILE_LOCK_BY_ME = 2,
    FILE_LOCK_BY_ME_AUTO = 3,
};

// Lock values stored per path.
enum { LOCK_VALUE_OTHER = 0, LOCK_VALUE_MINE = 1, LOCK_VALUE_MINE_AUTO = 2 };

struct DrovFilelockManager {
    DrovikSession *session;
    GHashTable *cache;  // repo id -> (path -> GINT_TO_POINTER(value + 1))
    GMutex cache_lock;
    sqlite3 *db;
    GMutex db_lock;
};

DrovFilelockManager *drov_filelock_manager_new(DrovikSession *session);
int drov_filelock_manager_init(DrovFilelockManager *mgr);
int drov_filelock_manager_start(DrovFilelockManager *mgr);
void drov_filelock_manager_free(DrovFilelockManager *mgr);
// Fills the file-lock entries of the other managers' hook tables.
void drov_filelock_manager_link(DrovFilelockManager *mgr);

gboolean drov_filelock_manager_locked_by_other(DrovFilelockManager *mgr, const char *repo_id,
                                               const char *path);
gboolean drov_filelock_manager_locked_by_me(DrovFilelockManager *mgr, const char *repo_id,
                                            const char *path);
int drov_filelock_manager_lock_state(DrovFilelockManager *mgr, const char *repo_id,
                                     const char *path);
int drov_filelock_manager_set_lock(DrovFilelockManager *mgr, const char *repo_id,
                                   const char *path, int value);
int drov_filelock_manager_clear_lock(DrovFilelockManager *mgr, const char *repo_id,
                                     const char *path);
int drov_filelock_manager_lock_from_server(DrovFilelockManager *mgr, const char *repo_id,
                                           const char *path, int value);
int drov_filelock_manager_unlock_from_server(DrovFilelockManager *mgr, const char *repo_id,
                                             const char *path);
// locks: path -> GINT_TO_POINTER(locked by me).
int drov_filelock_manager_apply_server_locks(DrovFilelockManager *mgr, const char *repo_id,
                                             GHashTable *locks);
int drov_filelock_manager_save_timestamp(DrovFilelockManager *mgr, const char *repo_id,
                                         gint64 timestamp);
// Negative when none is stored.
gint64 drov_filelock_manager_load_timestamp(DrovFilelockManager *mgr, const char *repo_id);
int drov_filelock_manager_forget_library(DrovFilelockManager *mgr, const char *repo_id);
void drov_filelock_manager_mark_read_only(DrovFilelockManager *mgr, const char *repo_id,
                                          const char *path);
void drov_filelock_manager_unmark_read_only(DrovFilelockManager *mgr, const char *repo_id,
                                            const char *path);
