#pragma once
// Thin SQLite access. Every function logs its own failure with SQLite's
// message; callers test the result. Values always travel as bound
// parameters ("?" placeholders), never inside the SQL text.
#include <glib.h>
#include <sqlite3.h>
#include <initializer_list>

// Each connection waits this long for a lock held by another connection.
#define DROV_SQLITE_BUSY_TIMEOUT_MS 10000

// One bound value: NULL, integer, real, text (NULL pointer binds NULL) or blob.
struct DrovSqlArg {
    enum Kind { NUL, INT, REAL, TEXT, BLOB } kind;
    gint64 i = 0;
    double d = 0;
    const void *p = nullptr;
    int len = 0;

    DrovSqlArg(std::nullptr_t) : kind(NUL) {}
    DrovSqlArg(int v) : kind(INT), i(v) {}
    DrovSqlArg(unsigned int v) : kind(INT), i(v) {}
    DrovSqlArg(long v) : kind(INT), i(v) {}
    DrovSqlArg(unsigned long v) : kind(INT), i((gint64)v) {}
    DrovSqlArg(long long v) : kind(INT), i(v) {}
    DrovSqlArg(double v) : kind(REAL), d(v) {}
    DrovSqlArg(const char *s) : kind(s ? TEXT : NUL), p(s) {}
    static DrovSqlArg blob(const void *data, int size)
    {
        DrovSqlArg a(nullptr);
        a.kind = BLOB;
        a.p = data;
        a.len = size;
        return a;
    }
};
typedef std::initializer_list<DrovSqlArg> DrovSqlArgs;

// Return FALSE to stop the walk.
typedef gboolean (*SqliteRowFunc)(sqlite3_stmt *stmt, void *data);

// Opens (creating) the file and sets the busy timeout; 0 or -1.
int sqlite_open_db(const char *db_path, sqlite3 **db);
// The same with sqlite3_open_v2's flags (SQLITE_OPEN_READONLY, say).
int sqlite_open_db_with_flags(const char *db_path, int flags, sqlite3 **db);
void sqlite_close_db(sqlite3 *db);

// Runs fixed SQL (may hold several statements, no values); 0 or -1.
int sqlite_exec_sql(sqlite3 *db, const char *sql);
// Prepares one statement; NULL on failure. Caller finalizes.
sqlite3_stmt *sqlite_prepare_sql(sqlite3 *db, const char *sql);

// Row walk: the number of rows seen (the row on which func returned FALSE
// counts), or -1 when preparing or any step fails (busy included).
int sqlite_foreach_row(sqlite3 *db, const char *sql, SqliteRowFunc func,
                       void *data);
// TRUE when the query yields a row; FALSE otherwise (errors logged).
gboolean sqlite_row_exists(sqlite3 *db, const char *sql);
// First column of the first row; -1 for no row or a step error, 0 when the
// statement does not compile.
gint64 sqlite_get_int64(sqlite3 *db, const char *sql);
int sqlite_get_int(sqlite3 *db, const char *sql);
// New copy of the first column of the first row, or NULL.
char *sqlite_get_string(sqlite3 *db, const char *sql);

int sqlite_begin_transaction(sqlite3 *db);
int sqlite_end_transaction(sqlite3 *db);
// Undoes an open transaction (after a failure inside it).
int sqlite_rollback_transaction(sqlite3 *db);

// The same with "?" parameters bound from args in order:
//   sqlite_exec_bind(db, "UPDATE Repo SET name=? WHERE id=?", {name, id});
int sqlite_bind_args(sqlite3_stmt *stmt, DrovSqlArgs args);
// Prepared and bound statement, NULL on failure. Caller finalizes.
sqlite3_stmt *sqlite_query_bind(sqlite3 *db, const char *sql, DrovSqlArgs args);
// Runs one statement to completion; 0 or -1.
int sqlite_exec_bind(sqlite3 *db, const char *sql, DrovSqlArgs args);
int sqlite_foreach_row_bind(sqlite3 *db, const char *sql, SqliteRowFunc func,
                            void *data, DrovSqlArgs args);
gboolean sqlite_row_exists_bind(sqlite3 *db, const char *sql, DrovSqlArgs args);
gint64 sqlite_get_int64_bind(sqlite3 *db, const char *sql, DrovSqlArgs args);
int sqlite_get_int_bind(sqlite3 *db, const char *sql, DrovSqlArgs args);
char *sqlite_get_string_bind(sqlite3 *db, const char *sql, DrovSqlArgs args);
