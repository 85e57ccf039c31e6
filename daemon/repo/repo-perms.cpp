// Folder permissions: FolderUserPerms, FolderGroupPerms and their caches.
#include "repo-perms.h"

#include <string.h>

#include "common/utils/ids.h"
#include "repo-db.h"

namespace {

// This table and the three below are indexed by the permission type, user first, so the type
// constants must match that order and valid_type must pass before any lookup.
const char *const load_sql[] = {
    "SELECT path, permission FROM FolderUserPerms WHERE repo_id = ?",
    "SELECT path, permission FROM FolderGroupPerms WHERE repo_id = ?"};
const char *const delete_one_sql[] = {
    "DELETE FROM FolderUserPerms WHERE repo_id = ? and path = ?",
    "DELETE FROM FolderGroupPerms WHERE repo_id = ? and path = ?"};
const char *const delete_all_sql[] = {"DELETE FROM FolderUserPerms WHERE repo_id = ?",
                                      "DELETE FROM FolderGroupPerms WHERE repo_id = ?"};
const char *const insert_sql[] = {"INSERT INTO FolderUserPerms VALUES (?, ?, ?)",
                                  "INSERT INTO FolderGroupPerms VALUES (?, ?, ?)"};

// Descending order puts a folder before its parents: "/docs/sub", then "/docs", then "/". The
// first match in lookup is the longest one only because of this, so each cached list must keep
// this order.
gint compare_desc(gconstpointer a, gconstpointer b)
{
    return -strcmp(((const FolderPerm *)a)->path, ((const FolderPerm *)b)->path);
}

// Any type but user gets the group table, so callers check the type first.
GHashTable *cache_of(DrovRepoManager *mgr, int type)
{
    return type == FOLDER_PERM_TYPE_USER ? mgr->user_perms : mgr->group_perms;
}

gboolean valid_type(int type, const char *func)
{
    if (type == FOLDER_PERM_TYPE_USER || type == FOLDER_PERM_TYPE_GROUP)
        return TRUE;
    g_critical("%s: assertion '(type == FOLDER_PERM_TYPE_USER || type == "
               "FOLDER_PERM_TYPE_GROUP)' failed", func);
    return FALSE;
}

// Rows with a NULL column are skipped. The list comes out unsorted and is sorted by the caller
// once complete.
gboolean collect_perm(sqlite3_stmt *stmt, void *data)
{
    const char *path = (const char *)sqlite3_column_text(stmt, 0);
    const char *perm = (const char *)sqlite3_column_text(stmt, 1);
    if (path && perm)
        *(GList **)data = g_list_prepend(*(GList **)data, folder_perm_new(path, perm));
    return TRUE;
}

// The copy shares no nodes or strings with the caller's list, which stays the caller's to free.
GList *copy_sorted(GList *perms)
{
    GList *copy = NULL;
    for (GList *l = perms; l; l = l->next) {
        FolderPerm *p = (FolderPerm *)l->data;
        copy = g_list_prepend(copy, folder_perm_new(p->path, p->permission));
    }
    return g_list_sort(copy, compare_desc);
}

// Takes the library's cached list out of the cache to change it; the
// cache's copy of the id goes with the entry. perm_lock held.
GList *cache_take(DrovRepoManager *mgr, int type, const char *repo_id)
{
    // Stealing hands over the key and the list without running the table's destroy functions, so
    // the list survives and the key must be freed here. A library with no entry gives NULL, which
    // is an empty list.
    gpointer key = NULL, list = NULL;
    if (g_hash_table_steal_extended(cache_of(mgr, type), repo_id, &key, &list))
        g_free(key);
    return (GList *)list;
}

// Replaces the library's cached list (NULL drops it); perm_lock held.
void cache_set(DrovRepoManager *mgr, int type, const char *repo_id, GList *list)
{
    // An empty GList is NULL, so a library whose last permission goes loses its entry instead of
    // keeping an empty one.
    if (list)
        g_hash_table_replace(cache_of(mgr, type), g_strdup(repo_id), list);
    else
        g_hash_table_remove(cache_of(mgr, type), repo_id);
}

// The permission of the longest folder holding rooted (or being it).
const char *lookup(GList *perms, const char *rooted)
{
    // The result points into the list, so it may be used only while perm_lock is held.
    for (GList *l = perms; l; l = l->next) {
        FolderPerm *p = (FolderPerm *)l->data;
        size_t n = strlen(p->path);
        // The character after the prefix must end the path or be a slash: "/docs" covers "/docs"
        // and "/docs/a" but not "/docs2". The root needs its own test, since in "/docs" the
        // character after "/" is "d".
        if (strcmp(p->path, "/") == 0 ||
            (strncmp(rooted, p->path, n) == 0 && (rooted[n] == '\0' || rooted[n] == '/')))
            return p->permission;
    }
    return NULL;
}

}  // namespace

FolderPerm *folder_perm_new(const char *path, const char *permission)
{
    FolderPerm *perm = g_new0(FolderPerm, 1);
    perm->path = g_strdup(path);
    perm->permission = g_strdup(permission);
    return perm;
}

