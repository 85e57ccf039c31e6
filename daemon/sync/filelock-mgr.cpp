// The server file-lock cache and filelocks.db. Paths come from the server
// and its events: each passes the worktree confinement check before a
// file's permissions are touched.
#include "filelock-mgr.h"
#include "common/utils/file-access.h"

#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "common/db/db.h"
#include "common/worktree/wt-path.h"
#include "path-status.h"
#include "repo-mgr.h"
#include "session.h"
#include "platform/readonly-mark.h"

namespace {

// Values are stored plus one so that 0 (another user's lock) is not NULL.
gpointer box(int value)
{
    return GINT_TO_POINTER(value + 1);
}

// Undoes box: a lock value of 0 is stored as 1 and comes back as 0. Callers check for NULL first,
// since NULL would come back as -1.
int unbox(gpointer p)
{
    return GPOINTER_TO_INT(p) - 1;
}

// The table owns its path keys. The values are integers packed into pointers, so they have no
// destroy function.
GHashTable *path_table_new(void)
{
    return g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
}

// Under cache_lock.
GHashTable *repo_table(DrovFilelockManager *mgr, const char *repo_id, gboolean create)
{
    // The table stays owned by the cache, and forgetting the library destroys it, so the returned
    // pointer may only be followed while cache_lock is held.
    GHashTable *t = (GHashTable *)g_hash_table_lookup(mgr->cache, repo_id);
    if (!t && create) {
        t = path_table_new();
        g_hash_table_insert(mgr->cache, g_strdup(repo_id), t);
    }
    return t;
}

// -1 when not cached.
int cached_value(DrovFilelockManager *mgr, const char *repo_id, const char *path)
{
    g_mutex_lock(&mgr->cache_lock);
    GHashTable *t = repo_table(mgr, repo_id, FALSE);
    gpointer v = t ? g_hash_table_lookup(t, path) : NULL;
    g_mutex_unlock(&mgr->cache_lock);
    return v ? unbox(v) : -1;
}

// The worktree file of a library path, or NULL when the library is unknown
// or the path would leave the worktree.
char *worktree_file(DrovFilelockManager *mgr, const char *repo_id, const char *path)
{
    // Two checks are made before a path is given out: one on the text of the relative path, then
    // one by wt_inside_path against the real worktree. The caller frees the result.
    DrovRepo *repo = drov_repo_manager_get_repo(mgr->session->repo_mgr, repo_id);
    if (!repo || !repo->worktree)
        return NULL;
    if (!wt_relpath_is_safe(path)) {
        g_warning("Refusing locked path %s of repo %.8s: not inside the worktree.\n", path,
                  repo_id);
        return NULL;
    }
    return wt_inside_path(repo->worktree, path, TRUE);
}

// Only reports a path and touches no file, which is why it joins the texts without the confinement
// check. It does nothing while the sync manager is still NULL or the library has no worktree.
void announce(DrovFilelockManager *mgr, const char *repo_id, const char *path)
{
    DrovRepo *repo = drov_repo_manager_get_repo(mgr->session->repo_mgr, repo_id);
    if (!repo || !repo->worktree || !mgr->session->sync_mgr)
        return;
    g_autofree char *full = g_strconcat(repo->worktree, "/", path, NULL);
    drov_sync_manager_notify_path_changed(mgr->session->sync_mgr, full);
}

// The text in fail is a format whose placeholders must match the call: path, repo id and error
// when path is given, otherwise repo id and error.
int db_exec(DrovFilelockManager *mgr, const char *sql, DrovSqlArgs args, const char *fail,
            const char *repo_id, const char *path = NULL)
{
    // The lock also covers the warning, because sqlite3_errmsg describes the latest call on the
    // connection and another thread's statement would replace it.
    g_mutex_lock(&mgr->db_lock);
    int ret = sqlite_exec_bind(mgr->db, sql, args);
    if (ret < 0) {
        if (path)
            g_warning(fail, path, repo_id, sqlite3_errmsg(mgr->db));
        else
            g_warning(fail, repo_id, sqlite3_errmsg(mgr->db));
    }
    g_mutex_unlock(&mgr->db_lock);
    return ret;
}

// Runs with cache_lock held by drov_filelock_manager_init. SQLite owns the column texts and only
// keeps them until the next step, so the path and a new repo id are copied. Rows with a NULL id or
// path are skipped.
gboolean load_row(sqlite3_stmt *stmt, void *data)
{
    DrovFilelockManager *mgr = (DrovFilelockManager *)data;
    const char *repo_id = (const char *)sqlite3_column_text(stmt, 0);
    const char *path = (const char *)sqlite3_column_text(stmt, 1);
    if (repo_id && path)
        g_hash_table_replace(repo_table(mgr, repo_id, TRUE), g_strdup(path),
                             box(sqlite3_column_int(stmt, 2)));
    return TRUE;
}

// A copy of one cached entry, so that it stays valid once cache_lock is released and the table may
// change.
struct Row {
    std::string path;
    int value;
};

// Makes the stored rows of one library match the cache. It copies the entries under cache_lock,
// then deletes and inserts under db_lock, so the cache is not blocked during database work. A
// library without a table ends up with no rows.
int rewrite_rows(DrovFilelockManager *mgr, const char *repo_id)
{
    std::vector<Row> rows;
    g_mutex_lock(&mgr->cache_lock);
    GHashTable *t = repo_table(mgr, repo_id, FALSE);
    if (t) {
        GHashTableIter it;
        gpointer k, v;
        g_hash_table_iter_init(&it, t);
        while (g_hash_table_iter_next(&it, &k, &v))
            rows.push_back({(const char *)k, unbox(v)});
    }
    g_mutex_unlock(&mgr->cache_lock);
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.path < b.path; });
    g_mutex_lock(&mgr->db_lock);
    int ret = sqlite_exec_bind(mgr->db, "DELETE FROM ServerLockedFiles WHERE repo_id = ?",
                               {repo_id});
    if (ret < 0)
        g_warning("Failed to remove server locked files for %.8s: %s.\n", repo_id,
                  sqlite3_errmsg(mgr->db));
    // ret carries over from the DELETE: if that failed, nothing is inserted beside the old rows.
    // The first failed insert ends the loop and becomes the result.
    for (size_t i = 0; ret == 0 && i < rows.size(); i++) {
        ret = sqlite_exec_bind(mgr->db,
                               "INSERT INTO ServerLockedFiles (repo_id, path, locked_by_me) "
                               "VALUES (?, ?, ?)",
                               {repo_id, rows[i].path.c_str(), rows[i].value});
        if (ret < 0)
            g_warning("Failed to insert server file lock for %.8s: %s.\n", repo_id,
                      sqlite3_errmsg(mgr->db));
    }
    g_mutex_unlock(&mgr->db_lock);
    return ret;
}

}  // namespace

