/*
 * Keeps the daemon's settings as text in a key and value table of SQLite and gives typed access to
 * them. Reads go to the database, with the boolean and integer getters built on the string getter.
 * A write goes to the database first and then refreshes the session's copy of the value, if it has
 * one. One mutex, config_lock, guards the database handle and the string copies; since the public
 * getters and setters take it themselves, they must not be called with it held.
 */
#include "daemon/session-config.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/db/db.h"

namespace {

// Locks the configuration for the life of a scope.
struct ConfigLock {
    GMutex *m;
    // The destructor releases the mutex on every return path, which the early returns below rely
    // on. A GMutex is not recursive, so a second ConfigLock in the same thread would hang.
    explicit ConfigLock(DrovikSession *s) : m(&s->config_lock) { g_mutex_lock(m); }
    ~ConfigLock() { g_mutex_unlock(m); }
};

// Optional blanks and sign, then decimal digits; none reads as 0.
int leading_digits_value(const char *text)
{
    gint64 v = g_ascii_strtoll(text, NULL, 10);
    // Limits the 64-bit result before the cast: "3000000000" gives 2147483647 instead of a wrapped
    // negative number.
    return (int)CLAMP(v, G_MININT, G_MAXINT);
}

void replace_text(char **field, const char *value)
{
    // Frees the old text before copying, so value must not point into *field. A NULL value clears
    // the field.
    g_free(*field);
    *field = g_strdup(value);
}

// A string write that the session uses at once. Called with config_lock held.
void update_copy_from_string(DrovikSession *s, const char *key, const char *value)
{
    // Two flags, because keys differ in their default. Those that are off by default need exactly
    // "true"; those that are on by default need exactly "false" to go off. A value of "yes"
    // therefore leaves use_proxy off and auto_lock_file on, just as the getters read it.
    gboolean is_true = g_strcmp0(value, "true") == 0;
    gboolean is_false = g_strcmp0(value, "false") == 0;
    if (g_strcmp0(key, "client_name") == 0)
        replace_text(&s->client_name, value);
    else if (g_strcmp0(key, "sync_extra_temp_file") == 0)
        g_atomic_int_set(&s->sync_extra_temp_file, is_true);
    else if (g_strcmp0(key, "auto_lock_file") == 0)
        g_atomic_int_set(&s->auto_lock_file, !is_false);
    else if (g_strcmp0(key, "metadata_check_enabled") == 0)
        g_atomic_int_set(&s->metadata_check_enabled, !is_false);
    else if (g_strcmp0(key, "disable_verify_certificate") == 0)
        g_atomic_int_set(&s->disable_verify_certificate, is_true);
    else if (g_strcmp0(key, "use_proxy") == 0)
        g_atomic_int_set(&s->use_proxy, is_true);
    else if (g_strcmp0(key, "proxy_type") == 0)
        replace_text(&s->proxy.type, g_strcmp0(value, "none") == 0 ? NULL : value);
    else if (g_strcmp0(key, "proxy_addr") == 0)
        replace_text(&s->proxy.addr, value);
    else if (g_strcmp0(key, "proxy_username") == 0)
        replace_text(&s->proxy.username, value);
    else if (g_strcmp0(key, "proxy_password") == 0)
        replace_text(&s->proxy.password, value);
}

// Integer counterpart of the string update, also called with config_lock held. Keys not named here
// are stored without touching a copy.
void update_copy_from_int(DrovikSession *s, const char *key, int value)
{
    if (g_strcmp0(key, "proxy_port") == 0)
        g_atomic_int_set(&s->proxy.port, value);
    else if (g_strcmp0(key, "delete_confirm_threshold") == 0)
        g_atomic_int_set(&s->delete_confirm_threshold, value);
}

// The database holds the proxy password: create it readable by the user
// only, and tighten a file left by an older build.
int restrict_db_file(const char *db_path)
{
    // The mode given to open applies only when the file is created; fchmod then sets it on a file
    // that already exists, and also undoes the effect of the umask.
    int fd = open(db_path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || fchmod(fd, 0600) < 0) {
        // Logged before close, which could change errno.
        g_warning("Failed to protect %s: %s.\n", db_path, g_strerror(errno));
        if (fd >= 0)
            close(fd);
        return -1;
    }
    close(fd);
    return 0;
}

}  // namespace

