// The repository manager: creation, the library cache, adding and
// removing libraries and moving their stores aside.
#include "repo-mgr.h"

#include <errno.h>
#include <string.h>

#include "common/store/branch.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "common/worktree/wt-monitor.h"
#include "repo-block-fetch.h"
#include "repo-db.h"
#include "repo-sync-errors.h"
#include "repo-ignore.h"
#include "repo-perms.h"
#include "repo-threads.h"
#include "session.h"

namespace {

// The what argument is a format string and must hold two %s, for the pattern and the error text. A
// failure is logged and gives NULL, so a manager can exist with one of its patterns missing.
GRegex *compile(const char *pattern, const char *what)
{
    GError *error = NULL;
    GRegex *re = g_regex_new(pattern, (GRegexCompileFlags)0, (GRegexMatchFlags)0, &error);
    if (!re) {
        g_warning(what, pattern, error->message);
        g_clear_error(&error);
    }
    return re;
}

void free_error_entry(gpointer p)
{
    repo_notified_error_free(p);
}

// Holds the cache lock for the enclosing scope, so early returns release it too.
struct ReadLock {
    GRWLock *l;
    explicit ReadLock(DrovRepoManager *mgr) : l(&mgr->lock) { g_rw_lock_reader_lock(l); }
    ~ReadLock() { g_rw_lock_reader_unlock(l); }
};

// The exclusive counterpart of ReadLock. GRWLock is not recursive: code inside such a scope must
// not call a function that takes mgr->lock, such as drov_repo_manager_get_repo, or it deadlocks.
struct WriteLock {
    GRWLock *l;
    explicit WriteLock(DrovRepoManager *mgr) : l(&mgr->lock) { g_rw_lock_writer_lock(l); }
    ~WriteLock() { g_rw_lock_writer_unlock(l); }
};

gboolean visible(DrovRepo *repo)
{
    return repo && !repo->delete_pending;
}

}  // namespace

DrovRepoManager *drov_repo_manager_new(DrovikSession *session)
{
    DrovRepoManager *mgr = g_new0(DrovRepoManager, 1);
    mgr->session = session;
    mgr->index_dir = g_build_filename(session->drov_dir, "index", NULL);
    // The table owns its keys but not the records, as the NULL destructor shows. Taking a record
    // out must therefore put it on mgr->removed, or it is never freed.
    mgr->repo_hash = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    g_rw_lock_init(&mgr->lock);
    g_mutex_init(&mgr->text_lock);
    g_mutex_init(&mgr->db_lock);
    mgr->user_perms = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                            (GDestroyNotify)folder_perm_list_free);
    mgr->group_perms = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                             (GDestroyNotify)folder_perm_list_free);
    g_mutex_init(&mgr->perm_lock);
    mgr->lock_office_job_queue = g_async_queue_new();
    mgr->sync_errors = g_queue_new();
    g_mutex_init(&mgr->errors_lock);
    mgr->block_map_cache = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                                 (GDestroyNotify)repo_block_map_free);
    mgr->block_map_order = g_queue_new();
    g_rw_lock_init(&mgr->block_map_lock);

    repo_ignore_init();
    mgr->conflict_regex = compile(" \\(DVConflict .+\\)", "Failed to create regex '%s': %s\n");
    // The three office patterns capture the name of the document behind a lock file:
    // "~$report.docx" gives "report.docx" and ".~lock.report.odt#" gives "report.odt". The WPS
    // pattern turns ".~report.wps" into "report.wps", but it also matches the LibreOffice form, so
    // the order in which they are tried matters.
    mgr->office_regex = compile("~\\$(.+)$", "Failed to create regex '%s': %s\n");
    mgr->libre_office_regex =
        compile("\\.~lock\\.(.+)#$", "Failed to create libre office regex '%s': %s\n");
    mgr->wps_regex = compile("\\.~(.+)$", "Failed to create wps regex '%s': %s\n");
    g_mutex_init(&mgr->thread_lock);
    g_cond_init(&mgr->thread_cond);
    mgr->sleep_func = repo_thread_sleep;
    return mgr;
}