// Only the cache and the locks exist after this. The database handle stays NULL until
// drov_filelock_manager_init has run, so that must come before any call that reads or stores rows.
DrovFilelockManager *drov_filelock_manager_new(DrovikSession *session)
{
    DrovFilelockManager *mgr = g_new0(DrovFilelockManager, 1);
    mgr->session = session;
    mgr->cache = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                       (GDestroyNotify)g_hash_table_destroy);
    g_mutex_init(&mgr->cache_lock);
    g_mutex_init(&mgr->db_lock);
    return mgr;
}

int drov_filelock_manager_init(DrovFilelockManager *mgr)
{
    g_autofree char *path = g_build_filename(mgr->session->drov_dir, "filelocks.db", NULL);
    if (sqlite_open_db(path, &mgr->db) < 0)
        return -1;
    sqlite_exec_sql(mgr->db, "CREATE TABLE IF NOT EXISTS ServerLockedFiles (repo_id TEXT, "
                             "path TEXT, locked_by_me INTEGER);");
    sqlite_exec_sql(mgr->db, "CREATE INDEX IF NOT EXISTS server_locked_files_repo_id_idx ON "
                             "ServerLockedFiles (repo_id);");
    sqlite_exec_sql(mgr->db, "CREATE TABLE IF NOT EXISTS ServerLockedFilesTimestamp (repo_id "
                             "TEXT, timestamp INTEGER, PRIMARY KEY (repo_id));");
    // This is the one place in the file that holds both locks, db_lock first. Elsewhere one is
    // released before the other is taken; code that nests them must keep this order or risk a
    // deadlock.
    g_mutex_lock(&mgr->db_lock);
    g_mutex_lock(&mgr->cache_lock);
    int ret = sqlite_foreach_row(mgr->db, "SELECT repo_id, path, locked_by_me FROM "
                                          "ServerLockedFiles",
                                 load_row, mgr);
    g_mutex_unlock(&mgr->cache_lock);
    g_mutex_unlock(&mgr->db_lock);
    return ret < 0 ? -1 : 0;
}