sqlite3 *drovik_config_open_db(const char *db_path)
{
    sqlite3 *db = NULL;
    // The permissions are set before SQLite opens the file, so no row is written while others
    // could read it.
    if (restrict_db_file(db_path) < 0 || sqlite_open_db(db_path, &db) < 0)
        return NULL;
    if (sqlite_exec_sql(db, "CREATE TABLE IF NOT EXISTS Config "
                            "(key TEXT PRIMARY KEY, value TEXT);") < 0) {
        // Without its table the database is of no use, so the handle is closed here and the caller
        // just sees NULL.
        sqlite_close_db(db);
        return NULL;
    }
    return db;
}

// Returns a newly allocated string that the caller frees, or NULL when the key is NULL or the
// database is not open. The other getters pass through here and so inherit its locking.
char *drovik_session_config_get_string(DrovikSession *session, const char *key)
{
    ConfigLock lock(session);
    if (!session->config_db || !key)
        return NULL;
    return sqlite_get_string_bind(session->config_db,
                                  "SELECT value FROM Config WHERE key=?", {key});
}

gboolean drovik_session_config_get_bool(DrovikSession *session, const char *key)
{
    char *v = drovik_session_config_get_string(session, key);
    // g_strcmp0 accepts NULL, so a missing key compares unequal and reads as FALSE.
    gboolean ret = g_strcmp0(v, "true") == 0;
    g_free(v);
    return ret;
}

gboolean drovik_session_config_get_bool_default_true(DrovikSession *session,
                                                     const char *key)
{
    char *v = drovik_session_config_get_string(session, key);
    // Inverted test: a missing key or unknown text gives TRUE, and just the exact text "false"
    // turns it off.
    gboolean ret = g_strcmp0(v, "false") != 0;
    g_free(v);
    return ret;
}

int drovik_session_config_get_int(DrovikSession *session, const char *key,
                                  gboolean *exists)
{
    char *v = drovik_session_config_get_string(session, key);
    // Without exists a caller can't tell a missing key from a stored "-1", since both return -1.
    if (exists)
        *exists = v != NULL;
    int ret = v ? leading_digits_value(v) : -1;
    g_free(v);
    return ret;
}

gboolean drovik_session_config_exists(DrovikSession *session, const char *key)
{
    ConfigLock lock(session);
    // Tested under the lock, because closing sets config_db to NULL under the same lock.
    if (!session->config_db || !key)
        return FALSE;
    return sqlite_row_exists_bind(session->config_db,
                                  "SELECT 1 FROM Config WHERE key=?", {key});
}

int drovik_session_config_set_string(DrovikSession *session, const char *key,
                                     const char *value)
{
    if (!key || !value)
        return -1;
    // Held across the database write and the update of the copy, so two writers can't leave the
    // database with one value and the session with the other.
    ConfigLock lock(session);
    if (!session->config_db ||
        sqlite_exec_bind(session->config_db, "REPLACE INTO Config VALUES (?, ?)",
                         {key, value}) < 0)
        return -1;
    // Reached only after the database accepted the value; on failure the session keeps its old
    // copy.
    update_copy_from_string(session, key, value);
    return 0;
}

int drovik_session_config_set_int(DrovikSession *session, const char *key,
                                  int value)
{
    if (!key)
        return -1;
    ConfigLock lock(session);
    // The number goes into the same text column that the string setter uses, and the integer
    // getter parses it back from there.
    if (!session->config_db ||
        sqlite_exec_bind(session->config_db, "REPLACE INTO Config VALUES (?, ?)",
                         {key, value}) < 0)
        return -1;
    update_copy_from_int(session, key, value);
    return 0;
}

gboolean drovik_session_config_get_allow_invalid_worktree(DrovikSession *session)
{
    return drovik_session_config_get_bool(session, "allow_invalid_worktree");
}

int drovik_session_config_set_allow_invalid_worktree(DrovikSession *session,
                                                     gboolean val)
{
    // Stored as the words "true" and "false", because that is what the boolean getter compares
    // with; "1" would read as FALSE.
    return drovik_session_config_set_string(session, "allow_invalid_worktree",
                                            val ? "true" : "false");
}

gboolean drovik_session_config_get_allow_repo_not_found_on_server(
    DrovikSession *session)
{
    return drovik_session_config_get_bool(session, "allow_repo_not_found_on_server");
}

void drovik_session_config_close(DrovikSession *session)
{
    ConfigLock lock(session);
    if (session->config_db)
        sqlite_close_db(session->config_db);
    // With the handle NULL, later reads report a missing key, later writes return -1, and a second
    // close does nothing.
    session->config_db = NULL;
}
