// clone.db: the unfinished clone tasks, so that they survive a restart. The
// password of an encrypted library is never written; a row in CloneEncInfo
// marks such a task.
#include <jansson.h>
#include <string.h>

#include "common/db/db.h"
#include "clone-mgr-priv.h"
#include "sync-error.h"

namespace {

// Stores unfinished clone tasks in tables keyed by repo_id and rebuilds them from there. Saving
// writes the CloneTasks row first, then the encryption, version and JSON rows, and stops at the
// first failure. Loading walks CloneTasks, completes each task from the other tables and hands it
// to a callback together with a flag for encrypted libraries. The JSON holds optional fields and
// is left out when none is set; the parser takes its keys back one by one. The tables must have
// been created before a save, load or removal.
json_t *more_info_of(DrovCloneTask *t)
{
    if (!t->is_readonly && !t->server_url && !t->repo_salt && !t->username &&
        t->repo_creation_timestamp <= 0)
        return NULL;
    json_t *obj = json_object();
    json_object_set_new(obj, "is_readonly", json_integer(t->is_readonly));
    if (t->server_url)
        json_object_set_new(obj, "server_url", json_string(t->server_url));
    if (t->repo_salt)
        json_object_set_new(obj, "repo_salt", json_string(t->repo_salt));
    if (t->username)
        json_object_set_new(obj, "username", json_string(t->username));
    if (t->repo_creation_timestamp > 0)
        json_object_set_new(obj, "repo_creation_timestamp",
                            json_integer(t->repo_creation_timestamp));
    return obj;
}

// SQLite owns the column text and drops it at the next step or finalize, so the task needs its own
// copy. An SQL NULL stays NULL.
char *column_text(sqlite3_stmt *stmt, int i)
{
    const char *v = (const char *)sqlite3_column_text(stmt, i);
    return v ? g_strdup(v) : NULL;
}

struct LoadCtx {
    DrovCloneManager *mgr;
    void (*func)(DrovCloneManager *, DrovCloneTask *, gboolean);
};

gboolean load_row(sqlite3_stmt *stmt, void *data)
{
    LoadCtx *c = (LoadCtx *)data;
    sqlite3 *db = c->mgr->db;
    DrovCloneTask *t = clone_task_new(c->mgr);
    const char *id = (const char *)sqlite3_column_text(stmt, 0);
    // The id is set before anything else because the lookups below bind t->repo_id.
    g_strlcpy(t->repo_id, id ? id : "", sizeof(t->repo_id));
    // Columns are read by position from SELECT *: 1 name, 2 token, 4 worktree_parent, 8 email.
    // Changing the column order in clone_db_create_tables would put values into the wrong fields.
    t->repo_name = column_text(stmt, 1);
    t->token = column_text(stmt, 2);
    t->worktree = column_text(stmt, 4);
    t->email = column_text(stmt, 8);
    // The mere presence of the row marks the task as encrypted. Its passwd stays NULL here, so the
    // callback learns about the encryption only from this flag.
    gboolean encrypted = sqlite_row_exists_bind(
        db, "SELECT 1 FROM CloneEncInfo WHERE repo_id=?", {t->repo_id});
    if (encrypted) {
        sqlite3_stmt *s = sqlite_query_bind(
            db, "SELECT enc_version, random_key FROM CloneEncInfo WHERE repo_id=?", {t->repo_id});
        // If the row cannot be read, enc_version keeps the 1 given by clone_task_new.
        if (s && sqlite3_step(s) == SQLITE_ROW) {
            t->enc_version = sqlite3_column_int(s, 0);
            t->random_key = column_text(s, 1);
        }
        if (s)
            sqlite3_finalize(s);
    }
    t->repo_version = sqlite_get_int_bind(
        db, "SELECT repo_version FROM CloneVersionInfo WHERE repo_id=?", {t->repo_id});
    if (t->repo_version < 0)
        t->repo_version = 0;
    sqlite3_stmt *s =
        sqlite_query_bind(db, "SELECT more_info FROM CloneTasksMoreInfo WHERE repo_id=?",
                          {t->repo_id});
    // The parser copies what it keeps, so the statement can be finalized right after. Its result
    // is not looked at: a task with unreadable JSON is still loaded, with those fields at their
    // defaults.
    if (s && sqlite3_step(s) == SQLITE_ROW)
        clone_task_parse_more_info(t, (const char *)sqlite3_column_text(s, 0));
    if (s)
        sqlite3_finalize(s);
    // The task is not freed here; the callback has to keep it or release it with clone_task_free.
    c->func(c->mgr, t, encrypted);
    return TRUE;
}

}  // namespace

