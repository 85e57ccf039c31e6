// repo.db schema and locked statement helpers.
#include "repo-db.h"

#include "common/utils/file-access.h"

namespace {

// Opens repo.db with its tables and runs bound statements on it for the repository manager, one
// thread at a time. The statement helpers lock through DbLock, which leaves the mutex alone when
// the calling thread already holds it between repo_db_begin and repo_db_end. The per-thread
// tx_owner tells the two cases apart, so the same helper works on its own or as part of a
// transaction. While mgr->db is NULL the helpers return their failure value, -1 or a NULL string.
const char *const schema[] = {
    "CREATE TABLE IF NOT EXISTS Repo (repo_id TEXT PRIMARY KEY);",
    "CREATE TABLE IF NOT EXISTS DeletedRepo (repo_id TEXT PRIMARY KEY);",
    "CREATE TABLE IF NOT EXISTS RepoBranch (repo_id TEXT PRIMARY KEY, branch_name TEXT);",
    "CREATE TABLE IF NOT EXISTS RepoLanToken (repo_id TEXT PRIMARY KEY, token TEXT);",
    "CREATE TABLE IF NOT EXISTS RepoTmpToken (repo_id TEXT, peer_id TEXT, token TEXT, "
    "timestamp INTEGER, PRIMARY KEY (repo_id, peer_id));",
    "CREATE TABLE IF NOT EXISTS RepoPasswd (repo_id TEXT PRIMARY KEY, passwd TEXT NOT NULL);",
    "CREATE TABLE IF NOT EXISTS RepoKeys (repo_id TEXT PRIMARY KEY, key TEXT NOT NULL, "
    "iv TEXT NOT NULL);",
    "CREATE TABLE IF NOT EXISTS RepoProperty (repo_id TEXT, key TEXT, value TEXT);",
    "CREATE INDEX IF NOT EXISTS RepoIndex ON RepoProperty (repo_id);",
    "CREATE TABLE IF NOT EXISTS MergeInfo (repo_id TEXT PRIMARY KEY, in_merge INTEGER, "
    "branch TEXT);",
    "CREATE TABLE IF NOT EXISTS CommonAncestor (repo_id TEXT PRIMARY KEY, ca_id TEXT, "
    "head_id TEXT);",
    "CREATE TABLE IF NOT EXISTS GarbageRepos (repo_id TEXT PRIMARY KEY);",
    "CREATE TABLE IF NOT EXISTS LockedFiles (repo_id TEXT, path TEXT, operation TEXT, "
    "old_mtime INTEGER, file_id TEXT, new_path TEXT, PRIMARY KEY (repo_id, path));",
    "CREATE TABLE IF NOT EXISTS FolderUserPerms (repo_id TEXT, path TEXT, permission TEXT);",
    "CREATE INDEX IF NOT EXISTS folder_user_perms_repo_id_idx ON FolderUserPerms (repo_id);",
    "CREATE TABLE IF NOT EXISTS FolderGroupPerms (repo_id TEXT, path TEXT, permission TEXT);",
    "CREATE INDEX IF NOT EXISTS folder_group_perms_repo_id_idx ON FolderGroupPerms (repo_id);",
    "CREATE TABLE IF NOT EXISTS FolderPermTimestamp (repo_id TEXT, timestamp INTEGER, "
    "PRIMARY KEY (repo_id));",
    "CREATE TABLE IF NOT EXISTS ServerProperty (server_url TEXT, key TEXT, value TEXT, "
    "PRIMARY KEY (server_url, key));",
    "CREATE INDEX IF NOT EXISTS ServerIndex ON ServerProperty (server_url);",
    "CREATE TABLE IF NOT EXISTS FileSyncError (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "repo_id TEXT, repo_name TEXT, path TEXT, err_id INTEGER, timestamp INTEGER);",
    "CREATE INDEX IF NOT EXISTS FileSyncErrorIndex ON FileSyncError (repo_id, path)",
};

// The manager whose transaction this thread holds (see repo_db_begin).
thread_local DrovRepoManager *tx_owner = NULL;

// The database mutex, unless this thread holds it for a transaction.
struct DbLock {
    GMutex *m;
    // GMutex is not recursive, so locking it again inside this thread's own transaction would
    // hang. With m NULL the destructor leaves the mutex locked too, and repo_db_end remains the
    // one to release it.
    explicit DbLock(DrovRepoManager *mgr) : m(tx_owner == mgr ? NULL : &mgr->db_lock)
    {
        if (m)
            g_mutex_lock(m);
    }
    ~DbLock()
    {
        if (m)
            g_mutex_unlock(m);
    }
};

}  // namespace