// Applies read-only marks again for the locks loaded from the database, so it must follow
// drov_filelock_manager_init. The user's own locks need no mark.
int drov_filelock_manager_start(DrovFilelockManager *mgr)
{
    // The entries are copied so that the library lookups and permission changes below run without
    // cache_lock.
    std::vector<std::pair<std::string, std::string>> others;
    g_mutex_lock(&mgr->cache_lock);
    GHashTableIter it;
    gpointer k, v;
    g_hash_table_iter_init(&it, mgr->cache);
    while (g_hash_table_iter_next(&it, &k, &v)) {
        GHashTableIter pit;
        gpointer pk, pv;
        g_hash_table_iter_init(&pit, (GHashTable *)v);
        while (g_hash_table_iter_next(&pit, &pk, &pv))
            if (unbox(pv) == LOCK_VALUE_OTHER)
                others.push_back({(const char *)k, (const char *)pk});
    }
    g_mutex_unlock(&mgr->cache_lock);
    for (auto &o : others)
        drov_filelock_manager_mark_read_only(mgr, o.first.c_str(), o.second.c_str());
    return 0;
}

// Accepts NULL. No other thread may still be using the manager, as the mutexes are cleared without
// being taken.
void drov_filelock_manager_free(DrovFilelockManager *mgr)
{
    if (!mgr)
        return;
    g_hash_table_destroy(mgr->cache);
    sqlite_close_db(mgr->db);
    g_mutex_clear(&mgr->cache_lock);
    g_mutex_clear(&mgr->db_lock);
    g_free(mgr);
}

gboolean drov_filelock_manager_locked_by_other(DrovFilelockManager *mgr, const char *repo_id,
                                               const char *path)
{
    return cached_value(mgr, repo_id, path) == LOCK_VALUE_OTHER;
}

gboolean drov_filelock_manager_locked_by_me(DrovFilelockManager *mgr, const char *repo_id,
                                            const char *path)
{
    // Covers both the manual (1) and the automatic (2) lock of this user. Another user's lock is 0
    // and an uncached path is -1, so both give FALSE.
    return cached_value(mgr, repo_id, path) > 0;
}

int drov_filelock_manager_lock_state(DrovFilelockManager *mgr, const char *repo_id,
                                     const char *path)
{
    // Translates stored values into the public states, which are numbered differently: 0 is
    // another user's lock here, but FILE_LOCK_NONE there. The default branch is that value 0.
    switch (cached_value(mgr, repo_id, path)) {
    case -1: return FILE_LOCK_NONE;
    case LOCK_VALUE_MINE: return FILE_LOCK_BY_ME;
    case LOCK_VALUE_MINE_AUTO: return FILE_LOCK_BY_ME_AUTO;
    default: return FILE_LOCK_BY_OTHERS;
    }
}

// Updates the cache first, then announces, then writes the database. A database failure returns a
// negative value but leaves the new value in the cache. File permissions are not touched;
// drov_filelock_manager_lock_from_server adds that.
int drov_filelock_manager_set_lock(DrovFilelockManager *mgr, const char *repo_id,
                                   const char *path, int value)
{
    g_mutex_lock(&mgr->cache_lock);
    g_hash_table_replace(repo_table(mgr, repo_id, TRUE), g_strdup(path), box(value));
    g_mutex_unlock(&mgr->cache_lock);
    announce(mgr, repo_id, path);
    return db_exec(mgr,
                   "REPLACE INTO ServerLockedFiles (repo_id, path, locked_by_me) VALUES (?, ?, ?)",
                   {repo_id, path, value}, "Failed to update server locked files for %.8s: %s.\n",
                   repo_id);
}

