#pragma once
// The client of the server's sync protocol: the download and upload tasks of
// the libraries (at most one per library), the connection pools they share,
// and the per-second rate timer.
#include <glib.h>

#include "http-limits.h"
#include "http-tx-hooks.h"
#include "tx-throttle.h"

struct DrovikSession;
struct DrovTimer;
struct DrovBlockManager;
struct DrovFSManager;
struct DrovCommitManager;
struct DrovBranchManager;

enum { TX_TASK_DOWNLOAD = 0, TX_TASK_UPLOAD = 1 };

enum {
    TX_STATE_NORMAL = 0,
    TX_STATE_CANCELED = 1,
    TX_STATE_FINISHED = 2,
    TX_STATE_ERROR = 3,
};

enum {
    TX_RT_INIT = 0,
    TX_RT_CHECK = 1,
    TX_RT_COMMIT = 2,
    TX_RT_FS = 3,
    TX_RT_DATA = 4,
    TX_RT_UPDATE_BRANCH = 5,
    TX_RT_FINISHED = 6,
};

struct HttpTxManager;
struct HttpObjectsFlush;
struct HttpArrivals;

struct HttpTxTask {
    HttpTxManager *manager;
    int ref_count;  // atomic: the table and the running job each hold one

    char repo_id[37];
    int repo_version;
    char *repo_name;
    char *token;
    int protocol_version;
    int type;
    char *host;
    gboolean is_clone;
    char *email;
    char *username;
    gboolean use_fileserver_port;
    char head[41];
    char *passwd;
    char *worktree;

    // Read by any thread; written under the manager's tasks_lock.
    int state;
    int runtime_state;
    int error;          // atomic; 29 is none
    int abort_workers;  // atomic
    // atomic: block sends not yet begun are dropped, those running go on to
    // their end (an early upload ending: see http-upload-early.h)
    int drain_blocks;
    gboolean end_reported;  // main loop only
    // An upload the server refused because its head moved meanwhile (the
    // upload was not based on it): written by the job before it ends.
    gboolean head_moved;
    // An upload whose commit names blocks the server lost and no file here
    // has any more (changed since the commit): the same.
    gboolean blocks_lost;

    int fs_objects_total;  // atomic counters, read by RPC threads
    int fs_objects_done;
    int blocks_total;
    int blocks_done;
    gint64 download_bytes_total;
    gint64 download_bytes_done;
    gint64 tx_bytes;  // atomic: bytes moved in the current second
    int rate;         // bytes moved in the last whole second
    // Download job thread: the flush of the received objects while the
    // starter's local step runs (http-download.cpp).
    HttpObjectsFlush *objects_flush;
    void (*local_step)(HttpTxTask *task, void *data);  // download: the starter's
    void *local_step_data;
    // Download: the step runs while the objects arrive (see
    // HttpTxDownloadArgs), and the objects it may wait for meanwhile
    // (NULL: every object is stored before the step).
    gboolean step_beside_objects;
    HttpArrivals *object_arrivals;
};

struct HttpTxManager {
    DrovikSession *session;  // its configuration copies, identity and data folder
    // The stores a transfer reads and writes, taken from the session (which
    // makes them first and frees them after this manager).
    DrovBlockManager *block_mgr;
    DrovFSManager *fs_mgr;
    DrovCommitManager *commit_mgr;
    DrovBranchManager *branch_mgr;
    GMutex tasks_lock;          // the two tables and every task's state
    GHashTable *download_tasks;  // repo id -> HttpTxTask (a reference)
    GHashTable *upload_tasks;
    GHashTable *connection_pools;  // host -> ConnectionPool
    GMutex pools_lock;
    DrovTimer *rate_timer;
    char *ca_bundle_path;
    GMutex ca_bundle_lock;
    GRegex *locked_file_regex;
    GRegex *folder_perm_regex;
    GRegex *too_many_files_regex;
    HttpTxHooks hooks;
    TxThrottle upload_throttle;    // the daemon's upload limit and rate
    TxThrottle download_throttle;  // the same for downloads
    int busy_jobs;  // atomic: transfer and query work running or queued
    int stopping;   // atomic: set by http_tx_manager_stop
};

HttpTxManager *http_tx_manager_new(DrovikSession *session);
// Ends no task: the caller stops the job manager first.
void http_tx_manager_free(HttpTxManager *mgr);
int http_tx_manager_start(HttpTxManager *mgr);
// Before the daemon exits: cancels every task, ends the requests in
// progress and waits (a bounded time) for the work of tasks and queries to
// end. 0 once all have ended, -1 when some still run after the grace
// period (the managers they reach must then stay).
int http_tx_manager_stop(HttpTxManager *mgr);
// The limits of a query that is no task's: base with the manager's stop.
HttpLimits http_tx_manager_limits(HttpTxManager *mgr, HttpLimits base);
void http_tx_manager_set_hooks(HttpTxManager *mgr, const HttpTxHooks *hooks);

// A new reference (drop it with http_tx_task_unref), upload first; NULL
// when the library has no task.
HttpTxTask *http_tx_manager_find_task(HttpTxManager *mgr, const char *repo_id);
// Lists of new references.
GList *http_tx_manager_list_downloads(HttpTxManager *mgr);
GList *http_tx_manager_list_uploads(HttpTxManager *mgr);
void http_tx_task_list_free(GList *tasks);

void http_tx_manager_cancel_task(HttpTxManager *mgr, const char *repo_id, int type);

void http_tx_task_ref(HttpTxTask *task);
void http_tx_task_unref(HttpTxTask *task);
int http_tx_task_get_rate(HttpTxTask *task);
int http_tx_task_get_state(HttpTxTask *task);
int http_tx_task_get_runtime_state(HttpTxTask *task);
const char *http_tx_task_state_name(int state);
const char *http_tx_task_rt_state_name(int rt_state);

// Job side: moves the runtime state forward and keeps the state (a cancel
// made meanwhile stays).
void http_tx_task_set_runtime_state(HttpTxTask *task, int rt_state);
gboolean http_tx_task_is_canceled(HttpTxTask *task);
// Steps run one after another and stop at the first failure, so the error
// a step sets is the task's; workers running side by side use the second
// form, which keeps an error already set.
void http_tx_task_set_error(HttpTxTask *task, int error);
void http_tx_task_set_error_if_none(HttpTxTask *task, int error);
int http_tx_task_get_error(HttpTxTask *task);

// Shared by the download and upload start functions: replaces every task of
// the library by the new one and runs work(task) as a job whose end
// handler reports the end. -1 when the job cannot be scheduled.
int http_tx_manager_run_task(HttpTxManager *mgr, HttpTxTask *task,
                             void (*work)(HttpTxTask *task));
// A new task in ("normal", "init") with error 29 and one reference.
HttpTxTask *http_tx_task_new(HttpTxManager *mgr, int type, const char *repo_id,
                             int repo_version, const char *host, const char *token);