void folder_perm_free(FolderPerm *perm)
{
    if (!perm)
        return;
    g_free(perm->path);
    g_free(perm->permission);
    g_free(perm);
}

void folder_perm_list_free(GList *perms)
{
    g_list_free_full(perms, (GDestroyNotify)folder_perm_free);
}

// The result is the caller's, sorted for lookup. NULL stands both for no permissions and for a
// failure.
GList *load_folder_perms_for_repo(DrovRepoManager *mgr, const char *repo_id, int type)
{
    if (!valid_type(type, "load_folder_perms_for_repo"))
        return NULL;
    GList *perms = NULL;
    // Rows collected before the failure are freed, so no partial list is returned.
    if (repo_db_foreach(mgr, load_sql[type], collect_perm, &perms, {repo_id}) < 0) {
        folder_perm_list_free(perms);
        return NULL;
    }
    return g_list_sort(perms, compare_desc);
}

void folder_perms_load_repo(DrovRepoManager *mgr, const char *repo_id)
{
    // The database is read before perm_lock is taken, so path checks do not wait for it. Both
    // lists are then swapped under one hold, and no check sees a new user list beside an old group
    // list.
    GList *user = load_folder_perms_for_repo(mgr, repo_id, FOLDER_PERM_TYPE_USER);
    GList *group = load_folder_perms_for_repo(mgr, repo_id, FOLDER_PERM_TYPE_GROUP);
    g_mutex_lock(&mgr->perm_lock);
    cache_set(mgr, FOLDER_PERM_TYPE_USER, repo_id, user);
    cache_set(mgr, FOLDER_PERM_TYPE_GROUP, repo_id, group);
    g_mutex_unlock(&mgr->perm_lock);
}

void folder_perms_drop_repo(DrovRepoManager *mgr, const char *repo_id)
{
    g_mutex_lock(&mgr->perm_lock);
    g_hash_table_remove(mgr->user_perms, repo_id);
    g_hash_table_remove(mgr->group_perms, repo_id);
    g_mutex_unlock(&mgr->perm_lock);
}

// The database is written first and the cache follows only on success. The caller keeps perm, as
// its strings are copied. A NULL perm is accepted as nothing to do.
int drov_repo_manager_update_folder_perm(DrovRepoManager *mgr, const char *repo_id, int type,
                                         FolderPerm *perm)
{
    if (!valid_type(type, "drov_repo_manager_update_folder_perm"))
        return -1;
    if (!perm)
        return 0;
    if (!repo_id || !is_uuid_valid(repo_id) || !perm->path || !perm->permission)
        return -1;
    // Deleting the old row first leaves one row for each folder, whether or not it had a
    // permission before.
    if (repo_db_exec(mgr, delete_one_sql[type], {repo_id, perm->path}) < 0) {
        g_warning("Failed to remove folder perm for %.8s(%s).\n", repo_id, perm->path);
        return -1;
    }
    if (repo_db_exec(mgr, insert_sql[type], {repo_id, perm->path, perm->permission}) < 0) {
        g_warning("Failed to insert folder perm for %.8s(%s).\n", repo_id, perm->path);
        return -1;
    }
    g_mutex_lock(&mgr->perm_lock);
    GHashTable *cache = cache_of(mgr, type);
    GList *list = (GList *)g_hash_table_lookup(cache, repo_id);
    gboolean found = FALSE;
    for (GList *l = list; l && !found; l = l->next) {
        FolderPerm *p = (FolderPerm *)l->data;
        // Sorting depends on the path alone, so changing the permission in place keeps the order
        // and the list's head.
        if (strcmp(p->path, perm->path) == 0) {
            g_free(p->permission);
            p->permission = g_strdup(perm->permission);
            found = TRUE;
        }
    }
    if (!found) {
        // An insertion may change the head, so the entry has to be replaced. The list is taken out
        // first, as replacing it in place could have the table free nodes that the new list still
        // uses.
        list = cache_take(mgr, type, repo_id);
        list = g_list_insert_sorted(list, folder_perm_new(perm->path, perm->permission),
                                    compare_desc);
        cache_set(mgr, type, repo_id, list);
    }
    g_mutex_unlock(&mgr->perm_lock);
    return 0;
}

// Only the path is used to choose what goes; the permission may be NULL. As in the update, the
// cache is touched only after the database succeeded.
int drov_repo_manager_delete_folder_perm(DrovRepoManager *mgr, const char *repo_id, int type,
                                         FolderPerm *perm)
{
    if (!valid_type(type, "drov_repo_manager_delete_folder_perm"))
        return -1;
    if (!perm)
        return 0;
    if (!repo_id || !is_uuid_valid(repo_id) || !perm->path)
        return -1;
    gboolean all = *perm->path == '\0';
    int ret = all ? repo_db_exec(mgr, delete_all_sql[type], {repo_id})
                  : repo_db_exec(mgr, delete_one_sql[type], {repo_id, perm->path});
    if (ret < 0) {
        g_warning("Failed to remove folder perm for %.8s.\n", repo_id);
        return -1;
    }
    g_mutex_lock(&mgr->perm_lock);
    GHashTable *cache = cache_of(mgr, type);
    if (all) {
        g_hash_table_remove(cache, repo_id);
    } else {
        GList *list = (GList *)g_hash_table_lookup(cache, repo_id);
        for (GList *l = list; l; l = l->next) {
            FolderPerm *p = (FolderPerm *)l->data;
            if (strcmp(p->path, perm->path) == 0) {
                // The list taken out is the one being walked, so l is still a node of it. The link
                // is freed here, which is why the loop must break rather than go on to l->next.
                list = g_list_delete_link(cache_take(mgr, type, repo_id), l);
                folder_perm_free(p);
                cache_set(mgr, type, repo_id, list);
                break;
            }
        }
    }
    g_mutex_unlock(&mgr->perm_lock);
    return 0;
}