int drov_filelock_manager_clear_lock(DrovFilelockManager *mgr, const char *repo_id,
                                     const char *path)
{
    g_mutex_lock(&mgr->cache_lock);
    GHashTable *t = repo_table(mgr, repo_id, FALSE);
    if (t)
        g_hash_table_remove(t, path);
    g_mutex_unlock(&mgr->cache_lock);
    // Only the pointer is compared here, outside the lock; the table itself is no longer read. A
    // library without a table returns 0 with no announcement and no database work.
    if (!t)
        return 0;
    announce(mgr, repo_id, path);
    return db_exec(mgr, "DELETE FROM ServerLockedFiles WHERE repo_id = ? AND path = ?",
                   {repo_id, path}, "Failed to remove locked file %s from %.8s: %s.\n", repo_id,
                   path);
}

// The file becomes read-only only after the lock has been stored, and only when it belongs to
// somebody else.
int drov_filelock_manager_lock_from_server(DrovFilelockManager *mgr, const char *repo_id,
                                           const char *path, int value)
{
    int ret = drov_filelock_manager_set_lock(mgr, repo_id, path, value);
    if (ret == 0 && value == LOCK_VALUE_OTHER)
        drov_filelock_manager_mark_read_only(mgr, repo_id, path);
    return ret;
}

// The reverse of drov_filelock_manager_lock_from_server. If the row cannot be deleted, the file
// keeps its current permissions.
int drov_filelock_manager_unlock_from_server(DrovFilelockManager *mgr, const char *repo_id,
                                             const char *path)
{
    if (drov_filelock_manager_clear_lock(mgr, repo_id, path) < 0)
        return -1;
    drov_filelock_manager_unmark_read_only(mgr, repo_id, path);
    return 0;
}

// Treats locks as the server's complete list for the library; NULL means an empty one. Suppose the
// cache has a = other, b = automatic and c = mine, and the server lists a and b as mine and d as
// somebody else's. Then a becomes mine and is unmarked, b stays automatic, c is dropped and
// unmarked, and d is added and marked read-only.
int drov_filelock_manager_apply_server_locks(DrovFilelockManager *mgr, const char *repo_id,
                                             GHashTable *locks)
{
    guint listed = locks ? g_hash_table_size(locks) : 0;
    std::vector<std::pair<std::string, int>> marks;  // path, 1 mark / 0 unmark / -1 announce
    g_mutex_lock(&mgr->cache_lock);
    GHashTable *t = repo_table(mgr, repo_id, FALSE);
    // Nothing cached and nothing listed is settled here without touching the database.
    if (!t && listed == 0) {
        g_mutex_unlock(&mgr->cache_lock);
        return 0;
    }
    t = repo_table(mgr, repo_id, TRUE);
    if (!drov_repo_manager_get_repo(mgr->session->repo_mgr, repo_id)) {
        g_warning("Failed to find repo %s\n", repo_id);
        g_mutex_unlock(&mgr->cache_lock);
        return 0;
    }
    GHashTableIter it;
    gpointer k, v;
    g_hash_table_iter_init(&it, t);
    while (g_hash_table_iter_next(&it, &k, &v)) {
        const char *path = (const char *)k;
        int cached = unbox(v);
        gpointer lv;
        if (!locks || !g_hash_table_lookup_extended(locks, path, NULL, &lv)) {
            // The path is copied into marks before the removal, which frees the key that path
            // points to.
            marks.push_back({path, 0});
            g_hash_table_iter_remove(&it);
            continue;
        }
        int mine = GPOINTER_TO_INT(lv) != 0;
        // The server list only tells mine from not mine, so an entry is left alone when ownership
        // agrees. This keeps an automatic lock from being turned into a manual one.
        if ((cached == LOCK_VALUE_OTHER) == !mine)
            continue;
        marks.push_back({path, mine ? 0 : 1});
        // Replacing through the iterator is allowed while walking the table; an ordinary insert
        // would invalidate it.
        g_hash_table_iter_replace(&it, box(mine ? LOCK_VALUE_MINE : LOCK_VALUE_OTHER));
    }
    if (locks) {
        g_hash_table_iter_init(&it, locks);
        while (g_hash_table_iter_next(&it, &k, &v)) {
            // Paths already in the table were settled by the first pass, so only new ones remain.
            if (g_hash_table_contains(t, k))
                continue;
            int mine = GPOINTER_TO_INT(v) != 0;
            g_hash_table_insert(t, g_strdup((const char *)k),
                                box(mine ? LOCK_VALUE_MINE : LOCK_VALUE_OTHER));
            // A new lock of the user's own needs no permission change, so -1 leads to an
            // announcement only.
            marks.push_back({(const char *)k, mine ? -1 : 1});
        }
    }
    g_mutex_unlock(&mgr->cache_lock);
    // Permissions and announcements wait until cache_lock is released, so that other threads can
    // query locks while files are being changed.
    for (auto &m : marks) {
        if (m.second == 1)
            drov_filelock_manager_mark_read_only(mgr, repo_id, m.first.c_str());
        else if (m.second == 0)
            drov_filelock_manager_unmark_read_only(mgr, repo_id, m.first.c_str());
        announce(mgr, repo_id, m.first.c_str());
    }
    return rewrite_rows(mgr, repo_id);
}

