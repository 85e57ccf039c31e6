// One library record: creation, filling from a commit, its texts, head,
// name and worktree checks.
#include "repo-mgr.h"
#include "repo-index-failures.h"

#include <errno.h>
#include <string.h>

#include "common/store/branch.h"
#include "common/store/commit.h"
#include "common/utils/file-access.h"
#include "common/utils/text.h"
#include "repo-db.h"
#include "session.h"

// Manages one library record from creation to release: filling it from a commit, replacing its
// texts and head, and following its worktree folder. Replaced strings and heads are not freed at
// once but put on the record's retired lists, so a reader on another thread can go on using an old
// pointer until drov_repo_free. A record may have no manager yet; the text, head and name setters
// then skip locking and the database. Worktree state turns on worktree_invalid, whose changes
// start and stop the folder watch.
DrovRepo *drov_repo_new(const char *id, const char *name, const char *desc)
{
    DrovRepo *repo = g_new0(DrovRepo, 1);
    drov_bounded_copy(repo->id, id, sizeof(repo->id));
    repo->name = g_strdup(name);
    repo->desc = g_strdup(desc);
    // Starting as invalid lets the first drov_repo_manager_validate_worktree call do its work;
    // with FALSE it would return early and never start the watch.
    repo->worktree_invalid = TRUE;
    repo->auto_sync = 1;
    return repo;
}

// Retired strings and heads are released here too, so no other thread may still be using the
// record or a pointer read from it.
void drov_repo_free(DrovRepo *repo)
{
    if (!repo)
        return;
    // These are the current values only. drov_repo_set_text moves a replaced string out of its
    // field, so none is also on the retired list and freed twice.
    for (char *p : {repo->name, repo->desc, repo->pwd_hash_algo, repo->pwd_hash_params,
                    repo->relay_id, repo->worktree, repo->email, repo->username,
                    repo->token, repo->jwt_token, repo->server_url, repo->effective_host})
        g_free(p);
    if (repo->head)
        drov_branch_unref(repo->head);
    g_slist_free_full(repo->retired, g_free);
    repo_index_failures_free(repo);
    g_slist_free_full(repo->retired_heads, (GDestroyNotify)drov_branch_unref);
    memset(repo->enc_key, 0, sizeof(repo->enc_key));
    memset(repo->enc_iv, 0, sizeof(repo->enc_iv));
    g_free(repo);
}

// Replaces one string field of the record; NULL clears it. The new copy is complete before the
// pointer is published atomically, so a reader sees either the old string or the new one.
// text_lock guards the retired list and is not recursive: callers must not hold it.
void drov_repo_set_text(DrovRepo *repo, char **field, const char *value)
{
    char *copy = g_strdup(value);
    GMutex *lock = repo->manager ? &repo->manager->text_lock : NULL;
    if (lock)
        g_mutex_lock(lock);
    char *old = *field;
    g_atomic_pointer_set(field, copy);
    if (old)
        repo->retired = g_slist_prepend(repo->retired, old);
    if (lock)
        g_mutex_unlock(lock);
}

