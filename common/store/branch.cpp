/*
 * Keeps rows of branch name, library and commit in an SQLite table and hands them out as
 * reference-counted copies. Changing a copy leaves the table alone until add or update writes it
 * back. The manager must be created and then initialised before any query, and its one mutex is
 * held through each query function, so that those taking several steps see a single state.
 */
#include "common/store/branch.h"

#include "common/db/db.h"

#include <string.h>

// The caller owns the first reference. Ids are cut to their arrays, 36 and 40 characters, and must
// not be NULL; the name is copied at any length.
DrovBranch *drov_branch_new(const char *name, const char *repo_id,
                            const char *commit_id)
{
    DrovBranch *b = g_new0(DrovBranch, 1);
    b->ref_count = 1;
    b->name = g_strdup(name);
    g_strlcpy(b->repo_id, repo_id, sizeof(b->repo_id));
    g_strlcpy(b->commit_id, commit_id, sizeof(b->commit_id));
    return b;
}

// Ignores the reference count, so a record that others may hold goes through drov_branch_unref
// instead.
void drov_branch_free(DrovBranch *branch)
{
    if (!branch)
        return;
    g_free(branch->name);
    g_free(branch);
}

void drov_branch_ref(DrovBranch *branch)
{
    g_atomic_int_inc(&branch->ref_count);
}

// Only the thread whose decrement reaches zero sees TRUE, so the record is freed once.
void drov_branch_unref(DrovBranch *branch)
{
    if (branch && g_atomic_int_dec_and_test(&branch->ref_count))
        drov_branch_free(branch);
}

void drov_branch_set_commit(DrovBranch *branch, const char *commit_id)
{
    g_strlcpy(branch->commit_id, commit_id, sizeof(branch->commit_id));
}

// Drops one reference per record; those still held elsewhere live on.
void drov_branch_list_free(GList *blist)
{
    g_list_free_full(blist, (GDestroyNotify)drov_branch_unref);
}

// Touches no database: db stays NULL until init, which lets the manager be freed without it.
DrovBranchManager *drov_branch_manager_new(const char *data_dir)
{
    DrovBranchManager *mgr = g_new0(DrovBranchManager, 1);
    mgr->db_path = g_build_filename(data_dir, "branch.db", NULL);
    g_mutex_init(&mgr->lock);
    return mgr;
}

int drov_branch_manager_init(DrovBranchManager *mgr)
{
    if (sqlite_open_db(mgr->db_path, &mgr->db) < 0) {
        g_critical("[Branch mgr] Failed to open branch db\n");
        // Keeps drov_branch_manager_free from closing a database that was never opened. If a
        // statement below fails instead, db stays set and is closed there.
        mgr->db = NULL;
        return -1;
    }
    // With repo_id first, the index serves both the lookups by library and name and the listing by
    // library alone. It is not unique, so one row per branch depends on add_branch's check.
    if (sqlite_exec_sql(mgr->db, "CREATE TABLE IF NOT EXISTS Branch (name "
                                 "TEXT, repo_id TEXT, commit_id TEXT);") < 0 ||
        sqlite_exec_sql(mgr->db, "CREATE INDEX IF NOT EXISTS branch_index ON "
                                 "Branch(repo_id, name);") < 0)
        return -1;
    return 0;
}

void drov_branch_manager_free(DrovBranchManager *mgr)
{
    if (!mgr)
        return;
    if (mgr->db)
        sqlite_close_db(mgr->db);
    g_mutex_clear(&mgr->lock);
    g_free(mgr->db_path);
    g_free(mgr);
}

// Inserts the branch or moves it if it is there. The lock spans the check and the write; otherwise
// two threads could both find no row and both insert one.
int drov_branch_manager_add_branch(DrovBranchManager *mgr, DrovBranch *branch)
{
    [[maybe_unused]] g_autoptr(GMutexLocker) locker = g_mutex_locker_new(&mgr->lock);
    const char *exists_sql = "SELECT 1 FROM Branch WHERE name=? and repo_id=?";
    if (sqlite_row_exists_bind(mgr->db, exists_sql,
                               {branch->name, branch->repo_id}))
        return sqlite_exec_bind(
            mgr->db, "UPDATE Branch SET commit_id=? WHERE name=? and repo_id=?",
            {branch->commit_id, branch->name, branch->repo_id});
    // The values go in by position and must follow the column order of CREATE TABLE.
    return sqlite_exec_bind(mgr->db, "INSERT INTO Branch VALUES (?, ?, ?)",
                            {branch->name, branch->repo_id, branch->commit_id});
}

