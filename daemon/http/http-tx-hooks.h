#pragma once
// What the transfer tasks need from the repository manager and the sync
// manager. Those managers fill the table when they are plugged into the
// session; until then (and in tests) a NULL entry means "no such manager":
// the task goes on as the comment of each entry says.
#include <glib.h>

struct CdcStop;

struct HttpTxHooks {
    void *data;

    // Repository manager.
    // TRUE when the library is known (NULL: every library is).
    gboolean (*repo_exists)(void *data, const char *repo_id);
    // Library properties: "download-head" goes back to none when a download
    // ends well (NULL: not kept).
    void (*set_repo_property)(void *data, const char *repo_id, const char *key,
                              const char *value);
    // Records one file sync error of a library (NULL: only logged).
    void (*add_file_sync_error)(void *data, const char *repo_id,
                                const char *repo_name, const char *path,
                                int error_id);
    // Stores the blocks named in wanted (a set of hex ids) that the
    // worktree file at path still has, cut as the library's commits cut
    // it, and takes them out of wanted: drov_fs_manager_find_blocks,
    // asking stop between reads. -1 when the file cannot be read or the
    // reading was stopped; NULL: none are looked for.
    int (*restore_blocks)(void *data, const char *repo_id, const char *path,
                          GHashTable *wanted, const CdcStop *stop);

    // Sync manager.
    // Path sync status of a file or directory (status of the path-status
    // table: syncing or synced). NULL: not shown.
    void (*set_path_status)(void *data, const char *repo_id, const char *path,
                            int status, gboolean is_dir);
    // A block of a multipart upload was sent (NULL: not counted).
    void (*add_multipart_bytes)(void *data, const char *repo_id, guint32 bytes);
    // TRUE with the byte counts while the library's upload is a multipart
    // one (NULL: never).
    gboolean (*get_multipart_progress)(void *data, const char *repo_id, gint64 *total,
                                       gint64 *done);
};

// Path sync statuses the upload sets.
enum { TX_PATH_STATUS_SYNCING = 1, TX_PATH_STATUS_SYNCED = 4 };
