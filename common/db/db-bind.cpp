// Statements with bound values, and the single-row readers.
#include "common/db/db.h"

namespace {

// The message is the connection's latest one, so this must run before another call on the same
// connection replaces it.
void log_step_error(sqlite3 *db, int rc)
{
    g_warning("Couldn't execute query, error: %d->'%s'\n", rc,
              sqlite3_errmsg(db));
}

// SQLITE_TRANSIENT makes SQLite copy text and blobs during the call, so the caller's buffers need
// not outlive the binding. Text is read up to its terminating NUL, while a blob uses its explicit
// length and may contain zero bytes.
int bind_one(sqlite3_stmt *stmt, int index, const DrovSqlArg &arg)
{
    switch (arg.kind) {
    case DrovSqlArg::NUL:
        return sqlite3_bind_null(stmt, index);
    case DrovSqlArg::INT:
        return sqlite3_bind_int64(stmt, index, arg.i);
    case DrovSqlArg::REAL:
        return sqlite3_bind_double(stmt, index, arg.d);
    case DrovSqlArg::TEXT:
        return sqlite3_bind_text(stmt, index, (const char *)arg.p, -1,
                                 SQLITE_TRANSIENT);
    case DrovSqlArg::BLOB:
        return sqlite3_bind_blob(stmt, index, arg.p, arg.len, SQLITE_TRANSIENT);
    }
    // Reached only when kind holds none of the enum's values.
    return SQLITE_MISUSE;
}

// First step of a one-row query: SQLITE_ROW, SQLITE_DONE, or an error code
// (logged). A statement that does not compile gives SQLITE_ERROR with
// *prepared FALSE.
struct FirstRow {
    sqlite3_stmt *stmt = nullptr;
    // Stays in place when preparing fails, so a test for SQLITE_ROW alone is enough where the
    // cause doesn't matter.
    int rc = SQLITE_ERROR;
    bool prepared = false;

    FirstRow(sqlite3 *db, const char *sql, DrovSqlArgs args)
    {
        stmt = sqlite_query_bind(db, sql, args);
        if (!stmt)
            return;
        prepared = true;
        rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            log_step_error(db, rc);
    }
    // Finalizing NULL does nothing, so a failed prepare needs no special case. Column pointers die
    // with the statement: readers must copy text while the FirstRow is in scope.
    ~FirstRow() { sqlite3_finalize(stmt); }
    // A copy would finalize the same statement twice.
    FirstRow(const FirstRow &) = delete;
    FirstRow &operator=(const FirstRow &) = delete;
};

} // namespace

int sqlite_bind_args(sqlite3_stmt *stmt, DrovSqlArgs args)
{
    // SQLite treats an unbound parameter as NULL without complaint, so a missing value would
    // change the query's meaning silently; the count check rejects too few values as well as too
    // many.
    int expected = sqlite3_bind_parameter_count(stmt);
    if ((int)args.size() != expected) {
        g_warning("SQL expects %d values, %d given:\n\t%s\n", expected,
                  (int)args.size(), sqlite3_sql(stmt));
        return -1;
    }
    // SQLite numbers parameters from 1: {name, id} binds name to 1 and id to 2.
    int index = 1;
    for (const DrovSqlArg &arg : args) {
        int rc = bind_one(stmt, index++, arg);
        if (rc != SQLITE_OK) {
            // index has already moved on to the next parameter, hence the subtraction.
            g_warning("Couldn't bind value %d, error: %d\n\t%s\n", index - 1,
                      rc, sqlite3_sql(stmt));
            return -1;
        }
    }
    return 0;
}

sqlite3_stmt *sqlite_query_bind(sqlite3 *db, const char *sql, DrovSqlArgs args)
{
    sqlite3_stmt *stmt = sqlite_prepare_sql(db, sql);
    if (!stmt)
        return NULL;
    if (sqlite_bind_args(stmt, args) < 0) {
        sqlite3_finalize(stmt);
        return NULL;
    }
    return stmt;
}

int sqlite_exec_bind(sqlite3 *db, const char *sql, DrovSqlArgs args)
{
    sqlite3_stmt *stmt = sqlite_query_bind(db, sql, args);
    if (!stmt)
        return -1;
    int rc;
    // Rows are stepped over and dropped, so a statement that also returns rows still runs to its
    // end.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        ;
    if (rc != SQLITE_DONE) {
        log_step_error(db, rc);
        g_warning("\t%s\n", sql);
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? 0 : -1;
}

int sqlite_foreach_row_bind(sqlite3 *db, const char *sql, SqliteRowFunc func,
                            void *data, DrovSqlArgs args)
{
    sqlite3_stmt *stmt = sqlite_query_bind(db, sql, args);
    if (!stmt)
        return -1;
    int count = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ++count;
        if (!func(stmt, data)) {
            // A stop asked for by func counts as a normal end: stopping on the third row returns
            // 3, not -1.
            rc = SQLITE_DONE;
            break;
        }
    }
    // A walk cut short by a busy or broken database must not look like a
    // complete (shorter) result.
    if (rc != SQLITE_DONE) {
        log_step_error(db, rc);
        count = -1;
    }
    sqlite3_finalize(stmt);
    return count;
}

gboolean sqlite_row_exists_bind(sqlite3 *db, const char *sql, DrovSqlArgs args)
{
    FirstRow row(db, sql, args);
    // FALSE covers both "no row" and an error, so it doesn't prove that the row is absent.
    return row.rc == SQLITE_ROW;
}

gint64 sqlite_get_int64_bind(sqlite3 *db, const char *sql, DrovSqlArgs args)
{
    FirstRow row(db, sql, args);
    // A stored 0 or -1 looks the same as these two failure values, and a NULL column reads as 0.
    if (!row.prepared)
        return 0;
    if (row.rc != SQLITE_ROW)
        return -1;
    return sqlite3_column_int64(row.stmt, 0);
}

int sqlite_get_int_bind(sqlite3 *db, const char *sql, DrovSqlArgs args)
{
    FirstRow row(db, sql, args);
    if (!row.prepared)
        return 0;
    if (row.rc != SQLITE_ROW)
        return -1;
    // Keeps only the low 32 bits of the stored integer; larger values need sqlite_get_int64_bind.
    return sqlite3_column_int(row.stmt, 0);
}

char *sqlite_get_string_bind(sqlite3 *db, const char *sql, DrovSqlArgs args)
{
    FirstRow row(db, sql, args);
    if (row.rc != SQLITE_ROW)
        return NULL;
    // g_strdup passes NULL through, so a NULL column gives the same result as no row. The copy is
    // made before row's destructor frees SQLite's text.
    return g_strdup((const char *)sqlite3_column_text(row.stmt, 0));
}