// Has no INSERT, so unlike add_branch it does not create a missing branch.
int drov_branch_manager_update_branch(DrovBranchManager *mgr,
                                      DrovBranch *branch)
{
    [[maybe_unused]] g_autoptr(GMutexLocker) locker = g_mutex_locker_new(&mgr->lock);
    return sqlite_exec_bind(
        mgr->db, "UPDATE Branch SET commit_id = ? WHERE name = ? AND repo_id = ?",
        {branch->commit_id, branch->name, branch->repo_id});
}

int drov_branch_manager_del_branch(DrovBranchManager *mgr, const char *repo_id,
                                   const char *name)
{
    [[maybe_unused]] g_autoptr(GMutexLocker) locker = g_mutex_locker_new(&mgr->lock);
    if (sqlite_exec_bind(mgr->db,
                         "DELETE FROM Branch WHERE name = ? AND repo_id = ?",
                         {name, repo_id}) < 0) {
        g_warning("Delete branch %s failed\n", name);
        return -1;
    }
    return 0;
}

// The caller holds the lock; a GMutex is not recursive, so taking it again here could deadlock.
static DrovBranch *get_branch_locked(DrovBranchManager *mgr,
                                     const char *repo_id, const char *name)
{
    g_autofree char *commit_id = sqlite_get_string_bind(
        mgr->db, "SELECT commit_id FROM Branch WHERE name = ? and repo_id = ?",
        {name, repo_id});
    if (!commit_id)
        return NULL;
    return drov_branch_new(name, repo_id, commit_id);
}

DrovBranch *drov_branch_manager_get_branch(DrovBranchManager *mgr,
                                           const char *repo_id,
                                           const char *name)
{
    [[maybe_unused]] g_autoptr(GMutexLocker) locker = g_mutex_locker_new(&mgr->lock);
    if (g_strcmp0(name, "fetch_head") != 0)
        return get_branch_locked(mgr, repo_id, name);
    // Both lookups run under one lock, so no other call on this manager can change the rows
    // between them. The record carries the name found, "local" or "master", not "fetch_head".
    DrovBranch *b = get_branch_locked(mgr, repo_id, "local");
    return b ? b : get_branch_locked(mgr, repo_id, "master");
}

// Looks for the literal name: "fetch_head" is not resolved here as it is in get_branch.
gboolean drov_branch_manager_branch_exists(DrovBranchManager *mgr,
                                           const char *repo_id,
                                           const char *name)
{
    [[maybe_unused]] g_autoptr(GMutexLocker) locker = g_mutex_locker_new(&mgr->lock);
    return sqlite_row_exists_bind(
        mgr->db, "SELECT name FROM Branch WHERE name = ? AND repo_id = ?",
        {name, repo_id});
}

namespace {

struct ListCtx {
    const char *repo_id;
    GList *list;
};

gboolean collect_branch(sqlite3_stmt *stmt, void *data)
{
    auto *ctx = static_cast<ListCtx *>(data);
    // SQLite's text pointers last only until the next step, so the values are copied into a new
    // record. A NULL commit becomes an empty string because g_strlcpy needs a real source.
    const char *name = (const char *)sqlite3_column_text(stmt, 0);
    const char *commit_id = (const char *)sqlite3_column_text(stmt, 1);
    ctx->list = g_list_prepend(
        ctx->list, drov_branch_new(name, ctx->repo_id, commit_id ? commit_id : ""));
    return TRUE;
}

}  // namespace

GList *drov_branch_manager_get_branch_list(DrovBranchManager *mgr,
                                           const char *repo_id)
{
    [[maybe_unused]] g_autoptr(GMutexLocker) locker = g_mutex_locker_new(&mgr->lock);
    ListCtx ctx{repo_id, NULL};
    // SQLite ignores case in table names, so this is the same table as Branch.
    if (sqlite_foreach_row_bind(mgr->db,
                                "SELECT name, commit_id FROM branch WHERE "
                                "repo_id = ?",
                                collect_branch, &ctx, {repo_id}) < 0) {
        // Rows collected before the failure are dropped. NULL is also GLib's empty list, so a
        // failed query looks the same as a library without branches.
        drov_branch_list_free(ctx.list);
        return NULL;
    }
    // Prepending avoids a walk to the tail for each row but leaves C, B, A for rows A, B, C; this
    // restores the query's order.
    return g_list_reverse(ctx.list);
}