// Fields the commit does not supply keep their earlier values. The name is set directly, not
// through drov_repo_set_name, so the worktree folder is not renamed, and the head is left alone.
void drov_repo_from_commit(DrovRepo *repo, DrovCommit *commit)
{
    drov_repo_set_text(repo, &repo->name, commit->repo_name);
    drov_repo_set_text(repo, &repo->desc, commit->repo_desc);
    repo->encrypted = commit->encrypted;
    repo->last_modify = commit->ctime;
    drov_bounded_copy(repo->root_id, commit->root_id, sizeof(repo->root_id));
    if (repo->encrypted) {
        repo->enc_version = commit->enc_version;
        // The random key is taken from version 2 on and the salt from version 3 on; a version 2
        // commit therefore fills only the first.
        if (repo->enc_version >= 2 && commit->random_key)
            drov_bounded_copy(repo->random_key, commit->random_key, sizeof(repo->random_key));
        if (repo->enc_version >= 3 && commit->salt)
            drov_bounded_copy(repo->salt, commit->salt, sizeof(repo->salt));
        // A commit that names a hash algorithm supplies pwd_hash, and its magic is then ignored.
        if (commit->pwd_hash_algo) {
            drov_bounded_copy(repo->pwd_hash, commit->pwd_hash ? commit->pwd_hash : "",
                              sizeof(repo->pwd_hash));
            drov_repo_set_text(repo, &repo->pwd_hash_algo, commit->pwd_hash_algo);
            drov_repo_set_text(repo, &repo->pwd_hash_params, commit->pwd_hash_params);
        } else if (commit->magic) {
            drov_bounded_copy(repo->magic, commit->magic,
                              repo->enc_version == 1 ? 33 : sizeof(repo->magic));
        }
    }
    repo->no_local_history = commit->no_local_history;
    repo->version = commit->version;
}

// The database goes first, so a failed write returns -1 with the old head still in place. Only the
// branch name is stored, not its commit.
int drov_repo_set_head(DrovRepo *repo, DrovBranch *branch)
{
    if (repo->manager &&
        repo_db_exec(repo->manager, "REPLACE INTO RepoBranch VALUES (?, ?)",
                     {repo->id, branch->name}) < 0)
        return -1;
    // The record takes its own reference and the caller keeps its own. Passing the current head
    // again also balances: the retired entry holds the earlier reference and the field the new
    // one.
    drov_branch_ref(branch);
    DrovBranch *old = repo->head;
    repo->head = branch;
    // Readers on other threads may still hold the old pointer: its
    // reference is dropped with the record.
    if (old) {
        if (repo->manager)
            g_mutex_lock(&repo->manager->text_lock);
        repo->retired_heads = g_slist_prepend(repo->retired_heads, old);
        if (repo->manager)
            g_mutex_unlock(&repo->manager->text_lock);
    }
    return 0;
}

// An unchanged name returns early, avoiding a needless folder rename. The folder follows the name
// only when a worktree is set and the "sync-worktree-name" property is "true".
void drov_repo_set_name(DrovRepo *repo, const char *name)
{
    if (g_strcmp0(repo->name, name) == 0)
        return;
    drov_repo_set_text(repo, &repo->name, name);
    if (!repo->worktree || !repo->manager)
        return;
    g_autofree char *sync_name = drov_repo_manager_get_repo_property(
        repo->manager, repo->id, "sync-worktree-name");
    if (g_strcmp0(sync_name, "true") == 0)
        drov_repo_update_worktree_name(repo, name, TRUE);
}

void drov_repo_set_readonly(DrovRepo *repo)
{
    repo->is_readonly = TRUE;
    drov_repo_manager_store_repo_property(repo->manager, repo->id, "is-readonly", "true");
}

// Only reports, returning 0 or -1; it leaves worktree_invalid to the two functions below.
int drov_repo_check_worktree(DrovRepo *repo)
{
    if (!repo->worktree) {
        g_warning("Worktree for repo '%s'(%.8s) is not set.\n", repo->name, repo->id);
        return -1;
    }
    if (!drov_path_exists(repo->worktree)) {
        // Once the worktree is marked invalid, a folder that stays missing is no longer logged at
        // each check.
        if (!repo->worktree_invalid)
            g_warning("Failed to access worktree %s for repo '%s'(%.8s)\n", repo->worktree,
                      repo->name, repo->id);
        return -1;
    }
    struct stat st;
    if (drov_stat(repo->worktree, &st) < 0) {
        g_warning("Failed to stat worktree %s for repo '%s'(%.8s)\n", repo->worktree,
                  repo->name, repo->id);
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        g_warning("Worktree %s for repo '%s'(%.8s) is not a directory.\n", repo->worktree,
                  repo->name, repo->id);
        return -1;
    }
    return 0;
}