void drov_repo_manager_free(DrovRepoManager *mgr)
{
    if (!mgr)
        return;
    // The threads stop before anything else goes, since they work with this manager and its
    // database, records and locks.
    repo_threads_stop(mgr);
    repo_db_close(mgr);
    GHashTableIter iter;
    gpointer value;
    g_hash_table_iter_init(&iter, mgr->repo_hash);
    // Cached records are freed by hand because repo_hash has no value destructor; the ones taken
    // out earlier follow from mgr->removed.
    while (g_hash_table_iter_next(&iter, NULL, &value))
        drov_repo_free((DrovRepo *)value);
    g_hash_table_destroy(mgr->repo_hash);
    g_slist_free_full(mgr->removed, (GDestroyNotify)drov_repo_free);
    g_hash_table_destroy(mgr->user_perms);
    g_hash_table_destroy(mgr->group_perms);
    // The queue was created without a function to free its items, so requests still waiting are
    // drained first; dropping the reference alone would leak them.
    while (gpointer req = g_async_queue_try_pop(mgr->lock_office_job_queue))
        office_lock_request_free((OfficeLockRequest *)req);
    g_async_queue_unref(mgr->lock_office_job_queue);
    g_queue_free_full(mgr->sync_errors, free_error_entry);
    g_hash_table_destroy(mgr->block_map_cache);
    g_queue_free_full(mgr->block_map_order, g_free);
    for (GRegex *re : {mgr->conflict_regex, mgr->office_regex, mgr->libre_office_regex,
                       mgr->wps_regex})
        if (re)
            g_regex_unref(re);
    g_rw_lock_clear(&mgr->lock);
    g_rw_lock_clear(&mgr->block_map_lock);
    g_mutex_clear(&mgr->text_lock);
    g_mutex_clear(&mgr->db_lock);
    g_mutex_clear(&mgr->perm_lock);
    g_mutex_clear(&mgr->errors_lock);
    g_mutex_clear(&mgr->thread_lock);
    g_cond_clear(&mgr->thread_cond);
    g_free(mgr->index_dir);
    g_free(mgr);
}

// Having no monitor or no worktree counts as success, so a negative result means that the monitor
// itself refused.
int drov_repo_manager_watch(DrovRepoManager *mgr, DrovRepo *repo)
{
    DrovWTMonitor *monitor = mgr->session ? mgr->session->wt_monitor : NULL;
    if (!monitor || !repo->worktree)
        return 0;
    return drov_wt_monitor_watch_repo(monitor, repo->id, repo->worktree);
}

int drov_repo_manager_unwatch(DrovRepoManager *mgr, DrovRepo *repo)
{
    DrovWTMonitor *monitor = mgr->session ? mgr->session->wt_monitor : NULL;
    if (!monitor)
        return 0;
    return drov_wt_monitor_unwatch_repo(monitor, repo->id);
}

int drov_repo_manager_start(DrovRepoManager *mgr)
{
    GList *repos = drov_repo_manager_get_repo_list(mgr, -1, -1);
    for (GList *l = repos; l; l = l->next) {
        DrovRepo *repo = (DrovRepo *)l->data;
        // Only libraries that sync on change are watched; one with a sync_interval above 0 is left
        // out. A failed watch is logged and does not stop the start.
        if (repo->auto_sync && !repo->worktree_invalid && repo->sync_interval == 0 &&
            drov_repo_manager_watch(mgr, repo) < 0)
            g_warning("failed to watch repo %s.\n", repo->id);
    }
    g_list_free(repos);
    repo_threads_start(mgr);
    return 0;
}

char *drov_repo_manager_index_path(DrovRepoManager *mgr, const char *repo_id)
{
    return g_build_filename(mgr->index_dir, repo_id, NULL);
}

char *drov_repo_manager_patch_journal_dir(DrovRepoManager *mgr)
{
    return g_build_filename(mgr->session->drov_dir, "in-place", NULL);
}

int drov_repo_manager_add_repo(DrovRepoManager *mgr, DrovRepo *repo)
{
    // The Repo row comes first: if it cannot be written, the cache is untouched and the record
    // stays the caller's. On success the manager owns it.
    if (repo_db_exec(mgr, "REPLACE INTO Repo VALUES (?);", {repo->id}) < 0)
        return -1;
    // A library that is added again must no longer count as garbage from an earlier removal.
    repo_db_exec(mgr, "DELETE FROM GarbageRepos WHERE repo_id=?", {repo->id});
    repo->manager = mgr;
    WriteLock l(mgr);
    // A record replaced under the same id stays readable until the end.
    gpointer old = g_hash_table_lookup(mgr->repo_hash, repo->id);
    if (old && old != repo)
        mgr->removed = g_slist_prepend(mgr->removed, old);
    // When the id is already a key, GLib keeps the old key, frees this new copy and replaces only
    // the value. The old record was put on mgr->removed just above, so it is not lost.
    g_hash_table_insert(mgr->repo_hash, g_strdup(repo->id), repo);
    return 0;
}

