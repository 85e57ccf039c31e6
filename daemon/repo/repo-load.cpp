// Opening repo.db at start and loading the libraries it lists.
#include "repo-mgr.h"

#include <sys/stat.h>

#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "repo-db.h"
#include "repo-patch-journal.h"
#include "repo-perms.h"
#include "session-config.h"
#include "session.h"

namespace {

// Row callback shared by the DeletedRepo and Repo queries. The id is copied because SQLite's
// column text does not outlive the current row. Prepending puts the ids in reverse row order, and
// a NULL id is skipped.
gboolean collect_ids(sqlite3_stmt *stmt, void *data)
{
    const char *id = (const char *)sqlite3_column_text(stmt, 0);
    if (id)
        *(GList **)data = g_list_prepend(*(GList **)data, g_strdup(id));
    return TRUE;
}

// The head of a library from its RepoBranch row, or "master" without one.
// FALSE when the row could not be read; *corrupted when the branch or its
// commit is missing.
gboolean load_head(DrovRepoManager *mgr, DrovRepo *repo, gboolean *corrupted)
{
    DrovikSession *s = mgr->session;
    g_autofree char *branch_name = NULL;
    // Three outcomes are kept apart: negative is a failed read, 0 means no row and so the "master"
    // fallback, and anything else means the name is read below. Only the first returns FALSE; a
    // missing branch or commit returns TRUE with *corrupted set.
    int has_row = repo_db_row_exists(mgr, "SELECT branch_name FROM RepoBranch WHERE repo_id=?",
                                     {repo->id});
    if (has_row < 0) {
        g_warning("Error read branch for repo %s.\n", repo->id);
        return FALSE;
    }
    if (has_row)
        branch_name = repo_db_get_string(
            mgr, "SELECT branch_name FROM RepoBranch WHERE repo_id=?", {repo->id});
    DrovBranch *branch = drov_branch_manager_get_branch(s->branch_mgr, repo->id,
                                                        branch_name ? branch_name : "master");
    if (!branch) {
        if (has_row)
            g_warning("Broken branch name for repo %s\n", repo->id);
        else
            g_warning("[repo-mgr] Failed to get branch master\n");
        *corrupted = TRUE;
        return TRUE;
    }
    DrovCommit *commit =
        drov_commit_manager_get_commit_compatible(s->commit_mgr, repo->id, branch->commit_id);
    if (!commit) {
        if (has_row)
            g_warning("Commit %s is missing\n", branch->commit_id);
        else
            g_warning("[repo-mgr] Can not find commit %s\n", branch->commit_id);
        *corrupted = TRUE;
    } else {
        repo->manager = mgr;
        // Only a library with a RepoBranch row gets a head. With the "master" fallback repo->head
        // is not set here, and load_repo checks the worktree only when there is a head. The extra
        // reference belongs to repo->head; the local one is dropped at the end.
        if (has_row) {
            drov_branch_ref(branch);
            repo->head = branch;
        }
        drov_repo_from_commit(repo, commit);
        drov_commit_unref(commit);
    }
    drov_branch_unref(branch);
    return TRUE;
}

// The strings read here, apart from auto_sync, are handed to the record without another copy, so
// they must not be freed here. Only the exact text "false" turns auto_sync off; a missing property
// leaves the value the record was created with.
void read_properties(DrovRepoManager *mgr, DrovRepo *repo)
{
    g_autofree char *auto_sync = drov_repo_manager_get_repo_property(mgr, repo->id, "auto-sync");
    if (g_strcmp0(auto_sync, "false") == 0)
        repo->auto_sync = 0;
    char *worktree = drov_repo_manager_get_repo_property(mgr, repo->id, "worktree");
    if (worktree) {
        repo->worktree = worktree;
        repo->worktree_invalid = FALSE;
    }
    repo->email = drov_repo_manager_get_repo_property(mgr, repo->id, "email");
    repo->username = drov_repo_manager_get_repo_property(mgr, repo->id, "username");
    repo->token = drov_repo_manager_get_repo_property(mgr, repo->id, "token");
    repo->server_url = drov_repo_manager_get_repo_property(mgr, repo->id, "server-url");
}

// Removes a library whose worktree is gone, as deleting it does.
void remove_invalid(DrovRepoManager *mgr, DrovRepo *repo)
{
    g_warning("Worktree for repo \"%s\" is invalid, delete it.\n", repo->name);
    // Follows the steps of drov_repo_manager_del_repo, but the record is not in repo_hash yet, so
    // no other thread can have looked it up there. That is why it can be freed at the end instead
    // of being put on mgr->removed. The free comes last because the hooks still read its id and
    // server_url.
    drov_repo_manager_remove_repo_ondisk(mgr, repo->id, repo->version > 0);
    if (mgr->hooks.drop_repo_path_status)
        mgr->hooks.drop_repo_path_status(mgr->hooks.data, repo->id);
    folder_perms_drop_repo(mgr, repo->id);
    drov_repo_manager_move_repo_store(mgr, "commits", repo->id);
    drov_repo_manager_move_repo_store(mgr, "fs", repo->id);
    if (mgr->hooks.unsubscribe)
        mgr->hooks.unsubscribe(mgr->hooks.data, repo->id, repo->server_url);
    drov_repo_free(repo);
}

// Decides whether the worktree folder follows the library's name. With the name "Docs" and the
// folder /home/u/Docs, the first start stores "true". If the name is "Papers" at a later start
// while the folder is still Docs, the property says to follow and drov_repo_update_worktree_name
// is called. A folder that differs from the name without the property is left as it is.
void follow_worktree_name(DrovRepoManager *mgr, DrovRepo *repo)
{
    if (!repo->worktree || !repo->name)
        return;
    g_autofree char *base = g_path_get_basename(repo->worktree);
    g_autofree char *sync_name =
        drov_repo_manager_get_repo_property(mgr, repo->id, "sync-worktree-name");
    gboolean follows = g_strcmp0(sync_name, "true") == 0;
    if (!follows && g_strcmp0(base, repo->name) == 0)
        drov_repo_manager_store_repo_property(mgr, repo->id, "sync-worktree-name", "true");
    else if (follows && g_strcmp0(base, repo->name) != 0)
        drov_repo_update_worktree_name(repo, repo->name, FALSE);
}

void load_repo(DrovRepoManager *mgr, const char *repo_id)
{
    DrovRepo *repo = drov_repo_new(repo_id, NULL, NULL);
    repo->manager = mgr;
    gboolean corrupted = FALSE;
    // load_head runs first because the later steps use what it fills in: the encrypted flag, the
    // head and the name.
    if (!load_head(mgr, repo, &corrupted) || corrupted) {
        // Its rows stay: a later start with the branch back loads it again.
        drov_repo_free(repo);
        return;
    }
    if (repo->encrypted)
        drov_repo_manager_load_repo_keys(mgr, repo);
    read_properties(mgr, repo);
    // Needs read_properties to have run, since that is what sets the worktree path. An invalid
    // worktree either removes the library or, when the session setting allows it, keeps it
    // flagged; drov_repo_manager_start does not watch a flagged one.
    if (repo->head && drov_repo_check_worktree(repo) < 0) {
        if (!drovik_session_config_get_allow_invalid_worktree(mgr->session)) {
            remove_invalid(mgr, repo);
            return;
        }
        g_warning("Worktree for repo \"%s\" is invalid, but still keep it.\n", repo->name);
        repo->worktree_invalid = TRUE;
    }
    g_autofree char *readonly = drov_repo_manager_get_repo_property(mgr, repo_id, "is-readonly");
    repo->is_readonly = g_strcmp0(readonly, "true") == 0;
    g_autofree char *interval =
        drov_repo_manager_get_repo_property(mgr, repo_id, "sync-interval");
    // Text that is not a number parses as 0 and, like a negative value, leaves the interval
    // unchanged. Large values are clamped to fit an int: "3000000000" becomes 2147483647.
    gint64 seconds = interval ? g_ascii_strtoll(interval, NULL, 10) : 0;
    if (seconds > 0)
        repo->sync_interval = (int)MIN(seconds, G_MAXINT);
    follow_worktree_name(mgr, repo);
    g_autofree char *empty_key =
        drov_repo_manager_get_repo_property(mgr, repo_id, "empty-enc-key");
    repo->empty_enc_key = g_strcmp0(empty_key, "true") == 0;
    // The record enters the cache only when it is completely set up, so the early returns above
    // leave nothing behind in it.
    g_hash_table_insert(mgr->repo_hash, g_strdup(repo->id), repo);
}

void remove_deleted_repos(DrovRepoManager *mgr, gboolean *ok)
{
    GList *ids = NULL;
    *ok = repo_db_foreach(mgr, "SELECT repo_id FROM DeletedRepo", collect_ids, &ids, {}) >= 0;
    if (!*ok)
        g_warning("Error removing deleted repos.\n");
    // The ids are collected before any removal because removing a library deletes its DeletedRepo
    // row, the very table the query steps through. TRUE also records each id in GarbageRepos.
    for (GList *l = ids; l; l = l->next)
        drov_repo_manager_remove_repo_ondisk(mgr, (const char *)l->data, TRUE);
    g_list_free_full(ids, g_free);
}

}  // namespace

