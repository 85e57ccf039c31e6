/*
 * Stores settings as text rows of one SQLite table and keeps the session's in-memory copies of
 * some of them in step. Reads fetch the row under config_lock and interpret the text after the
 * lock is released; writes replace the row and then refresh the copy. The key table decides what
 * an absent key reads as in the table getters and which writes touch a copy. Once the database is
 * closed, reads find nothing and writes return -1.
 */
#include "session-config.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/db/db.h"
#include "common/utils/file-access.h"
#include "session-config-keys.h"

namespace {

// Locks the configuration for the life of a scope.
struct ConfigLock {
    GMutex *m;
    explicit ConfigLock(DrovikSession *s) : m(&s->config_lock) { g_mutex_lock(m); }
    ~ConfigLock() { g_mutex_unlock(m); }
};

// Optional blanks and sign, then decimal digits; none reads as 0.
int leading_digits_value(const char *text)
{
    // Clamped before the narrowing cast: "99999999999" gives 2147483647 and not its low 32 bits.
    // Parsing stops at the first non-digit, so "12abc" gives 12.
    gint64 v = g_ascii_strtoll(text, NULL, 10);
    return (int)CLAMP(v, G_MININT, G_MAXINT);
}

// A flag's text read with its key's rule; NULL (absent) gives `absent`.
gboolean flag_value(const char *text, gboolean absent)
{
    if (!text)
        return absent;
    // An unexpected text falls to the key's own side: "yes" is true with absent TRUE and false
    // with absent FALSE. The comparison is case-sensitive, so "False" does not switch off a flag
    // whose absent value is TRUE.
    return absent ? g_strcmp0(text, "false") != 0 : g_strcmp0(text, "true") == 0;
}

// A write that the session uses at once: flags and texts through the
// string setter, ints through the integer setter. Called with config_lock
// held.
void update_copy(DrovikSession *s, const char *key, DrovikConfigKind written_as,
                 const char *text, int number)
{
    const DrovikConfigKey *k = drovik_config_key(key);
    // The setter must match the key's kind: an int key written through the string setter is
    // stored, but its copy stays as it was.
    if (!k || !(k->flags & DROVIK_CONFIG_LIVE) ||
        (k->kind == DROVIK_CONFIG_INT) != (written_as == DROVIK_CONFIG_INT))
        return;
    if (k->text_copy) {
        gboolean clears = (k->flags & DROVIK_CONFIG_NONE_CLEARS) && g_strcmp0(text, "none") == 0;
        char **field = k->text_copy(s);
        // The old text is freed here, so code that uses a text copy must hold config_lock until it
        // is done with the pointer or has duplicated it.
        g_free(*field);
        *field = clears ? NULL : g_strdup(text);
    } else if (k->int_copy) {
        // The integer setter passes no text and the string setter passes 0 as the number, so each
        // kind must read its own argument only.
        int value = k->kind == DROVIK_CONFIG_INT ? number : flag_value(text, k->absent);
        g_atomic_int_set(k->int_copy(s), value);
        if (value && k->warn_when_true)
            g_warning("%s", k->warn_when_true);
    }
}

// The database holds the proxy password: create it readable by the user
// only, and tighten a file left by an older build.
int restrict_db_file(const char *db_path)
{
    int fd = drov_open(db_path, O_RDWR | O_CREAT, 0600);
    // The mode given to open counts only when the file is created; fchmod covers one that was
    // there before.
    if (fd < 0 || drov_fchmod(fd, 0600) < 0) {
        // Logged before the descriptor is closed, because closing may change errno.
        g_warning("Failed to protect %s: %s.\n", db_path, g_strerror(errno));
        if (fd >= 0)
            drov_close(fd);
        return -1;
    }
    drov_close(fd);
    return 0;
}

}  // namespace

sqlite3 *drovik_config_open_db(const char *db_path)
{
    sqlite3 *db = NULL;
    // The permissions are set first, so SQLite finds the file already restricted and does not
    // create it under the process umask.
    if (restrict_db_file(db_path) < 0 || sqlite_open_db(db_path, &db) < 0)
        return NULL;
    // The primary key is what makes REPLACE in the setters overwrite a key's row instead of adding
    // a second one.
    if (sqlite_exec_sql(db, "CREATE TABLE IF NOT EXISTS Config "
                            "(key TEXT PRIMARY KEY, value TEXT);") < 0) {
        sqlite_close_db(db);
        return NULL;
    }
    return db;
}