// Must agree with set_auto_sync and set_sync_interval in the property code, which start and stop
// the same watch by this rule.
static gboolean watched_by_monitor(DrovRepo *repo)
{
    return repo->auto_sync && repo->sync_interval == 0;
}

// The flag makes repeated calls harmless: only the change from valid to invalid drops the watch.
// If that fails, the worktree still counts as invalid.
void drov_repo_manager_invalidate_worktree(DrovRepoManager *mgr, DrovRepo *repo)
{
    if (repo->worktree_invalid)
        return;
    repo->worktree_invalid = TRUE;
    if (watched_by_monitor(repo) && drov_repo_manager_unwatch(mgr, repo) < 0)
        g_warning("failed to unwatch repo %s.\n", repo->id);
}

// The reverse step. It does not look at the disk itself, so the caller must know that the folder
// is usable.
void drov_repo_manager_validate_worktree(DrovRepoManager *mgr, DrovRepo *repo)
{
    if (!repo->worktree_invalid)
        return;
    repo->worktree_invalid = FALSE;
    if (watched_by_monitor(repo) && drov_repo_manager_watch(mgr, repo) < 0)
        g_warning("failed to watch repo %s.\n", repo->id);
}

// Renames the folder on disk, then brings the watch, record and property into line. With
// "/data/Docs" and the name "Work", the new path is "/data/Work". The worktree must be set. A
// failed rename changes nothing in the record.
void drov_repo_update_worktree_name(DrovRepo *repo, const char *new_name, gboolean rewatch)
{
    g_message("Update worktree folder name of repo %s to %s.\n", repo->id, new_name);
    g_autofree char *parent = g_path_get_dirname(repo->worktree);
    // g_path_get_dirname gives "." for a path without a directory part, such as "Docs", and such a
    // worktree is not renamed.
    if (strcmp(parent, ".") == 0)
        return;
    // The name comes from the server: it must stay one component of the
    // same parent.
    if (!new_name || !*new_name || strchr(new_name, '/') || strcmp(new_name, ".") == 0 ||
        strcmp(new_name, "..") == 0) {
        g_warning("Refusing worktree name %s.\n", new_name ? new_name : "(null)");
        return;
    }
    g_autofree char *new_path = g_build_filename(parent, new_name, NULL);
    if (drov_rename_noreplace(repo->worktree, new_path) < 0) {
        g_warning("Failed to rename worktree from %s to %s: %s.\n", repo->worktree, new_path,
                  g_strerror(errno));
        return;
    }
    if (!drov_path_exists(new_path))
        return;
    DrovRepoManager *mgr = repo->manager;
    gboolean rewatched = rewatch && mgr;
    // Done while the record still holds the old path. If it fails, rewatched is cleared so that no
    // second watch is added below.
    if (rewatched && drov_repo_manager_unwatch(mgr, repo) < 0) {
        g_warning("Failed to unwatch repo %s old worktree.\n", repo->id);
        rewatched = FALSE;
    }
    drov_repo_set_text(repo, &repo->worktree, new_path);
    if (mgr)
        drov_repo_manager_set_repo_property(mgr, repo->id, "worktree", new_path);
    repo->worktree_invalid = FALSE;
    if (rewatched && drov_repo_manager_watch(mgr, repo) < 0)
        g_warning("Failed to watch repo %s new worktree.\n", repo->id);
}

// Looks only at the bytes this version uses, the same 16 or 32 that
// drov_repo_manager_set_repo_passwd stores; the two lengths must stay equal. A record fresh from
// drov_repo_new counts as empty.
gboolean drov_repo_enc_key_is_empty(const DrovRepo *repo)
{
    int len = repo->enc_version == 1 ? 16 : 32;
    for (int i = 0; i < len; i++)
        if (repo->enc_key[i] != 0)
            return FALSE;
    return TRUE;
}
