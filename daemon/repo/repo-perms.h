#pragma once
// Folder permissions the server sets on sub-folders of a library, for the
// user and for groups; only "rw" allows committing a local change there.
#include <glib.h>

#include "repo-mgr.h"

enum { FOLDER_PERM_TYPE_USER = 0, FOLDER_PERM_TYPE_GROUP = 1 };

struct FolderPerm {
    char *path;  // "/" and the path in the library; "/" is the root
    char *permission;
};

FolderPerm *folder_perm_new(const char *path, const char *permission);
void folder_perm_free(FolderPerm *perm);
void folder_perm_list_free(GList *perms);

// Sorted by path, longest prefixes first; NULL on failure or when empty.
GList *load_folder_perms_for_repo(DrovRepoManager *mgr, const char *repo_id, int type);
// Both kinds of a library into the caches, and out of them.
void folder_perms_load_repo(DrovRepoManager *mgr, const char *repo_id);
void folder_perms_drop_repo(DrovRepoManager *mgr, const char *repo_id);

int drov_repo_manager_update_folder_perm(DrovRepoManager *mgr, const char *repo_id, int type,
                                         FolderPerm *perm);
// An empty path deletes every permission of the kind.
int drov_repo_manager_delete_folder_perm(DrovRepoManager *mgr, const char *repo_id, int type,
                                         FolderPerm *perm);
int drov_repo_manager_update_folder_perms(DrovRepoManager *mgr, const char *repo_id, int type,
                                          GList *perms);
int drov_repo_manager_update_folder_perm_timestamp(DrovRepoManager *mgr, const char *repo_id,
                                                   gint64 timestamp);
gint64 drov_repo_manager_get_folder_perm_timestamp(DrovRepoManager *mgr, const char *repo_id);

// path is relative to the library root, without a leading "/".
gboolean is_path_writable(DrovRepoManager *mgr, const char *repo_id, gboolean is_readonly,
                          const char *path);
gboolean drov_repo_manager_is_path_writable(DrovRepoManager *mgr, const char *repo_id,
                                            const char *path);
