// The last modifier of a path: from its directory entry (version 1+) or by
// walking back until the commit that introduced its content (version 0).
#include "common/worktree/last-modifier.h"
#include "common/worktree/conflict-name.h"
#include "common/store/commit-mgr.h"
#include "common/store/fs-mgr.h"

#include <string.h>

namespace {

// Finds who last changed a path and when, and can build a conflict-copy name from the answer.
// lookup_last_modifier branches on the version: lookup_v1 reads the path's entry in its parent
// directory, while lookup_v0 steps back through the commits, asking commit_changed_file whether
// the content differs from the parents and, if not, which parent to follow. CommitRef drops its
// commit reference at the end of the scope, so strings needed longer are copied. A lookup can
// succeed and still yield no modifier.
struct CommitRef {
    DrovCommit *c = NULL;
    ~CommitRef() { if (c) drov_commit_unref(c); }
};

// The file id at path in commit, NULL (no error) when there is none.
char *file_id_at(DrovFSManager *fs_mgr, DrovCommit *commit, const char *path,
                 GError **error)
{
    // Held locally so that the code can be tested even if the caller passes a NULL error.
    GError *err = NULL;
    char *id = drov_fs_manager_path_to_file_id(fs_mgr, commit->repo_id,
                                               commit->version, commit->root_id,
                                               path, &err);
    // These two codes count as no file at path. Other errors go to the caller, who must check
    // error before taking a NULL id for absence.
    if (err && err->code != 515 && err->code != 516)
        g_propagate_error(error, err);
    else
        g_clear_error(&err);
    return id;
}

int lookup_v1(DrovFSManager *fs_mgr, DrovCommit *commit, const char *path,
              char **modifier, gint64 *mtime)
{
    g_autofree char *parent = g_path_get_dirname(path);
    g_autofree char *base = g_path_get_basename(path);
    GError *error = NULL;
    // For "a.txt" g_path_get_dirname gives ".", which becomes "/"; for "docs/a.txt" it gives
    // "docs".
    DrovFsDir *dir = drov_fs_manager_load_dir_at_path(
        fs_mgr, commit->repo_id, commit->version, commit->root_id,
        strcmp(parent, ".") == 0 ? "/" : parent, &error);
    if (!dir) {
        g_warning("dir %s doesn't exist in repo %s.\n", parent, commit->repo_id);
        g_clear_error(&error);
        return -1;
    }
    for (GList *l = dir->entries; l; l = l->next) {
        DrovFsDirent *d = (DrovFsDirent *)l->data;
        if (strcmp(d->name, base) == 0) {
            *modifier = g_strdup(d->modifier);
            *mtime = d->mtime;
            break;
        }
    }
    drov_fs_dir_free(dir);
    // Without a matching name the outputs keep the caller's defaults and the result is still 0.
    return 0;
}

int lookup_v0(DrovCommitManager *commit_mgr, DrovFSManager *fs_mgr,
              const char *repo_id, const char *commit_id, const char *path,
              char **modifier, gint64 *mtime)
{
    g_autofree char *cur_id = g_strdup(commit_id);
    for (;;) {
        CommitRef cur{drov_commit_manager_get_commit(commit_mgr, repo_id, 0, cur_id)};
        if (!cur.c)
            return -1;
        // A commit without a parent ends the walk: success, but no modifier is set.
        if (!cur.c->parent_id)
            return 0;
        GError *error = NULL;
        g_autofree char *file_id = file_id_at(fs_mgr, cur.c, path, &error);
        if (!file_id) {
            g_clear_error(&error);
            return -1;
        }
        char *from = NULL;
        gboolean changed = commit_changed_file(commit_mgr, fs_mgr, cur.c, path,
                                               file_id, &from, &error);
        if (error) {
            g_clear_error(&error);
            return -1;
        }
        if (changed) {
            *modifier = g_strdup(cur.c->creator_name);
            *mtime = cur.c->ctime;
            return 0;
        }
        // from was set because neither a change nor an error was reported, and cur_id takes over
        // the string. If C3 and its parent C2 hold the same file id, the walk moves to C2 and
        // compares that with its own parent.
        g_free(cur_id);
        cur_id = from;
    }
}

// Two missing ids do not match, so a path absent from a parent never counts as unchanged.
gboolean same_id(const char *a, const char *b)
{
    return a && b && strcmp(a, b) == 0;
}

}  // namespace

