/*
 * Runs SQL on an open SQLite connection and turns failures into GLib warnings and error returns.
 * Calls with parameters compile the text, bind the values, step through the result and finalize
 * the statement before returning, so no statement outlives them. Plain SQL without parameters goes
 * straight to sqlite3_exec instead. Row walking shares the same prepare and bind path and hands
 * each row to a callback that may end the walk.
 */
#include "client/utils/sqlite-utils.h"

#include <QByteArray>
#include <QMetaType>

#include <glib.h>

namespace {

// SQLite owns this text and a later call on the connection may overwrite it, so it is read right
// after the failure and before any finalize.
const char *errorText(sqlite3 *db)
{
    const char *text = sqlite3_errmsg(db);
    return text && *text ? text : "no error given";
}

int bindOne(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return sqlite3_bind_null(stmt, index);
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // A bool is stored as 0 or 1.
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the local array
        // dies on return. An empty array still has a non-null pointer, so it becomes an empty blob
        // and not NULL.
        return sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                   SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        // The length counts UTF-8 bytes, not characters: "é" gives 2. A null QString ends up here
        // too and is bound as empty text; SQL NULL needs an invalid or nullptr variant.
        return sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

// Steps through the rows; the count handed to callback, or -1 when the
// query failed (a busy or corrupt database is a failure too, not an end).
int stepRows(sqlite3 *db, sqlite3_stmt *stmt, SqliteRowFunc callback, void *data)
{
    int count = 0;
    int result;
    while ((result = sqlite3_step(stmt)) == SQLITE_ROW) {
        // Counted before the callback runs, so the row that stops the walk is included: a stop on
        // the third row returns 3.
        ++count;
        if (!callback(stmt, data))
            return count;
    }
    if (result != SQLITE_DONE) {
        g_warning("Couldn't execute query, error: %d->'%s'\n", result, errorText(db));
        return -1;
    }
    return count;
}

sqlite3_stmt *prepareAndBind(sqlite3 *db, const char *sql, const QVariantList &params)
{
    sqlite3_stmt *stmt = sqlitePrepareStatement(db, sql);
    // A failed bind releases the statement here, so the caller gets either a fully bound statement
    // or nothing to clean up.
    if (stmt && sqliteBindValues(stmt, params) < 0) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return stmt;
}

// Stands in for a null callback, so the rows are still walked and counted.
bool ignoreRow(sqlite3_stmt *, void *)
{
    return true;
}

} // namespace

int sqliteExecSql(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    // Runs the statements in turn and stops at the first error; what earlier ones did stays unless
    // a surrounding transaction is rolled back.
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (result == SQLITE_OK)
        return 0;
    if (message) {
        g_warning("SQL error: %d - %s\n:\t%s\n", result, message, sql);
        sqlite3_free(message);
    }
    return -1;
}

int sqliteExecSql(sqlite3 *db, const char *sql, const QVariantList &params)
{
    sqlite3_stmt *stmt = prepareAndBind(db, sql, params);
    if (!stmt)
        return -1;
    int result;
    // Rows are thrown away, but stepping must go on to SQLITE_DONE for the statement to finish.
    while ((result = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (result != SQLITE_DONE)
        g_warning("SQL error: %d - %s\n:\t%s\n", result, errorText(db), sql);
    sqlite3_finalize(stmt);
    return result == SQLITE_DONE ? 0 : -1;
}

sqlite3_stmt *sqlitePrepareStatement(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    // With no tail pointer, only the first statement in sql is compiled. Text with nothing but
    // blanks or a comment counts as SQLITE_OK and yields a null statement without a warning.
    const int result = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (result == SQLITE_OK)
        return stmt;
    g_warning("Couldn't prepare query, error:%d->'%s'\n\t%s\n", result, errorText(db), sql);
    return nullptr;
}

int sqliteBindValues(sqlite3_stmt *stmt, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1. One value too many fails as out of range, while a
        // parameter left without a value reads as NULL.
        const int result = bindOne(stmt, i + 1, params.at(i));
        if (result != SQLITE_OK) {
            sqlite3 *db = sqlite3_db_handle(stmt);
            g_warning("Couldn't bind value %d, error:%d->'%s'\n\t%s\n", i + 1, result,
                      errorText(db), sqlite3_sql(stmt));
            return -1;
        }
    }
    return 0;
}

int sqliteForeachSelectedRow(sqlite3 *db, const char *sql, SqliteRowFunc callback, void *data)
{
    return sqliteForeachSelectedRow(db, sql, QVariantList(), callback, data);
}

int sqliteForeachSelectedRow(sqlite3 *db, const char *sql, const QVariantList &params,
                             SqliteRowFunc callback, void *data)
{
    sqlite3_stmt *stmt = prepareAndBind(db, sql, params);
    if (!stmt)
        return -1;
    const int result = stepRows(db, stmt, callback ? callback : ignoreRow, data);
    sqlite3_finalize(stmt);
    return result;
}