// Fields not set here start as 0 or NULL, which saving reads as "not given" and clone_task_free
// accepts.
DrovCloneTask *clone_task_new(DrovCloneManager *mgr)
{
    DrovCloneTask *t = g_new0(DrovCloneTask, 1);
    t->manager = mgr;
    t->error = SYNC_ERR_NONE;
    t->enc_version = 1;
    return t;
}

void clone_task_free(DrovCloneTask *t)
{
    if (!t)
        return;
    g_free(t->token);
    g_free(t->email);
    g_free(t->username);
    g_free(t->repo_name);
    g_free(t->worktree);
    if (t->passwd)
        memset(t->passwd, 0, strlen(t->passwd));
    g_free(t->passwd);
    g_free(t->repo_salt);
    g_free(t->random_key);
    g_free(t->server_url);
    g_free(t->effective_host);
    g_free(t);
}

// Missing keys and values of the wrong type leave the field as it was. NULL text is no error and
// gives 0; text that is not a JSON object gives -1 with the task untouched.
int clone_task_parse_more_info(DrovCloneTask *t, const char *text)
{
    if (!text)
        return 0;
    json_error_t jerr;
    json_t *obj = json_loads(text, 0, &jerr);
    if (!obj || !json_is_object(obj)) {
        g_warning("Failed to load more sync info from json: %s.\n", jerr.text);
        // json_decref accepts NULL, so this serves both text that failed to parse and valid JSON
        // that is an array.
        json_decref(obj);
        return -1;
    }
    json_t *v;
    // json_object_get lends its value without a new reference, so v is never released; strings are
    // copied because they go away with obj.
    if ((v = json_object_get(obj, "is_readonly")) && json_is_integer(v))
        t->is_readonly = (int)json_integer_value(v);
    if ((v = json_object_get(obj, "server_url")) && json_is_string(v)) {
        g_free(t->server_url);
        t->server_url = g_strdup(json_string_value(v));
        size_t n = strlen(t->server_url);
        // Just one slash is cut: "host/" becomes "host", while "host//" becomes "host/".
        if (n > 0 && t->server_url[n - 1] == '/')
            t->server_url[n - 1] = '\0';
    }
    if ((v = json_object_get(obj, "repo_salt")) && json_is_string(v)) {
        g_free(t->repo_salt);
        t->repo_salt = g_strdup(json_string_value(v));
    }
    if ((v = json_object_get(obj, "username")) && json_is_string(v)) {
        g_free(t->username);
        t->username = g_strdup(json_string_value(v));
    }
    // The timestamp may be an integer or a string of digits: "1500" gives 1500, while "", "-5" and
    // "12a" are ignored.
    if ((v = json_object_get(obj, "repo_creation_timestamp"))) {
        if (json_is_integer(v)) {
            t->repo_creation_timestamp = json_integer_value(v);
        } else if (json_is_string(v)) {
            const char *s = json_string_value(v);
            // Starting from "not empty" keeps an empty string from passing the digit loop and
            // being stored as 0.
            gboolean digits = *s != '\0';
            for (const char *p = s; *p; p++)
                digits = digits && g_ascii_isdigit(*p);
            if (digits)
                t->repo_creation_timestamp = g_ascii_strtoll(s, NULL, 10);
        }
    }
    if ((v = json_object_get(obj, "resync_enc_repo")) && json_is_integer(v))
        t->resync_enc_repo = json_integer_value(v) != 0;
    json_decref(obj);
    return 0;
}

