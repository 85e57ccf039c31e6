#pragma once
// The daemon's one process-wide object: directories, identity, the
// configuration store and its copies, the main loop's event base and every
// manager. The managers it makes are handed it, or the managers they use,
// when they are made; code that is given no such handle (the RPC functions,
// the HTTP request helpers, timers, a few readers of configuration copies)
// still reaches it through the global pointer `drovik`.
#include <glib-object.h>
#include <sqlite3.h>

struct event_base;

// Managers built elsewhere; each is NULL until its part is plugged into
// session-managers.cpp.
struct DrovBlockManager;
struct DrovFSManager;
struct DrovCommitManager;
struct DrovBranchManager;
struct DrovRepoManager;
struct DrovCloneManager;
struct DrovSyncManager;
struct DrovWTMonitor;
struct HttpTxManager;
struct DrovFilelockManager;
struct DrovNotifManager;
struct DrovMqManager;
struct DrovJobManager;
struct DrovEventManager;

#define DROVIK_TYPE_SESSION (drovik_session_get_type())
#define DROVIK_SESSION(obj) \
    (G_TYPE_CHECK_INSTANCE_CAST((obj), DROVIK_TYPE_SESSION, DrovikSession))
GType drovik_session_get_type(void);

// Proxy settings; texts are owned by the session (or by a snapshot).
struct DrovikProxyConfig {
    char *type;  // "http", "socks" or NULL
    char *addr;
    int port;    // -1 when not set
    char *username;
    char *password;
};

struct DrovikSessionClass {
    GObjectClass parent_class;
};

struct DrovikSession {
    GObject parent_instance;

    struct event_base *ev_base;

    char *client_id;    // 40 lower-case hex digits
    char *client_name;  // replaced under config_lock; read with dup_client_name

    char *drov_dir;      // data directory
    char *tmp_file_dir;
    char *worktree_dir;  // default parent of worktrees
    char *config_dir;    // holds "logs"
    char *deleted_store;

    sqlite3 *config_db;  // used under config_lock
    GMutex config_lock;  // guards config_db and the text copies below
    int lock_fd;         // flock on the data directory against a second daemon

    char *rpc_pipe_path;
    int block_size;

    DrovBlockManager *block_mgr;
    DrovFSManager *fs_mgr;
    DrovCommitManager *commit_mgr;
    DrovBranchManager *branch_mgr;
    DrovRepoManager *repo_mgr;
    DrovCloneManager *clone_mgr;
    DrovSyncManager *sync_mgr;
    DrovWTMonitor *wt_monitor;
    DrovMqManager *mq_mgr;
    DrovEventManager *ev_mgr;
    DrovJobManager *job_mgr;
    HttpTxManager *http_tx_mgr;
    DrovFilelockManager *filelock_mgr;
    DrovNotifManager *notif_mgr;

    gint started;  // atomic: set once the start job has started every manager
    // Set by the stop when transfer jobs outlived it: nothing they reach
    // may be freed.
    gboolean workers_outlived_stop;

    // Configuration copies. Booleans and integers are single words written
    // atomically; texts are replaced under config_lock.
    gboolean sync_extra_temp_file;
    gboolean auto_lock_file;
    gboolean disable_verify_certificate;
    gboolean disable_block_hash;
    gboolean use_proxy;
    gboolean metadata_check_enabled;
    int delete_confirm_threshold;
    DrovikProxyConfig proxy;
};

extern DrovikSession *drovik;

DrovikSession *drovik_session_new(const char *drov_dir, const char *worktree_dir,
                                  const char *config_dir);
// -1 when a database the daemon cannot run without (repo.db) fails to open.
int drovik_session_prepare(DrovikSession *session);
int drovik_session_start(DrovikSession *session);
gboolean drovik_session_is_started(DrovikSession *session);

// Ends the main loop from any thread (signals, drovik_shutdown).
void drovik_session_request_stop(DrovikSession *session);
// After the loop has ended: stops the managers and closes the databases.
void drovik_session_close(DrovikSession *session);

// Copies the caller frees; safe against concurrent configuration writes.
char *drovik_session_dup_client_name(DrovikSession *session);
void drovik_session_get_proxy(DrovikSession *session, DrovikProxyConfig *out);
void drovik_proxy_config_clear(DrovikProxyConfig *proxy);
