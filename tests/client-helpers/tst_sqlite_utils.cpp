/*
 * Runs the SQLite helpers against an in-memory database that is built anew before each test
 * function and data row and closed after it. Queries go through sqliteForeachSelectedRow() with
 * collectRow() as the callback, which turns a row into Qt values and tells the helper whether to
 * go on. A GLib log handler gathers warnings during the test, so failures are checked by return
 * code and by message text.
 */
#include <QtTest>

#include <glib.h>

#include "client/utils/sqlite-utils.h"
#include "tests/support/qt-test-main.h"

namespace {

// The handler gets the list as a bare pointer, so the list must live until cleanup() has removed
// the handler.
void collectWarning(const gchar *, GLogLevelFlags, const gchar *message, gpointer data)
{
    static_cast<QStringList *>(data)->append(QString::fromUtf8(message));
}

struct Rows {
    QList<QVariantList> values;
    // With -1 the row count never matches, so reading goes on to the last row.
    int stopAfter = -1;
};

// Returning false ends the iteration; the row just delivered still counts.
bool collectRow(sqlite3_stmt *stmt, void *data)
{
    auto *rows = static_cast<Rows *>(data);
    QVariantList row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        switch (sqlite3_column_type(stmt, i)) {
        // Integers come back as qint64 whatever their size, which is why expected values are
        // written as qint64(4) and not 4.
        case SQLITE_INTEGER: row << qint64(sqlite3_column_int64(stmt, i)); break;
        case SQLITE_FLOAT: row << sqlite3_column_double(stmt, i); break;
        case SQLITE_BLOB:
            // The length is passed along because a blob may hold zero bytes; without it "a\0b"
            // would end after "a".
            row << QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                              sqlite3_column_bytes(stmt, i));
            break;
        case SQLITE_NULL: row << QVariant(); break;
        default:
            row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)));
        }
    }
    rows->values << row;
    // The row is added before the comparison, so stopAfter = 1 keeps the first row and then stops.
    return rows->values.size() != rows->stopAfter;
}

} // namespace

class TestSqliteUtils : public QObject
{
    Q_OBJECT

private:
    // Leaves the helper's result in mCount, which the next select() overwrites, so check mCount
    // before selecting again.
    Rows select(const char *sql, const QVariantList &params = {})
    {
        Rows rows;
        mCount = sqliteForeachSelectedRow(mDb, sql, params, collectRow, &rows);
        return rows;
    }

    // Matches a part of the message, case included; one hit among the collected warnings is
    // enough.
    bool warned(const char *text) const
    {
        return !mWarnings.filter(QString::fromUtf8(text)).isEmpty();
    }