// Makes a deletion survive a restart. The row is written before the flag hides the library from
// lookups, and if the process ends before drov_repo_manager_del_repo runs, the next start finds
// the row and removes the library. Marking twice is harmless, since the insert ignores an existing
// row.
int drov_repo_manager_mark_repo_deleted(DrovRepoManager *mgr, DrovRepo *repo)
{
    if (repo_db_exec(mgr, "INSERT OR IGNORE INTO DeletedRepo VALUES (?)", {repo->id}) < 0)
        return -1;
    repo->delete_pending = TRUE;
    return 0;
}

int drov_repo_manager_del_repo(DrovRepoManager *mgr, DrovRepo *repo)
{
    // The version decides whether the id is also recorded in GarbageRepos: version 1 is, version 0
    // is not.
    drov_repo_manager_remove_repo_ondisk(mgr, repo->id, repo->version > 0);
    if (mgr->hooks.drop_repo_path_status)
        mgr->hooks.drop_repo_path_status(mgr->hooks.data, repo->id);
    folder_perms_drop_repo(mgr, repo->id);
    drov_repo_manager_move_repo_store(mgr, "commits", repo->id);
    drov_repo_manager_move_repo_store(mgr, "fs", repo->id);
    {
        WriteLock l(mgr);
        // The pointer is compared, and not just the id, because drov_repo_manager_add_repo may
        // have put a newer record under the same id, and that one must stay.
        if (g_hash_table_lookup(mgr->repo_hash, repo->id) == repo)
            g_hash_table_remove(mgr->repo_hash, repo->id);
        repo->delete_pending = TRUE;
        mgr->removed = g_slist_prepend(mgr->removed, repo);
    }
    // Called after the write lock is released, so the hook may use the cache lookups. The id and
    // server_url are still readable because the record is kept on mgr->removed.
    if (mgr->hooks.unsubscribe)
        mgr->hooks.unsubscribe(mgr->hooks.data, repo->id, repo->server_url);
    return 0;
}

namespace {

// Works on a list fetched beforehand, so deleting branches does not disturb the loop. A RepoBranch
// row that cannot be deleted is only logged, and the branch itself is still removed.
void remove_branches(DrovRepoManager *mgr, const char *repo_id)
{
    DrovBranchManager *branches = mgr->session ? mgr->session->branch_mgr : NULL;
    if (!branches)
        return;
    GList *list = drov_branch_manager_get_branch_list(branches, repo_id);
    for (GList *l = list; l; l = l->next) {
        DrovBranch *b = (DrovBranch *)l->data;
        if (repo_db_exec(mgr, "DELETE FROM RepoBranch WHERE branch_name = ? AND repo_id = ?",
                         {b->name, repo_id}) < 0)
            g_warning("Unmap branch repo failed\n");
        drov_branch_manager_del_branch(branches, repo_id, b->name);
    }
    drov_branch_list_free(list);
}

}  // namespace

void drov_repo_manager_remove_repo_ondisk(DrovRepoManager *mgr, const char *repo_id,
                                          gboolean add_deleted_record)
{
    if (!repo_id || !is_uuid_valid(repo_id))
        return;
    // The garbage record is written before the Repo row goes, so a stop between the two leaves the
    // id in both tables and not in neither. If either statement fails, the function returns with
    // the index, branches and settings still in place.
    if (add_deleted_record &&
        repo_db_exec(mgr, "REPLACE INTO GarbageRepos VALUES (?)", {repo_id}) < 0)
        return;
    if (repo_db_exec(mgr, "DELETE FROM Repo WHERE repo_id = ?", {repo_id}) < 0)
        return;
    repo_db_exec(mgr, "DELETE FROM DeletedRepo WHERE repo_id = ?", {repo_id});

    g_autofree char *index_path = drov_repo_manager_index_path(mgr, repo_id);
    // A library that was never indexed has no such file, so ENOENT is not worth a warning.
    if (drov_unlink(index_path) < 0 && errno != ENOENT)
        g_warning("Failed to remove index %s: %s.\n", index_path, g_strerror(errno));

    remove_branches(mgr, repo_id);
    // Each statement runs on its own, so one failure does not keep the others from running. A new
    // table with rows per library needs its DELETE here, or its rows outlive the library.
    for (const char *sql :
         {"DELETE FROM RepoProperty WHERE repo_id = ?", "DELETE FROM RepoPasswd WHERE repo_id = ?",
          "DELETE FROM RepoKeys WHERE repo_id = ?", "DELETE FROM MergeInfo WHERE repo_id = ?",
          "DELETE FROM LockedFiles WHERE repo_id = ?",
          "DELETE FROM FolderUserPerms WHERE repo_id = ?",
          "DELETE FROM FolderGroupPerms WHERE repo_id = ?",
          "DELETE FROM FolderPermTimestamp WHERE repo_id = ?"})
        repo_db_exec(mgr, sql, {repo_id});
    if (mgr->hooks.remove_repo_locks)
        mgr->hooks.remove_repo_locks(mgr->hooks.data, repo_id);
}

