// FileSyncError rows and the notifications of new errors.
#include "repo-sync-errors.h"

#include <jansson.h>
#include <string.h>

#include "common/utils/ids.h"
#include "mq-mgr.h"
#include "repo-db.h"
#include "session.h"
#include "lib/repo.h"

namespace {

// What was last announced for one library and path, kept in mgr->sync_errors with the newest entry
// at the head. path is NULL for an error of the whole library. The entry owns both strings.
struct NotifiedError {
    char repo_id[37];
    char *repo_name;
    char *path;
    int err_id;
    gint64 time;
};

// g_strcmp0 takes two NULL paths as equal, so an error of the whole library matches only another
// one of the whole library.
gboolean same_error(const NotifiedError *e, const char *repo_id, const char *path)
{
    return strcmp(e->repo_id, repo_id) == 0 && g_strcmp0(e->path, path) == 0;
}

void notify(DrovRepoManager *mgr, const char *repo_id, const char *repo_name, const char *path,
            int err_id)
{
    if (!mgr->session || !mgr->session->mq_mgr)
        return;
    json_t *obj = json_object();
    json_object_set_new(obj, "repo_id", json_string(repo_id));
    // json_string gives NULL for a NULL string and the key would then be missing, so an unknown
    // name is sent as an empty one.
    json_object_set_new(obj, "repo_name", json_string(repo_name ? repo_name : ""));
    // The key is left out for an error of the whole library.
    if (path)
        json_object_set_new(obj, "path", json_string(path));
    json_object_set_new(obj, "err_id", json_integer(err_id));
    char *content = json_dumps(obj, JSON_PRESERVE_ORDER);
    json_decref(obj);
    if (content)
        drovik_mq_manager_push(mgr->session->mq_mgr, "sync.error", content);
    // json_dumps allocates with malloc unless jansson is told otherwise, hence free and not
    // g_free.
    free(content);
}

// TRUE when the client must hear of this error.
gboolean remember(DrovRepoManager *mgr, const char *repo_id, const char *repo_name,
                  const char *path, int err_id)
{
    gint64 now = g_get_real_time() / G_USEC_PER_SEC;
    g_mutex_lock(&mgr->errors_lock);
    NotifiedError *found = NULL;
    for (GList *l = mgr->sync_errors->head; l && !found; l = l->next)
        if (same_error((NotifiedError *)l->data, repo_id, path))
            found = (NotifiedError *)l->data;
    // Only the latest error of a path is remembered. If one path reports errors 5, 5, 7 and 5 in
    // turn, the first, third and fourth are announced and the second is not.
    gboolean send = !found || found->err_id != err_id;
    if (found) {
        found->err_id = err_id;
        // The entry keeps its place in the queue, so the trimming below goes by when a path was
        // first added, not by this time.
        found->time = now;
    } else {
        NotifiedError *e = g_new0(NotifiedError, 1);
        g_strlcpy(e->repo_id, repo_id, sizeof(e->repo_id));
        e->repo_name = g_strdup(repo_name);
        e->path = g_strdup(path);
        e->err_id = err_id;
        e->time = now;
        g_queue_push_head(mgr->sync_errors, e);
        // The oldest announcement is forgotten first; at worst it is
        // announced once more.
        while (g_queue_get_length(mgr->sync_errors) > REPO_NOTIFIED_ERRORS_MAX)
            repo_notified_error_free(g_queue_pop_tail(mgr->sync_errors));
    }
    g_mutex_unlock(&mgr->errors_lock);
    return send;
}

// Row callback of drov_repo_manager_get_file_sync_errors. Columns are read by position, so the
// order here and in its SELECT must change together.
gboolean collect_error(sqlite3_stmt *stmt, void *data)
{
    GObject *record = (GObject *)g_object_new(
        DROVIK_TYPE_FILE_SYNC_ERROR, "id", sqlite3_column_int(stmt, 0), "repo-id",
        (const char *)sqlite3_column_text(stmt, 1), "repo-name",
        (const char *)sqlite3_column_text(stmt, 2), "path",
        (const char *)sqlite3_column_text(stmt, 3), "err-id", sqlite3_column_int(stmt, 4),
        "timestamp", (gint64)sqlite3_column_int64(stmt, 5), NULL);
    *(GList **)data = g_list_prepend(*(GList **)data, record);
    return TRUE;
}

}  // namespace

void repo_notified_error_free(gpointer entry)
{
    NotifiedError *e = (NotifiedError *)entry;
    if (!e)
        return;
    g_free(e->repo_name);
    g_free(e->path);
    g_free(e);
}

