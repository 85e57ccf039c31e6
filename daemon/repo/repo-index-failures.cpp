/*
 * Keeps each library's set of paths that failed to index, created on the first failure and freed
 * with g_free'd keys, so adding a path twice leaves one entry.
 */
#include "repo-index-failures.h"

#include "common/utils/file-access.h"
#include "common/worktree/wt-path.h"
#include "repo-mgr.h"
#include "repo-sync-errors.h"
#include "sync-error.h"

void repo_index_failure_add(DrovRepo *repo, const char *path)
{
    if (!repo->index_failures)
        repo->index_failures = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    g_hash_table_add(repo->index_failures, g_strdup(path));
}

void repo_index_failure_clear(DrovRepoManager *mgr, DrovRepo *repo, const char *path)
{
    // A path with no recorded failure returns here, so an ordinary successful index never reaches
    // the error rows.
    if (!repo->index_failures || !g_hash_table_remove(repo->index_failures, path))
        return;
    del_file_sync_error(mgr, repo->id, path, SYNC_ERR_INDEXING);
}

gboolean repo_index_failures_waiting(DrovRepoManager *mgr, DrovRepo *repo)
{
    if (!repo->index_failures)
        return FALSE;
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, repo->index_failures);
    while (g_hash_table_iter_next(&it, &key, NULL)) {
        const char *path = (const char *)key;
        g_autofree char *full = wt_inside_path(repo->worktree, path, TRUE);
        if (full && drov_path_exists(full))
            continue;
        // The rows go first: path points at the table's own key, which the iterator's removal
        // frees.
        del_file_sync_error(mgr, repo->id, path, SYNC_ERR_INDEXING);
        g_hash_table_iter_remove(&it);
    }
    return g_hash_table_size(repo->index_failures) > 0;
}

void repo_index_failures_free(DrovRepo *repo)
{
    // Also resets the field to NULL, so a later failure starts a new table.
    g_clear_pointer(&repo->index_failures, g_hash_table_unref);
}