int drov_filelock_manager_save_timestamp(DrovFilelockManager *mgr, const char *repo_id,
                                         gint64 timestamp)
{
    // repo_id is this table's primary key, so REPLACE overwrites the earlier timestamp and one row
    // per library remains.
    return db_exec(mgr, "REPLACE INTO ServerLockedFilesTimestamp VALUES (?, ?)",
                   {repo_id, (long long)timestamp},
                   "Failed to save server locked files timestamp for %.8s: %s.\n", repo_id);
}

// Returns -1 both when no row exists and when the query cannot be prepared. The statement is
// finalized before db_lock is released.
gint64 drov_filelock_manager_load_timestamp(DrovFilelockManager *mgr, const char *repo_id)
{
    g_mutex_lock(&mgr->db_lock);
    sqlite3_stmt *stmt = sqlite_query_bind(
        mgr->db, "SELECT timestamp FROM ServerLockedFilesTimestamp WHERE repo_id = ?", {repo_id});
    gint64 ts = -1;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        ts = sqlite3_column_int64(stmt, 0);
    if (stmt)
        sqlite3_finalize(stmt);
    g_mutex_unlock(&mgr->db_lock);
    return ts;
}

// The database goes first: if either DELETE fails, the cached locks stay and -1 is returned. The
// second DELETE is not tried after the first has failed.
int drov_filelock_manager_forget_library(DrovFilelockManager *mgr, const char *repo_id)
{
    if (db_exec(mgr, "DELETE FROM ServerLockedFiles WHERE repo_id = ?", {repo_id},
                "Failed to remove server locked files for %.8s: %s.\n", repo_id) < 0 ||
        db_exec(mgr, "DELETE FROM ServerLockedFilesTimestamp WHERE repo_id = ?", {repo_id},
                "Failed to remove server locked files timestamp for %.8s: %s.\n", repo_id) < 0)
        return -1;
    g_mutex_lock(&mgr->cache_lock);
    g_hash_table_remove(mgr->cache, repo_id);
    g_mutex_unlock(&mgr->cache_lock);
    return 0;
}

// A file that is not in the worktree is skipped without an error, while its cache entry remains. A
// path refused by worktree_file is skipped too.
void drov_filelock_manager_mark_read_only(DrovFilelockManager *mgr, const char *repo_id,
                                          const char *path)
{
    g_autofree char *file = worktree_file(mgr, repo_id, path);
    if (file && drov_file_test(file, G_FILE_TEST_EXISTS))
        drov_set_path_permission(file, DROV_PATH_PERM_RO, FALSE);
}

void drov_filelock_manager_unmark_read_only(DrovFilelockManager *mgr, const char *repo_id,
                                            const char *path)
{
    g_autofree char *file = worktree_file(mgr, repo_id, path);
    if (file && drov_file_test(file, G_FILE_TEST_EXISTS))
        drov_unset_path_permission(file, FALSE);
}