void drov_repo_manager_remove_garbage_repo(DrovRepoManager *mgr, const char *repo_id)
{
    repo_db_exec(mgr, "DELETE FROM GarbageRepos WHERE repo_id=?", {repo_id});
}

void drov_repo_manager_move_repo_store(DrovRepoManager *mgr, const char *type,
                                       const char *store_id)
{
    // The id becomes part of a path that gets renamed, so anything but a UUID is refused.
    if (!store_id || !is_uuid_valid(store_id))
        return;
    g_autofree char *src =
        g_build_filename(mgr->session->drov_dir, "storage", type, store_id, NULL);
    if (!drov_path_exists(src))
        return;
    g_autofree char *dst = g_build_filename(mgr->session->deleted_store, type, store_id, NULL);
    // Finds a free name among ten: the plain id, then "(1)" to "(9)". If the id and id(1) are
    // taken, the second pass builds id(2) and the loop ends. When id(9) is taken as well, n is 10
    // and the store stays where it is.
    for (int n = 1; drov_path_exists(dst); n++) {
        if (n > 9) {
            g_warning("Too many deleted stores of %s in %s, keeping it.\n", store_id, type);
            return;
        }
        g_free(dst);
        g_autofree char *name = g_strdup_printf("%s(%d)", store_id, n);
        dst = g_build_filename(mgr->session->deleted_store, type, name, NULL);
    }
    // The target was only checked a moment ago; a rename that refuses to replace fails if
    // something has appeared there since, and the source stays in place.
    if (drov_rename_noreplace(src, dst) < 0)
        g_warning("Failed to move %s to %s: %s.\n", src, dst, g_strerror(errno));
}

DrovRepo *drov_repo_manager_get_repo(DrovRepoManager *mgr, const char *id)
{
    if (!id || !is_uuid_valid(id))
        return NULL;
    ReadLock l(mgr);
    DrovRepo *repo = (DrovRepo *)g_hash_table_lookup(mgr->repo_hash, id);
    // The pointer is used after the lock is released. That works because records leaving the cache
    // are kept until the manager is freed.
    return visible(repo) ? repo : NULL;
}

gboolean drov_repo_manager_repo_exists(DrovRepoManager *mgr, const char *id)
{
    return drov_repo_manager_get_repo(mgr, id) != NULL;
}

// The two range arguments are ignored and the whole cache is returned, in no particular order. The
// caller frees the list with g_list_free but not the records, which it only borrows.
GList *drov_repo_manager_get_repo_list(DrovRepoManager *mgr, int, int)
{
    ReadLock l(mgr);
    GList *list = NULL;
    GHashTableIter iter;
    gpointer value;
    g_hash_table_iter_init(&iter, mgr->repo_hash);
    while (g_hash_table_iter_next(&iter, NULL, &value))
        if (visible((DrovRepo *)value))
            list = g_list_prepend(list, value);
    return list;
}

GList *drov_repo_manager_get_repo_id_list_by_server(DrovRepoManager *mgr,
                                                    const char *server_url)
{
    ReadLock l(mgr);
    GList *list = NULL;
    GHashTableIter iter;
    gpointer value;
    g_hash_table_iter_init(&iter, mgr->repo_hash);
    while (g_hash_table_iter_next(&iter, NULL, &value)) {
        DrovRepo *repo = (DrovRepo *)value;
        // Unlike the record list, this one holds copies, so the caller frees the strings too.
        // g_strcmp0 accepts NULL: a NULL server_url selects the libraries that have none.
        if (visible(repo) && g_strcmp0(repo->server_url, server_url) == 0)
            list = g_list_prepend(list, g_strdup(repo->id));
    }
    return list;
}

gboolean drov_repo_manager_repo_row_exists(DrovRepoManager *mgr, const char *id)
{
    return repo_db_row_exists(mgr, "SELECT 1 FROM Repo WHERE repo_id=?", {id}) != 0;
}