// The caller owns the returned text and frees it with g_free. The lock is taken before config_db
// is tested, since closing clears that pointer under the same lock.
char *drovik_session_config_get_string(DrovikSession *session, const char *key)
{
    ConfigLock lock(session);
    if (!session->config_db || !key)
        return NULL;
    return sqlite_get_string_bind(session->config_db,
                                  "SELECT value FROM Config WHERE key=?", {key});
}

namespace {

gboolean read_flag(DrovikSession *session, const char *key, gboolean absent)
{
    char *v = drovik_session_config_get_string(session, key);
    gboolean ret = flag_value(v, absent);
    g_free(v);
    return ret;
}

}  // namespace

gboolean drovik_session_config_get_bool(DrovikSession *session, const char *key)
{
    return read_flag(session, key, FALSE);
}

gboolean drovik_session_config_get_bool_default_true(DrovikSession *session,
                                                     const char *key)
{
    return read_flag(session, key, TRUE);
}

// A stored "-1" and an absent key both return -1, and only exists tells them apart. A stored "abc"
// gives 0 with *exists TRUE.
int drovik_session_config_get_int(DrovikSession *session, const char *key,
                                  gboolean *exists)
{
    char *v = drovik_session_config_get_string(session, key);
    if (exists)
        *exists = v != NULL;
    int ret = v ? leading_digits_value(v) : -1;
    g_free(v);
    return ret;
}

gboolean drovik_session_config_exists(DrovikSession *session, const char *key)
{
    ConfigLock lock(session);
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
    // Held over the row and the copy together: otherwise two setters racing on one key could leave
    // the row with one value and the copy with the other.
    ConfigLock lock(session);
    if (!session->config_db ||
        sqlite_exec_bind(session->config_db, "REPLACE INTO Config VALUES (?, ?)",
                         {key, value}) < 0)
        return -1;
    // Reached only once the row is stored, so a failed write leaves the copy unchanged.
    update_copy(session, key, DROVIK_CONFIG_TEXT, value, 0);
    return 0;
}

int drovik_session_config_set_int(DrovikSession *session, const char *key,
                                  int value)
{
    if (!key)
        return -1;
    // The value column has TEXT affinity, so 42 is kept as "42", which the integer getter parses
    // back.
    ConfigLock lock(session);
    if (!session->config_db ||
        sqlite_exec_bind(session->config_db, "REPLACE INTO Config VALUES (?, ?)",
                         {key, value}) < 0)
        return -1;
    update_copy(session, key, DROVIK_CONFIG_INT, NULL, value);
    return 0;
}

gboolean drovik_session_config_flag(DrovikSession *session, const char *key)
{
    const DrovikConfigKey *k = drovik_config_key(key);
    if (!k || k->kind != DROVIK_CONFIG_FLAG) {
        g_warning("%s is not a flag of the configuration.\n", key);
        return FALSE;
    }
    // update_copy applies the same absent value, so this read and the live copy judge a text
    // alike.
    return read_flag(session, key, k->absent);
}

int drovik_session_config_int(DrovikSession *session, const char *key)
{
    const DrovikConfigKey *k = drovik_config_key(key);
    if (!k || k->kind != DROVIK_CONFIG_INT) {
        g_warning("%s is not an integer of the configuration.\n", key);
        return -1;
    }
    gboolean exists = FALSE;
    int value = drovik_session_config_get_int(session, key, &exists);
    // The key's min is not applied here: a stored value below it is returned as it is.
    return exists ? value : k->absent;
}

gboolean drovik_session_config_get_allow_invalid_worktree(DrovikSession *session)
{
    return drovik_session_config_flag(session, "allow_invalid_worktree");
}

int drovik_session_config_set_allow_invalid_worktree(DrovikSession *session,
                                                     gboolean val)
{
    // Written as text because update_copy ignores an integer write to a flag.
    return drovik_session_config_set_string(session, "allow_invalid_worktree",
                                            val ? "true" : "false");
}

gboolean drovik_session_config_get_allow_repo_not_found_on_server(
    DrovikSession *session)
{
    return drovik_session_config_flag(session, "allow_repo_not_found_on_server");
}

void drovik_session_config_close(DrovikSession *session)
{
    ConfigLock lock(session);
    if (session->config_db)
        sqlite_close_db(session->config_db);
    // Cleared under the lock, so a second close, such as the finalizer's after
    // drovik_session_close, finds nothing to do.
    session->config_db = NULL;
}
