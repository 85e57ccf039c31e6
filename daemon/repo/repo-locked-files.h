#pragma once
// Worktree files a checkout could neither replace nor delete because
// another program held them open, remembered until they are free.
#include <glib.h>

#include "repo-mgr.h"

#define LOCKED_OP_UPDATE "update"
#define LOCKED_OP_DELETE "delete"

struct LockedFile {
    char *operation;
    gint64 old_mtime;
    char file_id[41];  // the new version ("update"), else empty
};

// One library's rows, loaded for one commit, checkout or check.
struct LockedFileSet {
    DrovRepoManager *mgr;
    char repo_id[37];
    GHashTable *locked_files;  // path -> LockedFile
};

LockedFileSet *drov_repo_manager_load_locked_files(DrovRepoManager *mgr, const char *repo_id);
// An existing entry keeps its first old_mtime.
int locked_file_set_add(LockedFileSet *set, const char *path, const char *operation,
                        gint64 old_mtime, const char *file_id);
int locked_file_set_remove(LockedFileSet *set, const char *path, gboolean keep_in_memory);
LockedFile *locked_file_set_lookup(LockedFileSet *set, const char *path);
void locked_file_set_free(LockedFileSet *set);
