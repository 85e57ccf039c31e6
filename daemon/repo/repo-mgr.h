#pragma once
// The repository manager: the libraries synced on this machine, kept in an
// in-memory cache and in repo.db, with their per-library settings. Commit,
// checkout, folder permissions, locked files, file sync errors and the
// background threads of the same manager live in the repo-*.h headers.
#include <glib.h>
#include <sqlite3.h>

#include "repo-hooks.h"

struct DrovikSession;
struct DrovBranch;
struct DrovCommit;
struct ChangeSet;
struct DrovRepoManager;

struct DrovRepo {
    DrovRepoManager *manager;
    char id[37];
    char *name;
    char *desc;
    gboolean encrypted;
    int enc_version;
    char salt[65];
    char magic[65];
    char pwd_hash[65];
    char *pwd_hash_algo;
    char *pwd_hash_params;
    char random_key[97];
    int no_local_history;
    gint64 last_modify;
    DrovBranch *head;
    char root_id[41];
    gboolean is_corrupted;
    gboolean delete_pending;
    char *relay_id;
    char *worktree;
    int last_sync_time;
    int last_locked_files_check;
    gboolean locked_files_check_running;
    unsigned char enc_key[32];
    unsigned char enc_iv[16];
    char *email;
    char *username;
    char *token;
    char *jwt_token;
    gint64 jwt_token_time;
    gboolean worktree_invalid;
    gboolean is_readonly;
    unsigned int auto_sync : 1;
    int version;
    gboolean partial_commit_enabled;
    // Paths that failed to index; commits only (repo-index-failures.h).
    GHashTable *index_failures;
    // Atomic: whether one of them waits, as the last commit left it. A run
    // does not end "synchronized" while one does.
    gint files_waiting;
    char *server_url;
    char *effective_host;
    gboolean use_fileserver_port;
    ChangeSet *changeset;
    int sync_interval;
    gboolean empty_enc_key;

    // Texts replaced while other threads may still read the old value;
    // freed with the record.
    GSList *retired;
    GSList *retired_heads;
};

// Bounds of the manager's caches that would otherwise grow for the life
// of the process.
#define REPO_NOTIFIED_ERRORS_MAX 1000
#define REPO_BLOCK_MAP_CACHE_MAX 256

struct DrovRepoManager {
    DrovikSession *session;
    char *index_dir;

    GHashTable *repo_hash;  // id -> DrovRepo
    GRWLock lock;
    // Records removed from the cache; freed with the manager, so that a
    // record another thread looked up stays readable.
    GSList *removed;
    GMutex text_lock;  // replacing a record's texts

    sqlite3 *db;
    GMutex db_lock;

    GHashTable *user_perms;   // id -> GList of FolderPerm, descending paths
    GHashTable *group_perms;
    GMutex perm_lock;

    GAsyncQueue *lock_office_job_queue;

    GQueue *sync_errors;  // notified errors, newest first, bounded
    GMutex errors_lock;

    GHashTable *block_map_cache;  // file id -> BlockMap, bounded
    GQueue *block_map_order;      // file ids, oldest first
    GRWLock block_map_lock;

    GRegex *conflict_regex;
    GRegex *office_regex;
    GRegex *libre_office_regex;
    GRegex *wps_regex;

    DrovRepoHooks hooks;
    RepoServerOps server;
    // The background threads and their pauses: sleep_func waits (at most
    // the given seconds, less when the manager stops); tests inject their own.
    GThread *threads[3];
    GMutex thread_lock;
    GCond thread_cond;
    gboolean stopping;
    void (*sleep_func)(DrovRepoManager *mgr, unsigned int seconds);
};

DrovRepoManager *drov_repo_manager_new(DrovikSession *session);
// Opens repo.db and loads the libraries; -1 when the database cannot be
// opened or set up (the daemon cannot go on without it).
int drov_repo_manager_init(DrovRepoManager *mgr);
int drov_repo_manager_start(DrovRepoManager *mgr);
// Closes repo.db and frees every record (process end, tests).
void drov_repo_manager_free(DrovRepoManager *mgr);

DrovRepo *drov_repo_new(const char *id, const char *name, const char *desc);
void drov_repo_free(DrovRepo *repo);
void drov_repo_from_commit(DrovRepo *repo, DrovCommit *commit);
// Replaces *field with a copy of value, keeping the old text alive.
void drov_repo_set_text(DrovRepo *repo, char **field, const char *value);

int drov_repo_manager_add_repo(DrovRepoManager *mgr, DrovRepo *repo);
int drov_repo_manager_mark_repo_deleted(DrovRepoManager *mgr, DrovRepo *repo);
int drov_repo_manager_del_repo(DrovRepoManager *mgr, DrovRepo *repo);
void drov_repo_manager_remove_repo_ondisk(DrovRepoManager *mgr,
                                          const char *repo_id,
                                          gboolean add_deleted_record);
