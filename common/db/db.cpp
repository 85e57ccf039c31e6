// Opening, plain statements and transactions.
#include "common/db/db.h"

#include "common/utils/file-ops.h"

int sqlite_open_db_with_flags(const char *db_path, int flags, sqlite3 **db)
{
    // An open_db set in the file operations table takes the place of SQLite's own open; note that
    // it takes the flags last.
    auto open_db = drov_file_ops()->open_db;
    *db = NULL;
    int rc = open_db ? open_db(db_path, db, flags) : sqlite3_open_v2(db_path, db, flags, NULL);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the error text. The message
        // belongs to that handle, so it is logged before the close.
        const char *msg = *db ? sqlite3_errmsg(*db) : NULL;
        g_warning("Couldn't open database:'%s', %s\n", db_path,
                  msg ? msg : "no error given");
        sqlite3_close(*db);
        *db = NULL;
        return -1;
    }
    // Several threads and the client open the same files; wait for their
    // locks instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(*db, DROV_SQLITE_BUSY_TIMEOUT_MS);
    return 0;
}

int sqlite_open_db(const char *db_path, sqlite3 **db)
{
    // Serialized mode: some databases are shared between threads without
    // a lock of their owner's.
    return sqlite_open_db_with_flags(
        db_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, db);
}

void sqlite_close_db(sqlite3 *db)
{
    // Statements must be finalized first: with one outstanding, sqlite3_close returns SQLITE_BUSY
    // and the connection stays open.
    sqlite3_close(db);
}

int sqlite_exec_sql(sqlite3 *db, const char *sql)
{
    char *errmsg = NULL;
    // Runs the statements in order and stops at the first error; those before it keep their effect
    // unless a transaction is rolled back.
    int rc = sqlite3_exec(db, sql, NULL, NULL, &errmsg);
    if (rc == SQLITE_OK)
        return 0;
    if (errmsg) {
        g_warning("SQL error: %d - %s\n:\t%s\n", rc, errmsg, sql);
        // SQLite allocated the message, so its own free function must release it.
        sqlite3_free(errmsg);
    }
    return -1;
}

sqlite3_stmt *sqlite_prepare_sql(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = NULL;
    // Compiles only the first statement in sql. Statements from the v2 call make sqlite3_step
    // return the specific error code, which the step loops log.
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, NULL);
    if (rc != SQLITE_OK) {
        const char *msg = sqlite3_errmsg(db);
        g_warning("Couldn't prepare query, error:%d->'%s'\n\t%s\n", rc,
                  msg ? msg : "no error given", sql);
        sqlite3_finalize(stmt);
        return NULL;
    }
    return stmt;
}

int sqlite_foreach_row(sqlite3 *db, const char *sql, SqliteRowFunc func,
                       void *data)
{
    // With no values given, SQL that contains a "?" fails the count check and gives -1.
    return sqlite_foreach_row_bind(db, sql, func, data, {});
}

gboolean sqlite_row_exists(sqlite3 *db, const char *sql)
{
    return sqlite_row_exists_bind(db, sql, {});
}

gint64 sqlite_get_int64(sqlite3 *db, const char *sql)
{
    return sqlite_get_int64_bind(db, sql, {});
}

int sqlite_get_int(sqlite3 *db, const char *sql)
{
    return sqlite_get_int_bind(db, sql, {});
}

char *sqlite_get_string(sqlite3 *db, const char *sql)
{
    return sqlite_get_string_bind(db, sql, {});
}

int sqlite_begin_transaction(sqlite3 *db)
{
    // A plain BEGIN takes no lock yet, so a busy error can still come from a later statement.
    // Transactions don't nest: a second BEGIN fails.
    return sqlite_exec_sql(db, "BEGIN TRANSACTION;");
}

int sqlite_end_transaction(sqlite3 *db)
{
    // END commits. If it fails because the database is busy, the transaction stays open and can be
    // ended again or rolled back.
    return sqlite_exec_sql(db, "END TRANSACTION;");
}

int sqlite_rollback_transaction(sqlite3 *db)
{
    return sqlite_exec_sql(db, "ROLLBACK TRANSACTION;");
}
