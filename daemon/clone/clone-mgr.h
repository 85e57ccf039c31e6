#pragma once
// The clone manager: brings a library of the server onto this machine the
// first time (drovik_clone into a chosen folder, drovik_download into a new
// folder under a parent), through clone tasks kept in clone.db so that they
// survive a restart. Task state changes only on the main loop; the
// operations called by RPC threads hand their work to it.
#include <glib.h>
#include <sqlite3.h>

struct DrovikSession;
struct DrovTimer;

enum {
    CLONE_STATE_INIT = 0,
    CLONE_STATE_CHECK_SERVER,
    CLONE_STATE_FETCH,
    CLONE_STATE_DONE,
    CLONE_STATE_ERROR,
    CLONE_STATE_CANCELING,
    CLONE_STATE_CANCELED,
    CLONE_STATE_CONNECT,
    CLONE_STATE_CONNECT_RETRY,
    CLONE_STATE_INDEX,
    CLONE_STATE_CHECKOUT,
    CLONE_STATE_MERGE,
    N_CLONE_STATES,
};

struct DrovCloneManager;

struct DrovCloneTask {
    DrovCloneManager *manager;
    int state;
    int error;
    char repo_id[37];
    int repo_version;
    char *token;
    char *email;
    char *username;
    char *repo_name;
    char *worktree;
    // Kept in memory only: clone.db never holds it. A task loaded after a
    // restart without it waits in error until the user gives it again.
    char *passwd;
    // Such a waiting task: the same clone asked with the password replaces it.
    gboolean awaits_passwd;
    int enc_version;
    char *repo_salt;
    char *random_key;
    gboolean resync_enc_repo;
    int is_readonly;
    gint64 repo_creation_timestamp;
    gboolean sync_worktree_name;
    char *server_url;
    char *effective_host;
    gboolean use_fileserver_port;
    int protocol_version;
    char head_commit[41];
    // A clone that failed on a full disk is tried again after retry_delay
    // seconds (doubling; sync_timing_full_disk_retry); retry_at is when, on
    // the monotonic clock in seconds, 0 while none is planned.
    int retry_delay;
    gint64 retry_at;
};

struct DrovCloneManager {
    DrovikSession *session;
    sqlite3 *db;
    GHashTable *tasks;  // repo id -> DrovCloneTask
    DrovTimer *retry_timer;
};

// The arguments of a clone or download request.
struct CloneTaskArgs {
    const char *repo_id;
    int repo_version;
    const char *repo_name;
    const char *token;
    const char *passwd;
    const char *magic;
    int enc_version;
    const char *random_key;
    const char *worktree;  // the worktree, or its parent for a download
    const char *email;
    const char *more_info;
};

DrovCloneManager *drov_clone_manager_new(DrovikSession *session);
int drov_clone_manager_init(DrovCloneManager *mgr);
int drov_clone_manager_start(DrovCloneManager *mgr);
void drov_clone_manager_free(DrovCloneManager *mgr);

// Any thread. A new copy of the library id, or NULL (with an error for a
// refused request).
char *drov_clone_manager_add_task(DrovCloneManager *mgr, const CloneTaskArgs *args,
                                  GError **error);
char *drov_clone_manager_add_download_task(DrovCloneManager *mgr, const CloneTaskArgs *args,
                                           GError **error);
int drov_clone_manager_cancel_task(DrovCloneManager *mgr, const char *repo_id);
// Forgets a task that is done or canceled; -1 for a missing or running one.
int drov_clone_manager_remove_task(DrovCloneManager *mgr, const char *repo_id);
// Cancels the tasks of an account (server url without trailing "/").
void drov_clone_manager_cancel_account(DrovCloneManager *mgr, const char *server_url,
                                       const char *email);
// New DrovikCloneTask records (g_object_unref each).
GList *drov_clone_manager_get_task_records(DrovCloneManager *mgr);
// 1 when the path may take a new library, else 0 with an error.
int drov_clone_manager_check_worktree_path(DrovCloneManager *mgr, const char *path,
                                           GError **error);
// A free folder named for the library below worktree_parent (g_free);
// NULL with the error set when the name cannot be a folder's name.
char *drov_clone_manager_gen_default_worktree(DrovCloneManager *mgr,
                                              const char *worktree_parent,
                                              const char *repo_name, GError **error);
// Main loop only.
DrovCloneTask *drov_clone_manager_get_task(DrovCloneManager *mgr, const char *repo_id);

const char *clone_task_state_to_str(int state);