int repo_db_begin(DrovRepoManager *mgr)
{
    if (tx_owner == mgr)
        return -1;  // no nesting
    g_mutex_lock(&mgr->db_lock);
    // On failure the mutex is released and tx_owner stays unset, so the caller's next statements
    // lock one by one.
    if (!mgr->db || sqlite_begin_transaction(mgr->db) < 0) {
        g_mutex_unlock(&mgr->db_lock);
        return -1;
    }
    tx_owner = mgr;
    return 0;
}

int repo_db_end(DrovRepoManager *mgr, gboolean ok)
{
    // Without a matching begin on this thread the mutex is not ours to unlock, so nothing is
    // touched.
    g_return_val_if_fail(tx_owner == mgr, -1);
    // A false ok gives -1 at once and shares the rollback below with a failed commit. A rollback
    // the caller asked for therefore also returns -1, but without the warning.
    int ret = ok ? sqlite_end_transaction(mgr->db) : -1;
    if (ret < 0) {
        if (ok)
            g_warning("Failed to commit the changes to repo.db, rolled back.\n");
        sqlite_rollback_transaction(mgr->db);
    }
    tx_owner = NULL;
    g_mutex_unlock(&mgr->db_lock);
    return ret;
}

int repo_db_open(DrovRepoManager *mgr, const char *path)
{
    sqlite3 *db = NULL;
    if (sqlite_open_db(path, &db) < 0)
        return -1;
    // The whole list runs at every open, so each entry must be harmless on a database that already
    // has it.
    for (const char *sql : schema) {
        if (sqlite_exec_sql(db, sql) < 0) {
            sqlite_close_db(db);
            return -1;
        }
    }
    // Set only after the last schema statement succeeded, so a failed open never leaves a closed
    // handle in the manager.
    mgr->db = db;
    return 0;
}

void repo_db_close(DrovRepoManager *mgr)
{
    // Waits for a statement running in another thread; clearing db under the same lock makes later
    // helpers fail instead of using the closed handle.
    DbLock l(mgr);
    if (mgr->db)
        sqlite_close_db(mgr->db);
    mgr->db = NULL;
}

int repo_db_exec(DrovRepoManager *mgr, const char *sql, DrovSqlArgs args)
{
    DbLock l(mgr);
    return mgr->db ? sqlite_exec_bind(mgr->db, sql, args) : -1;
}

char *repo_db_get_string(DrovRepoManager *mgr, const char *sql, DrovSqlArgs args)
{
    DbLock l(mgr);
    return mgr->db ? sqlite_get_string_bind(mgr->db, sql, args) : NULL;
}

gint64 repo_db_get_int64(DrovRepoManager *mgr, const char *sql, DrovSqlArgs args)
{
    DbLock l(mgr);
    return mgr->db ? sqlite_get_int64_bind(mgr->db, sql, args) : -1;
}

int repo_db_foreach(DrovRepoManager *mgr, const char *sql, SqliteRowFunc func,
                    void *data, DrovSqlArgs args)
{
    // The lock is held while func sees the rows. Outside a transaction, func must not call these
    // helpers for the same manager, since tx_owner is unset and they would wait for this very
    // lock.
    DbLock l(mgr);
    return mgr->db ? sqlite_foreach_row_bind(mgr->db, sql, func, data, args) : -1;
}

int repo_db_row_exists(DrovRepoManager *mgr, const char *sql, DrovSqlArgs args)
{
    DbLock l(mgr);
    if (!mgr->db)
        return -1;
    sqlite3_stmt *stmt = sqlite_query_bind(mgr->db, sql, args);
    if (!stmt)
        return -1;
    // One step answers the question; further rows are never read. The lock is still held at the
    // warning below, so the message belongs to this query.
    int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc == SQLITE_ROW)
        return 1;
    if (rc == SQLITE_DONE)
        return 0;
    g_warning("Couldn't execute query, error: %d->'%s'\n", rc, sqlite3_errmsg(mgr->db));
    return -1;
}

char *repo_db_column_text(sqlite3_stmt *stmt, int col)
{
    // SQLite owns this text and may drop it at the next step or finalize, hence the copy.
    const unsigned char *text = sqlite3_column_text(stmt, col);
    return text ? g_strdup((const char *)text) : NULL;
}