// Replaces the library's whole list of this type; an empty list clears it. The caller keeps perms.
int drov_repo_manager_update_folder_perms(DrovRepoManager *mgr, const char *repo_id, int type,
                                          GList *perms)
{
    if (!valid_type(type, "drov_repo_manager_update_folder_perms"))
        return -1;
    if (!repo_id || !is_uuid_valid(repo_id))
        return -1;
    // One locking of the database for the whole replacement.
    g_mutex_lock(&mgr->db_lock);
    // Without an open database the replacement fails and the cache stays as it was.
    int ret = mgr->db && sqlite_begin_transaction(mgr->db) == 0 ? 0 : -1;
    if (ret == 0 && sqlite_exec_bind(mgr->db, delete_all_sql[type], {repo_id}) < 0) {
        g_warning("Failed to remove folder perms for %.8s.\n", repo_id);
        ret = -1;
    }
    // Stops at the first failed insert; the rollback below then restores the earlier rows,
    // including those just deleted.
    for (GList *l = perms; ret == 0 && l; l = l->next) {
        FolderPerm *p = (FolderPerm *)l->data;
        if (sqlite_exec_bind(mgr->db, insert_sql[type], {repo_id, p->path, p->permission}) < 0) {
            g_warning("Failed to insert folder perms for %.8s.\n", repo_id);
            ret = -1;
        }
    }
    if (ret == 0)
        ret = sqlite_end_transaction(mgr->db);
    else if (mgr->db)
        sqlite_rollback_transaction(mgr->db);
    g_mutex_unlock(&mgr->db_lock);
    if (ret < 0)
        return -1;
    // The cache changes only after the commit. It is copied outside both locks, and db_lock is
    // released before perm_lock is taken, so the two are not nested here.
    GList *sorted = copy_sorted(perms);
    g_mutex_lock(&mgr->perm_lock);
    cache_set(mgr, type, repo_id, sorted);
    g_mutex_unlock(&mgr->perm_lock);
    return 0;
}

int drov_repo_manager_update_folder_perm_timestamp(DrovRepoManager *mgr, const char *repo_id,
                                                   gint64 timestamp)
{
    // The gint64 is cast to the integer type the binding list is given.
    return repo_db_exec(mgr, "REPLACE INTO FolderPermTimestamp VALUES (?, ?)",
                        {repo_id, (long long)timestamp});
}

gint64 drov_repo_manager_get_folder_perm_timestamp(DrovRepoManager *mgr, const char *repo_id)
{
    return repo_db_get_int64(mgr, "SELECT timestamp FROM FolderPermTimestamp WHERE repo_id = ?",
                             {repo_id});
}

gboolean is_path_writable(DrovRepoManager *mgr, const char *repo_id, gboolean is_readonly,
                          const char *path)
{
    // Permissions are matched against paths with a leading slash, while callers pass them without
    // one: "docs/a" becomes "/docs/a", and NULL or an empty path becomes "/".
    g_autofree char *rooted = g_strconcat("/", path ? path : "", NULL);
    g_mutex_lock(&mgr->perm_lock);
    // A user permission wins over a group one even when its folder is shorter: with user "/" as
    // "r" and group "/docs" as "rw", "docs/a" is not writable.
    const char *perm = lookup((GList *)g_hash_table_lookup(mgr->user_perms, repo_id), rooted);
    if (!perm)
        perm = lookup((GList *)g_hash_table_lookup(mgr->group_perms, repo_id), rooted);
    // Any permission other than "rw" denies writing; the library's own flag decides only when no
    // folder matches. The comparison comes before the unlock because perm points into the cache.
    gboolean writable = perm ? strcmp(perm, "rw") == 0 : !is_readonly;
    g_mutex_unlock(&mgr->perm_lock);
    return writable;
}

gboolean drov_repo_manager_is_path_writable(DrovRepoManager *mgr, const char *repo_id,
                                            const char *path)
{
    DrovRepo *repo = drov_repo_manager_get_repo(mgr, repo_id);
    // An unknown library counts as not writable.
    if (!repo) {
        g_warning("Failed to get repo %s.\n", repo_id ? repo_id : "(null)");
        return FALSE;
    }
    return is_path_writable(mgr, repo_id, repo->is_readonly, path);
}