// Can run at every start, since existing tables are kept. The first failing statement ends it with
// -1; the UPDATE stands last because it needs CloneTasks to exist.
int clone_db_create_tables(sqlite3 *db)
{
    const char *sql[] = {
        "CREATE TABLE IF NOT EXISTS CloneTasks (repo_id TEXT PRIMARY KEY, repo_name TEXT, "
        "token TEXT, dest_id TEXT,worktree_parent TEXT, passwd TEXT, server_addr TEXT, "
        "server_port TEXT, email TEXT);",
        "CREATE TABLE IF NOT EXISTS CloneTasksMoreInfo (repo_id TEXT PRIMARY KEY, "
        "more_info TEXT);",
        "CREATE TABLE IF NOT EXISTS CloneEncInfo (repo_id TEXT PRIMARY KEY, enc_version "
        "INTEGER, random_key TEXT);",
        "CREATE TABLE IF NOT EXISTS CloneVersionInfo (repo_id TEXT PRIMARY KEY, repo_version "
        "INTEGER);",
        "CREATE TABLE IF NOT EXISTS CloneServerURL (repo_id TEXT PRIMARY KEY, server_url "
        "TEXT);",
        // Passwords a previous version may have left in clear.
        "UPDATE CloneTasks SET passwd = NULL WHERE passwd IS NOT NULL;",
    };
    for (const char *s : sql)
        if (sqlite_exec_sql(db, s) < 0)
            return -1;
    return 0;
}

int clone_db_save_task(sqlite3 *db, DrovCloneTask *t)
{
    // The values follow the nine columns in table order, with dest_id, passwd, server_addr and
    // server_port written as NULL. REPLACE drops a row with the same repo_id, so saving a task
    // again updates it.
    int ret = sqlite_exec_bind(db,
                               "REPLACE INTO CloneTasks VALUES (?, ?, ?, NULL, ?, NULL, NULL, "
                               "NULL, ?)",
                               {t->repo_id, t->repo_name, t->token, t->worktree, t->email});
    // Only a password held in memory writes this row. A task without one, such as one just loaded,
    // leaves an existing row as it is.
    if (ret == 0 && t->passwd)
        ret = sqlite_exec_bind(db, "REPLACE INTO CloneEncInfo VALUES (?, ?, ?)",
                               {t->repo_id, t->enc_version, t->random_key});
    if (ret == 0)
        ret = sqlite_exec_bind(db, "REPLACE INTO CloneVersionInfo VALUES (?, ?)",
                               {t->repo_id, t->repo_version});
    // NULL either after an earlier failure or when there is nothing extra to store; in both cases
    // ret keeps its value.
    json_t *more = ret == 0 ? more_info_of(t) : NULL;
    if (more) {
        char *text = json_dumps(more, JSON_COMPACT);
        ret = sqlite_exec_bind(db, "REPLACE INTO CloneTasksMoreInfo VALUES (?, ?)",
                               {t->repo_id, text});
        // Jansson allocates the text with malloc unless told otherwise, hence free and not g_free.
        free(text);
        json_decref(more);
    }
    if (ret < 0)
        g_warning("[Clone mgr] failed to save task.\n");
    return ret;
}

void clone_db_remove_task(sqlite3 *db, const char *repo_id)
{
    // CloneTasks goes first because loading starts from it: if a later statement fails, the rows
    // left in the other tables do not bring the task back.
    for (const char *sql : {"DELETE FROM CloneTasks WHERE repo_id=?",
                            "DELETE FROM CloneEncInfo WHERE repo_id=?",
                            "DELETE FROM CloneVersionInfo WHERE repo_id=?",
                            "DELETE FROM CloneTasksMoreInfo WHERE repo_id=?"})
        if (sqlite_exec_bind(db, sql, {repo_id}) < 0)
            return;
}

int clone_db_load_tasks(DrovCloneManager *mgr,
                        void (*func)(DrovCloneManager *, DrovCloneTask *, gboolean))
{
    LoadCtx c = {mgr, func};
    // Each callback runs inside this walk, so c may live on the stack. Any result that is not
    // negative becomes 0.
    return sqlite_foreach_row(mgr->db, "SELECT * FROM CloneTasks", load_row, &c) < 0 ? -1 : 0;
}
