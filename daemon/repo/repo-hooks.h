#pragma once
// What the repository manager needs from the managers that are built beside
// it (sync manager, path sync status, file-lock cache, notification client,
// clone manager) and from the sync protocol's requests. Each owner fills its
// entries when it is plugged into the session; a NULL entry means "that
// manager is not there" and the comment says what happens then.
#include <glib.h>
#include <stddef.h>

// Path sync states published while scanning and checking out.
enum {
    REPO_PATH_NONE = 0,
    REPO_PATH_SYNCING,
    REPO_PATH_ERROR,
    REPO_PATH_IGNORED,
    REPO_PATH_SYNCED,
    REPO_PATH_PAUSED,
    REPO_PATH_READONLY,
    REPO_PATH_LOCKED,
    REPO_PATH_LOCKED_BY_ME,
};

// Lock states of the server file-lock cache.
enum {
    REPO_LOCK_NONE = 0,
    REPO_LOCK_BY_OTHER = 1,
    REPO_LOCK_BY_ME = 2,
    REPO_LOCK_BY_ME_AUTO = 3,
};

struct DrovRepoHooks {
    void *data;

    // Sync manager. The error of the library's current sync task (NULL:
    // only the file sync error row and its notification).
    void (*set_task_error)(void *data, const char *repo_id, int error);
    // Cancels the library's sync task (NULL: none runs).
    void (*cancel_sync_task)(void *data, const char *repo_id);
    // TRUE while a sync of the library runs, so a removal must wait for
    // its end (NULL: never).
    gboolean (*repo_is_syncing)(void *data, const char *repo_id);
    // A commit stopped at the partial-commit size: marks the library's
    // upload as multi-part with total_bytes when it is not yet (NULL: none).
    void (*start_multipart)(void *data, const char *repo_id, gint64 total_bytes);
    // The remaining files of a multi-part commit are all added (NULL: none).
    void (*last_multipart)(void *data, const char *repo_id);

    // Path sync status (NULL: not published).
    void (*set_path_status)(void *data, const char *repo_id, const char *path,
                            int status, gboolean is_dir);
    void (*drop_path_status)(void *data, const char *repo_id, const char *path);
    void (*drop_repo_path_status)(void *data, const char *repo_id);

    // Server file-lock cache (NULL: nothing is locked).
    int (*lock_state)(void *data, const char *repo_id, const char *path);
    void (*set_auto_lock)(void *data, const char *repo_id, const char *path);
    void (*remove_lock)(void *data, const char *repo_id, const char *path);
    void (*remove_repo_locks)(void *data, const char *repo_id);

    // Notification client (NULL: no subscription to end). Called once the
    // library has left the manager's table, so the server comes with it.
    void (*unsubscribe)(void *data, const char *repo_id, const char *server_url);

    // Clone manager: cancels the clone tasks of an account (NULL: none).
    void (*cancel_account_clones)(void *data, const char *server_url,
                                  const char *email);
};

// Receives the bytes of a block as they arrive; 0 to go on, -1 to stop.
typedef int (*RepoRecvFunc)(const char *buf, size_t len, void *data);

// Where a library's server is reached.
struct RepoServer {
    const char *host;
    const char *token;
    gboolean use_fileserver_port;
};

// The sync protocol's requests the manager makes (block fetches of a
// checkout, block sizes for resuming, office-file locks). NULL entries fail
// the request.
struct RepoServerOps {
    void *data;
    // Streams the block's bytes as stored on the server; 0, or -1 with
    // *error set to a sync error id.
    int (*get_block)(void *data, const RepoServer *server, const char *repo_id,
                     const char *block_id, RepoRecvFunc recv, void *recv_data,
                     int *error);
    // The sizes of a file's blocks (*sizes g_free'd by the caller); 0 or -1.
    int (*get_block_map)(void *data, const RepoServer *server,
                         const char *repo_id, const char *file_id,
                         gint64 **sizes, int *n_blocks);
    int (*lock_file)(void *data, const RepoServer *server, const char *repo_id,
                     const char *path);
    int (*unlock_file)(void *data, const RepoServer *server,
                       const char *repo_id, const char *path);
    // Received bytes count towards the download limit; the call sleeps
    // while the limit is exceeded (NULL: no limit).
    void (*throttle_download)(void *data, size_t bytes);
    // As get_block, for the checkout's block fetch, which hashes the bytes
    // itself as it writes them: the source need not hash them as well
    // (NULL: get_block serves). max_len: the most bytes the block may have
    // (-1: unknown), so that a small block costs no large receive buffer;
    // the receiver still refuses a longer reply itself.
    int (*stream_block)(void *data, const RepoServer *server, const char *repo_id,
                        const char *block_id, gint64 max_len, RepoRecvFunc recv,
                        void *recv_data, int *error);
};