// TRUE means that the content at path differs from what each parent holds. FALSE means either an
// error or that *from_commit is a new string naming the parent to follow, so the caller checks
// error first. commit needs a parent_id, and *error must be NULL on entry.
gboolean commit_changed_file(DrovCommitManager *commit_mgr,
                             DrovFSManager *fs_mgr, DrovCommit *commit,
                             const char *path, const char *file_id,
                             char **from_commit, GError **error)
{
    CommitRef p1{drov_commit_manager_get_commit(commit_mgr, commit->repo_id,
                                                commit->version, commit->parent_id)};
    if (!p1.c) {
        g_set_error(error, g_quark_from_static_string("drovik"), 500,
                    "Failed to find commit %s.\n", commit->parent_id);
        return FALSE;
    }
    if (strcmp(p1.c->root_id, "0000000000000000000000000000000000000000") == 0)
        return TRUE;
    g_autofree char *h = file_id_at(fs_mgr, p1.c, path, error);
    if (error && *error)
        return FALSE;
    if (!commit->second_parent_id) {
        // The comparison is by path, so a file renamed in this commit has no id in the parent and
        // counts as changed.
        if (!same_id(h, file_id))
            return TRUE;
        *from_commit = g_strdup(p1.c->commit_id);
        return FALSE;
    }
    CommitRef p2{drov_commit_manager_get_commit(commit_mgr, commit->repo_id,
                                                commit->version, commit->second_parent_id)};
    if (!p2.c) {
        g_set_error(error, g_quark_from_static_string("drovik"), 500,
                    "Failed to find commit %s.\n", commit->second_parent_id);
        return FALSE;
    }
    g_autofree char *l = file_id_at(fs_mgr, p2.c, path, error);
    if (error && *error)
        return FALSE;
    // The first parent is preferred if both hold the content. With id X in the first parent and Y
    // in the second, a file_id of Y leads to the second, while a new id Z makes the merge itself
    // the change.
    if (same_id(h, file_id)) {
        *from_commit = g_strdup(p1.c->commit_id);
        return FALSE;
    }
    if (same_id(l, file_id)) {
        *from_commit = g_strdup(p2.c->commit_id);
        return FALSE;
    }
    return TRUE;
}

// The outputs are reset first, so *modifier is NULL after a failure. On success it is a copy for
// the caller to free.
int lookup_last_modifier(DrovCommitManager *commit_mgr, DrovFSManager *fs_mgr,
                         const char *repo_id, int version,
                         const char *commit_id, const char *path,
                         char **modifier, gint64 *mtime)
{
    *modifier = NULL;
    *mtime = 0;
    if (version == 0)
        return lookup_v0(commit_mgr, fs_mgr, repo_id, commit_id, path, modifier, mtime);
    CommitRef commit{drov_commit_manager_get_commit(commit_mgr, repo_id, version, commit_id)};
    if (!commit.c) {
        g_warning("Failed to get commit %s.\n", commit_id);
        return -1;
    }
    return lookup_v1(fs_mgr, commit.c, path, modifier, mtime);
}

// The history is searched by path_in_repo, but the name is built from full_path.
char *conflict_copy_name_from_history(DrovCommitManager *commit_mgr,
                                      DrovFSManager *fs_mgr,
                                      const char *repo_id, int version,
                                      const char *commit_id,
                                      const char *path_in_repo,
                                      const char *full_path)
{
    if (!commit_id || !path_in_repo)
        return NULL;
    char *modifier = NULL;
    gint64 mtime = 0;
    if (lookup_last_modifier(commit_mgr, fs_mgr, repo_id, version, commit_id,
                             path_in_repo, &modifier, &mtime) < 0)
        return NULL;
    // modifier can be NULL and mtime 0 here, since the lookup may succeed without finding either.
    char *name = conflict_copy_name(full_path, modifier, mtime);
    g_free(modifier);
    return name;
}