    sqlite3 *mDb = nullptr;
    QStringList mWarnings;
    guint mHandler = 0;
    int mCount = 0;

private slots:
    void init()
    {
        QCOMPARE(sqlite3_open(":memory:", &mDb), SQLITE_OK);
        mWarnings.clear();
        // Only warnings of the default log domain arrive here. The handler is set before the table
        // is created, so trouble during set-up is collected too.
        mHandler = g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, collectWarning, &mWarnings);
        // Tests count on ids 1 to 3 being taken and higher ones free. Column v has no declared
        // type, so SQLite stores a bound value without converting it.
        QCOMPARE(sqliteExecSql(mDb, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, v);"
                                    "INSERT INTO t VALUES (1, 'a', NULL);"
                                    "INSERT INTO t VALUES (2, 'b', NULL);"
                                    "INSERT INTO t VALUES (3, 'c', NULL);"),
                 0);
    }

    void cleanup()
    {
        g_log_remove_handler(nullptr, mHandler);
        // SQLite refuses to close a connection that still has prepared statements, so a test that
        // prepares one must finalize it first.
        sqlite3_close(mDb);
    }

    // Statements run one by one with no rollback: row 4 stays, and row 5 after the failing
    // statement is not inserted.
    void execStopsAtFirstFailingStatement()
    {
        QCOMPARE(sqliteExecSql(mDb, "INSERT INTO t VALUES (4, 'd', NULL);"
                                    "INSERT INTO nowhere VALUES (1);"
                                    "INSERT INTO t VALUES (5, 'e', NULL);"),
                 -1);
        QVERIFY(warned("SQL error: 1 - no such table: nowhere"));
        QVERIFY(warned("INSERT INTO nowhere"));
        QCOMPARE(select("SELECT id FROM t WHERE id > 3").values, QList<QVariantList>({{qint64(4)}}));
    }

    void boundValuesArriveVerbatim_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("stored");
        // Pasted into the SQL, this text would end the string literal and drop the table; as a
        // bound value it has to come back unchanged.
        const QString hostile = QStringLiteral("x'); DROP TABLE t; --");
        QTest::newRow("quoting text") << QVariant(hostile) << QVariant(hostile);
        QTest::newRow("unicode") << QVariant(QStringLiteral("Zürich ☃")) << QVariant(QStringLiteral("Zürich ☃"));
        QTest::newRow("blob with zero") << QVariant(QByteArray("a\0b", 3)) << QVariant(QByteArray("a\0b", 3));
        // 2 to the power of 40 doesn't fit in 32 bits, so binding it as an int would lose the
        // value.
        QTest::newRow("int64") << QVariant(qint64(1) << 40) << QVariant(qint64(1) << 40);
        // SQLite has no boolean storage type, so true is read back as the integer 1.
        QTest::newRow("bool") << QVariant(true) << QVariant(qint64(1));
        QTest::newRow("double") << QVariant(2.5) << QVariant(2.5);
        QTest::newRow("null") << QVariant() << QVariant();
    }

    void boundValuesArriveVerbatim()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, stored);
        QCOMPARE(sqliteExecSql(mDb, "INSERT INTO t (id, name, v) VALUES (?, ?, ?)",
                               {10, QStringLiteral("bound"), value}),
                 0);
        const Rows rows = select("SELECT v FROM t WHERE id = ? AND name = ?", {10, "bound"});
        QCOMPARE(mCount, 1);
        QCOMPARE(rows.values.first().first(), stored);
        // Three rows from init() plus the bound one make four, which also shows that the table is
        // still there.
        QCOMPARE(select("SELECT count(*) FROM t").values.first().first(), QVariant(qint64(4)));
    }

    void foreachCountsRows_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<int>("count");
        QTest::newRow("no rows") << QByteArray("SELECT id FROM t WHERE id > 9") << -1 << 0;
        QTest::newRow("all rows") << QByteArray("SELECT id FROM t") << -1 << 3;
        QTest::newRow("stop on first") << QByteArray("SELECT id FROM t") << 1 << 1;
    }

    void foreachCountsRows()
    {
        QFETCH(QByteArray, sql);
        QFETCH(int, stopAfter);
        QFETCH(int, count);
        Rows rows;
        rows.stopAfter = stopAfter;
        QCOMPARE(sqliteForeachSelectedRow(mDb, sql.constData(), collectRow, &rows), count);
        QCOMPARE(rows.values.size(), count);
        // Neither an empty result nor an early stop is an error, so nothing may be logged.
        QVERIFY(mWarnings.isEmpty());
    }

    void foreachFailures_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QByteArray>("warning");
        QTest::newRow("syntax") << QByteArray("SELEC id FROM t") << QVariantList()
                                << QByteArray("Couldn't prepare query");
        // The statement prepares without error and fails only when stepped, because id 1 exists
        // already; 19 is SQLITE_CONSTRAINT.
        QTest::newRow("constraint while stepping")
            << QByteArray("INSERT INTO t (id) VALUES (1) RETURNING id") << QVariantList()
            << QByteArray("Couldn't execute query, error: 19");
        // Values are counted from 1 in the message: the first fills the only placeholder, the
        // second has none.
        QTest::newRow("too many values") << QByteArray("SELECT id FROM t WHERE id = ?")
                                         << QVariantList({1, 2}) << QByteArray("Couldn't bind value 2");
    }

    void foreachFailures()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QVariantList, params);
        QFETCH(QByteArray, warning);
        Rows rows;
        // -1 sets a failure apart from 0, which means a query without rows.
        QCOMPARE(sqliteForeachSelectedRow(mDb, sql.constData(), params, collectRow, &rows), -1);
        QVERIFY2(warned(warning.constData()), qPrintable(mWarnings.join('|')));
        QCOMPARE(mWarnings.size(), 1);
    }

    void prepareFailureGivesNull()
    {
        QVERIFY(!sqlitePrepareStatement(mDb, "SELECT FROM"));
        QVERIFY(warned("Couldn't prepare query, error:1->"));
        sqlite3_stmt *stmt = sqlitePrepareStatement(mDb, "SELECT name FROM t WHERE id = ?");
        QVERIFY(stmt);
        QCOMPARE(sqliteBindValues(stmt, {2}), 0);
        QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
        // The text belongs to the statement, so it is copied before the finalize; QByteArray also
        // makes the comparison go by content, not by pointer.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))), QByteArray("b"));
        sqlite3_finalize(stmt);
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestSqliteUtils)
#include "tst_sqlite_utils.moc"
