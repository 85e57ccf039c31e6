// The changes between two commits of a library, for the client.
#include "repo-mgr.h"

#include "common/store/commit-mgr.h"
#include "common/worktree/diff.h"
#include "session.h"

// Lists what changed between two commits as diff results that pass to the caller. Without an old
// id, the new commit is compared with its parent, or goes through diff_merge when it has a second
// one. NULL is not a failure by itself: error_str is written only on failure, so the caller should
// set it to NULL beforehand and test it afterwards.
GList *drov_repo_diff(DrovRepo *repo, const char *old_id, const char *new_id,
                      int fold_dir_diff, char **error_str)
{
    DrovikSession *s = repo->manager->session;
    DrovCommit *new_commit =
        drov_commit_manager_get_commit(s->commit_mgr, repo->id, repo->version, new_id);
    if (!new_commit) {
        *error_str = g_strdup("Can't find new commit");
        return NULL;
    }
    GList *results = NULL;
    int ret = 0;
    if (!old_id || !*old_id) {
        // A library's first commit has nothing to be compared with; this returns NULL and leaves
        // error_str alone.
        if (!new_commit->parent_id) {
            drov_commit_unref(new_commit);
            return NULL;
        }
        if (new_commit->second_parent_id) {
            ret = diff_merge(s->commit_mgr, s->fs_mgr, new_commit, &results, fold_dir_diff);
        } else {
            DrovCommit *parent = drov_commit_manager_get_commit(s->commit_mgr, repo->id,
                                                                repo->version,
                                                                new_commit->parent_id);
            if (!parent) {
                *error_str = g_strdup("Can't find old commit");
                drov_commit_unref(new_commit);
                return NULL;
            }
            ret = diff_commits(s->fs_mgr, parent, new_commit, &results, fold_dir_diff);
            drov_commit_unref(parent);
        }
    } else {
        DrovCommit *old_commit =
            drov_commit_manager_get_commit(s->commit_mgr, repo->id, repo->version, old_id);
        if (!old_commit) {
            *error_str = g_strdup("Can't find old commit");
            drov_commit_unref(new_commit);
            return NULL;
        }
        ret = diff_commits(s->fs_mgr, old_commit, new_commit, &results, fold_dir_diff);
        drov_commit_unref(old_commit);
    }
    // Both diffs are finished here, so the reference can go before the result is judged.
    drov_commit_unref(new_commit);
    if (ret < 0) {
        // A diff that failed midway may have added entries already; they are dropped rather than
        // returned as a partial list.
        diff_results_free(results);
        *error_str = g_strdup("Failed to do diff");
        return NULL;
    }
    return results;
}
