#pragma once
// The one way every local database of the client runs statements and walks
// query rows; SQL errors become GLib warnings (and so reach applet.log).
// Values go in as bound parameters ("?"), never as text in the SQL.
#include <QVariantList>

#include <sqlite3.h>

// Called once per row with the statement positioned on it; false stops.
using SqliteRowFunc = bool (*)(sqlite3_stmt *stmt, void *data);

// Runs the statement(s) in sql; 0 or -1.
int sqliteExecSql(sqlite3 *db, const char *sql);
// Runs one statement with params bound to its "?" in order; 0 or -1.
int sqliteExecSql(sqlite3 *db, const char *sql, const QVariantList &params);

// The compiled statement, or nullptr; the caller binds, steps, finalizes.
sqlite3_stmt *sqlitePrepareStatement(sqlite3 *db, const char *sql);
// Binds params to parameters 1..n: null, bool and integers as integers,
// doubles as reals, byte arrays as blobs, everything else as UTF-8 text.
// 0 or -1.
int sqliteBindValues(sqlite3_stmt *stmt, const QVariantList &params);

// The number of rows handed to callback, or -1.
int sqliteForeachSelectedRow(sqlite3 *db, const char *sql, SqliteRowFunc callback, void *data);
int sqliteForeachSelectedRow(sqlite3 *db, const char *sql, const QVariantList &params,
                             SqliteRowFunc callback, void *data);