void drov_repo_manager_remove_garbage_repo(DrovRepoManager *mgr,
                                           const char *repo_id);
void drov_repo_manager_move_repo_store(DrovRepoManager *mgr, const char *type,
                                       const char *store_id);

// Lookups refuse ids that are not UUIDs and records pending deletion.
DrovRepo *drov_repo_manager_get_repo(DrovRepoManager *mgr, const char *id);
gboolean drov_repo_manager_repo_exists(DrovRepoManager *mgr, const char *id);
GList *drov_repo_manager_get_repo_list(DrovRepoManager *mgr, int start,
                                       int limit);
GList *drov_repo_manager_get_repo_id_list_by_server(DrovRepoManager *mgr,
                                                    const char *server_url);
// TRUE when repo.db has a Repo row for the id, loaded or not; errors
// answer TRUE so that nothing is thrown away on a failed read.
gboolean drov_repo_manager_repo_row_exists(DrovRepoManager *mgr,
                                           const char *id);

char *drov_repo_manager_get_repo_property(DrovRepoManager *mgr,
                                          const char *repo_id,
                                          const char *key);
int drov_repo_manager_set_repo_property(DrovRepoManager *mgr,
                                        const char *repo_id, const char *key,
                                        const char *value);
// The plain store under every setter: no effect on the record.
int drov_repo_manager_store_repo_property(DrovRepoManager *mgr,
                                          const char *repo_id,
                                          const char *key, const char *value);
int drov_repo_manager_set_repo_token(DrovRepoManager *mgr, DrovRepo *repo,
                                     const char *token);
int drov_repo_manager_remove_repo_token(DrovRepoManager *mgr, DrovRepo *repo);
int drov_repo_manager_set_repo_email(DrovRepoManager *mgr, DrovRepo *repo,
                                     const char *email);
int drov_repo_manager_set_repo_worktree(DrovRepoManager *mgr, DrovRepo *repo,
                                        const char *worktree);
int drov_repo_manager_set_repo_relay_info(DrovRepoManager *mgr,
                                          const char *repo_id,
                                          const char *addr, const char *port);
int drov_repo_manager_set_repo_passwd(DrovRepoManager *mgr, DrovRepo *repo,
                                      const char *passwd);
int drov_repo_manager_set_repo_keys(DrovRepoManager *mgr, const char *repo_id,
                                    const char *key, const char *iv);
int drov_repo_manager_load_repo_keys(DrovRepoManager *mgr, DrovRepo *repo);

int drov_repo_set_head(DrovRepo *repo, DrovBranch *branch);
void drov_repo_set_name(DrovRepo *repo, const char *name);
void drov_repo_set_readonly(DrovRepo *repo);
int drov_repo_check_worktree(DrovRepo *repo);
void drov_repo_manager_invalidate_worktree(DrovRepoManager *mgr,
                                           DrovRepo *repo);
void drov_repo_manager_validate_worktree(DrovRepoManager *mgr, DrovRepo *repo);
void drov_repo_update_worktree_name(DrovRepo *repo, const char *new_name,
                                    gboolean rewatch);
// TRUE when the whole file key is zero: no key was ever set.
gboolean drov_repo_enc_key_is_empty(const DrovRepo *repo);

char *drov_repo_manager_get_server_property(DrovRepoManager *mgr,
                                            const char *server_url,
                                            const char *key);
int drov_repo_manager_set_server_property(DrovRepoManager *mgr,
                                          const char *server_url,
                                          const char *key, const char *value);
gboolean drov_repo_manager_server_is_pro(DrovRepoManager *mgr,
                                         const char *server_url);
int drov_repo_manager_update_server_url(DrovRepoManager *mgr,
                                        const char *old_server_url,
                                        const char *new_server_url);

// The changes between two commits of a library (DiffEntry list); NULL with
// *error_str set on failure, NULL without it for a first commit.
GList *drov_repo_diff(DrovRepo *repo, const char *old_id, const char *new_id,
                      int fold_dir_diff, char **error_str);

// Worktree monitor calls of the manager (no monitor: nothing to do).
int drov_repo_manager_watch(DrovRepoManager *mgr, DrovRepo *repo);
int drov_repo_manager_unwatch(DrovRepoManager *mgr, DrovRepo *repo);

// The worktree index file of a library (g_free).
char *drov_repo_manager_index_path(DrovRepoManager *mgr, const char *repo_id);
// Where the journals of files updated in place are (g_free).
char *drov_repo_manager_patch_journal_dir(DrovRepoManager *mgr);
