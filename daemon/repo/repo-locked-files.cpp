// LockedFiles rows and their in-memory sets.
#include "repo-locked-files.h"

#include "common/utils/text.h"
#include "log.h"
#include "repo-db.h"

namespace {

// The zeroed allocation leaves file_id as an empty string when none is given, which is the usual
// state of a "delete" entry.
LockedFile *locked_file_new(const char *operation, gint64 old_mtime, const char *file_id)
{
    LockedFile *file = g_new0(LockedFile, 1);
    file->operation = g_strdup(operation);
    file->old_mtime = old_mtime;
    if (file_id)
        drov_bounded_copy(file->file_id, file_id, sizeof(file->file_id));
    return file;
}

void locked_file_free(LockedFile *file)
{
    g_free(file->operation);
    g_free(file);
}

// Turns one row into a set entry; a row without a path or an operation is skipped. Replacing frees
// the previous key and entry, so if a path came twice the later row would win.
gboolean collect_row(sqlite3_stmt *stmt, void *data)
{
    LockedFileSet *set = (LockedFileSet *)data;
    const char *path = (const char *)sqlite3_column_text(stmt, 0);
    const char *op = (const char *)sqlite3_column_text(stmt, 1);
    if (path && op)
        g_hash_table_replace(set->locked_files, g_strdup(path),
                             locked_file_new(op, sqlite3_column_int64(stmt, 2),
                                             (const char *)sqlite3_column_text(stmt, 3)));
    return TRUE;
}

}  // namespace

// Never returns NULL: a library without rows gets an empty set. The caller frees it with
// locked_file_set_free. The set only borrows mgr, which must outlive it because adding and
// removing go through its database.
LockedFileSet *drov_repo_manager_load_locked_files(DrovRepoManager *mgr, const char *repo_id)
{
    LockedFileSet *set = g_new0(LockedFileSet, 1);
    set->mgr = mgr;
    drov_bounded_copy(set->repo_id, repo_id, sizeof(set->repo_id));
    set->locked_files =
        g_hash_table_new_full(g_str_hash, g_str_equal, g_free, (GDestroyNotify)locked_file_free);
    repo_db_foreach(mgr, "SELECT path, operation, old_mtime, file_id FROM LockedFiles "
                         "WHERE repo_id = ?",
                    collect_row, set, {repo_id});
    return set;
}

int locked_file_set_add(LockedFileSet *set, const char *path, const char *operation,
                        gint64 old_mtime, const char *file_id)
{
    LockedFile *file = (LockedFile *)g_hash_table_lookup(set->locked_files, path);
    if (file) {
        drovik_debug(DROVIK_DEBUG_SYNC, "Update locked file record %.8s, %s, %s.\n",
                     set->repo_id, path, operation);
        // The row is written before the entry changes, so a failed write leaves both at the old
        // state. Neither touches old_mtime: adding a path as "update" with 100 and then as
        // "delete" with 200 leaves "delete" with 100.
        if (repo_db_exec(set->mgr,
                         "UPDATE LockedFiles SET operation = ?, file_id = ? "
                         "WHERE repo_id = ? AND path = ?",
                         {operation, file_id, set->repo_id, path}) < 0) {
            g_warning("Failed to update locked file %s to db.\n", path);
            return -1;
        }
        g_free(file->operation);
        file->operation = g_strdup(operation);
        // A NULL file_id clears the old one, so an entry that turns from "update" to "delete" does
        // not keep the id of a version it no longer waits for.
        drov_bounded_copy(file->file_id, file_id ? file_id : "", sizeof(file->file_id));
        return 0;
    }
    drovik_debug(DROVIK_DEBUG_SYNC, "New locked file record %.8s, %s, %s, %lli.\n", set->repo_id,
                 path, operation, (long long)old_mtime);
    if (repo_db_exec(set->mgr, "INSERT INTO LockedFiles VALUES (?, ?, ?, ?, ?, NULL)",
                     {set->repo_id, path, operation, (long long)old_mtime, file_id}) < 0) {
        g_warning("Failed to insert locked file %s to db.\n", path);
        return -1;
    }
    g_hash_table_insert(set->locked_files, g_strdup(path),
                        locked_file_new(operation, old_mtime, file_id));
    return 0;
}

int locked_file_set_remove(LockedFileSet *set, const char *path, gboolean keep_in_memory)
{
    // A path that is not in the set counts as success, so callers need not look it up first.
    if (!g_hash_table_contains(set->locked_files, path))
        return 0;
    drovik_debug(DROVIK_DEBUG_SYNC, "Remove locked file record %.8s, %s.\n", set->repo_id, path);
    if (repo_db_exec(set->mgr, "DELETE FROM LockedFiles WHERE repo_id = ? AND path = ?",
                     {set->repo_id, path}) < 0) {
        g_warning("Failed to remove locked file %s from db.\n", path);
        return -1;
    }
    // With keep_in_memory only the row goes. A caller walking locked_files with an iterator needs
    // this, because removing an entry here would invalidate the iterator.
    if (!keep_in_memory)
        g_hash_table_remove(set->locked_files, path);
    return 0;
}

// Accepts a NULL set. The entry returned still belongs to the set and is gone once it is removed
// or the set is freed.
LockedFile *locked_file_set_lookup(LockedFileSet *set, const char *path)
{
    return set ? (LockedFile *)g_hash_table_lookup(set->locked_files, path) : NULL;
}

void locked_file_set_free(LockedFileSet *set)
{
    if (!set)
        return;
    // The table's destroy functions free the paths and entries; the rows in the database stay for
    // the next load.
    g_hash_table_destroy(set->locked_files);
    g_free(set);
}