// Replaces the row of this library and path. Both statements run under one hold of db_lock, so no
// other holder of the lock sees the path between its old and its new row.
int save_file_sync_error(DrovRepoManager *mgr, const char *repo_id, const char *repo_name,
                         const char *path, int err_id)
{
    if (!repo_id || !is_uuid_valid(repo_id))
        return -1;
    long long now = g_get_real_time() / G_USEC_PER_SEC;
    g_mutex_lock(&mgr->db_lock);
    // Stays -1 when the database is not open.
    int ret = -1;
    if (mgr->db) {
        // In SQL a comparison with NULL is never true, so "path=?" bound to NULL would delete
        // nothing and rows for the whole library would pile up. They need the IS NULL form.
        ret = path ? sqlite_exec_bind(mgr->db,
                                      "DELETE FROM FileSyncError WHERE repo_id=? AND path=?",
                                      {repo_id, path})
                   : sqlite_exec_bind(mgr->db,
                                      "DELETE FROM FileSyncError WHERE repo_id=? AND path IS NULL",
                                      {repo_id});
        // Inserting after a failed delete could leave two rows for one path.
        if (ret == 0)
            ret = sqlite_exec_bind(mgr->db,
                                   "INSERT INTO FileSyncError (repo_id, repo_name, path, err_id, "
                                   "timestamp) VALUES (?, ?, ?, ?, ?)",
                                   {repo_id, repo_name, path, err_id, now});
    }
    g_mutex_unlock(&mgr->db_lock);
    return ret;
}

void send_file_sync_error(DrovRepoManager *mgr, const char *repo_id, const char *repo_name,
                          const char *path, int err_id)
{
    // g_strdup(NULL) is NULL, so a missing name leads to the lookup below.
    g_autofree char *name = g_strdup(repo_name);
    if (!name) {
        DrovRepo *repo = drov_repo_manager_get_repo(mgr, repo_id);
        if (!repo)
            return;
        name = g_strdup(repo->name);
    }
    // The result is ignored on purpose of flow: the task error and the notification go ahead even
    // when no row could be written.
    save_file_sync_error(mgr, repo_id, name, path, err_id);
    // Set on every call, also for a repeated error; only the notification is held back for
    // repeats.
    if (mgr->hooks.set_task_error)
        mgr->hooks.set_task_error(mgr->hooks.data, repo_id, err_id);
    // remember has released errors_lock by the time it returns, so the message is pushed without
    // holding it.
    if (remember(mgr, repo_id, name, path, err_id))
        notify(mgr, repo_id, name, path, err_id);
}

// A NULL path matches no row here, because "path=?" is never true for NULL. Errors of the whole
// library are removed by row id or through drov_repo_manager_del_repo_file_sync_errors.
int del_file_sync_error(DrovRepoManager *mgr, const char *repo_id, const char *path, int err_id)
{
    return repo_db_exec(mgr, "DELETE FROM FileSyncError WHERE repo_id=? AND path=? AND err_id=?",
                        {repo_id, path, err_id});
}

GList *drov_repo_manager_get_file_sync_errors(DrovRepoManager *mgr, int offset, int limit)
{
    GList *list = NULL;
    // The values are bound in the order of the SQL, limit before offset, the reverse of the
    // parameters. With offset 40 and limit 20 the 40 highest ids are skipped and the next 20
    // returned.
    repo_db_foreach(mgr,
                    "SELECT id, repo_id, repo_name, path, err_id, timestamp FROM FileSyncError "
                    "ORDER BY id DESC LIMIT ? OFFSET ?",
                    collect_error, &list, {limit, offset});
    // collect_error prepends each row, so the list is turned round to put the highest id first
    // again.
    return g_list_reverse(list);
}

int drov_repo_manager_del_file_sync_error_by_id(DrovRepoManager *mgr, int id)
{
    return repo_db_exec(mgr, "DELETE FROM FileSyncError WHERE id=?", {id});
}

int drov_repo_manager_del_repo_file_sync_errors(DrovRepoManager *mgr, const char *repo_id,
                                                int err_id)
{
    if (err_id < 0)
        return repo_db_exec(mgr, "DELETE FROM FileSyncError WHERE repo_id=?", {repo_id});
    return repo_db_exec(mgr, "DELETE FROM FileSyncError WHERE repo_id=? AND err_id=?",
                        {repo_id, err_id});
}