// Brings the manager from an empty cache to loaded libraries. The order matters: open the
// database, recover the journals, finish pending deletions, load the libraries, then their folder
// permissions.
int drov_repo_manager_init(DrovRepoManager *mgr)
{
    if (!drov_file_test(mgr->index_dir, G_FILE_TEST_IS_DIR) &&
        drov_mkdir_with_parents(mgr->index_dir) < 0) {
        g_warning("Index dir %s does not exist and is unable to create\n", mgr->index_dir);
        return -1;
    }
    g_autofree char *db_path = g_build_filename(mgr->session->drov_dir, "repo.db", NULL);
    if (repo_db_open(mgr, db_path) < 0) {
        g_warning("Failed to open repo db %s.\n", db_path);
        return -1;
    }
    // It holds the libraries' tokens and file keys: the user's alone.
    drov_chmod(db_path, 0600);
    // Before anything reads a worktree: a file left half updated would look
    // like the user's edit.
    g_autofree char *journals = drov_repo_manager_patch_journal_dir(mgr);
    repo_patch_journal_recover(journals);

    gboolean ok;
    remove_deleted_repos(mgr, &ok);
    // Without the list of pending deletions, loading could bring back a library that was marked
    // deleted, since its Repo row is still there. The start goes on with none loaded.
    if (!ok)
        return 0;
    GList *ids = NULL;
    if (repo_db_foreach(mgr, "SELECT repo_id FROM Repo;", collect_ids, &ids, {}) < 0)
        g_warning("Error read repo db.\n");
    for (GList *l = ids; l; l = l->next) {
        const char *id = (const char *)l->data;
        if (is_uuid_valid(id))
            load_repo(mgr, id);
        else
            g_warning("Skipping a library row with a bad id.\n");
    }
    g_list_free_full(ids, g_free);
    GList *repos = drov_repo_manager_get_repo_list(mgr, -1, -1);
    // Runs over the cache and not over the Repo rows, so libraries that were skipped or removed
    // while loading get no permissions. Only the list is freed afterwards; the records stay with
    // the cache.
    for (GList *l = repos; l; l = l->next)
        folder_perms_load_repo(mgr, ((DrovRepo *)l->data)->id);
    g_list_free(repos);
    return 0;
}
