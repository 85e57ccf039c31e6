#pragma once
// What the notification client needs from the repository manager, the sync
// manager and the file-lock cache; filled when those managers are plugged
// into the session. A NULL entry: that manager is not there, the event is
// only logged.
#include <glib.h>

struct NotifHooks {
    void *data;

    // Repository manager.
    gboolean (*repo_exists)(void *data, const char *repo_id);
    // The library's server has the "is_pro" property "true".
    gboolean (*server_is_pro)(void *data, const char *repo_id);
    // The account e-mail of the library (a new string) or NULL.
    char *(*repo_email)(void *data, const char *repo_id);
    // The library's notification token is stale: fetch a new one.
    void (*reset_jwt_token_time)(void *data, const char *repo_id);
    void (*set_folder_perm)(void *data, const char *repo_id, const char *path,
                            const char *permission, gboolean is_group);
    void (*remove_folder_perm)(void *data, const char *repo_id, const char *path,
                               const char *permission, gboolean is_group);

    // Sync manager.
    void (*note_server_head)(void *data, const char *repo_id, const char *commit_id);
    void (*poll_server_now)(void *data, const char *server_url);

    // File-lock cache.
    gboolean (*lock_exists)(void *data, const char *repo_id, const char *path);
    void (*set_lock)(void *data, const char *repo_id, const char *path, gboolean by_me);
    void (*remove_lock)(void *data, const char *repo_id, const char *path);
};
