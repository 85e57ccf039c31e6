#pragma once
// Who last changed a path, and the conflict name built from it.
#include <glib.h>

struct DrovFSManager;
struct DrovCommitManager;
struct DrovCommit;

int lookup_last_modifier(DrovCommitManager *commit_mgr, DrovFSManager *fs_mgr,
                         const char *repo_id, int version,
                         const char *commit_id, const char *path,
                         char **modifier, gint64 *mtime);
char *conflict_copy_name_from_history(DrovCommitManager *commit_mgr,
                                      DrovFSManager *fs_mgr,
                                      const char *repo_id, int version,
                                      const char *commit_id,
                                      const char *path_in_repo,
                                      const char *full_path);
// TRUE when commit introduced this version of the file; FALSE with the
// commit it was inherited from in *from_commit, or with *error set.
gboolean commit_changed_file(DrovCommitManager *commit_mgr,
                             DrovFSManager *fs_mgr, DrovCommit *commit,
                             const char *path, const char *file_id,
                             char **from_commit, GError **error);
