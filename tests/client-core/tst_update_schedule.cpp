// The update notice schedule: who is offered an update, how offers are
// spaced out, and the upgrade of an UpdateTime table from older clients.
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

#include "client/core/update-schedule.h"
#include "client/utils/sqlite-utils.h"
#include "tests/support/qt-test-main.h"

// Lets UpdateOffer be used as a test column and fetched again. The macro has to stand outside any
// namespace and before the first use of the type.
Q_DECLARE_METATYPE(UpdateOffer)

namespace {

// Times are in milliseconds: 60 * 1000 here, and 24 * 60 * 60 * 1000 for the day.
constexpr qint64 kMinute = 60000;
constexpr qint64 kDay = 86400000;

// Reads one number straight from the database over a connection of its own, so the tests see what
// was really stored. The result stays -1 when no row is found, which tells a missing row from a
// stored 0.
qint64 queryInt(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    qint64 value = -1;
    // A lambda without captures can serve as a C callback, so the result is handed over through
    // the data pointer.
    sqliteForeachSelectedRow(db, sql, [](sqlite3_stmt *stmt, void *data) {
        *static_cast<qint64 *>(data) = sqlite3_column_int64(stmt, 0);
        return false;
    }, &value);
    sqlite3_close(db);
    return value;
}

} // namespace

// The current time is an argument of the functions tested, so days of waiting are played through
// at once, with a fresh temporary database in each test that needs one.
class TestUpdateSchedule : public QObject
{
    Q_OBJECT
private slots:
    void decision_data()
    {
        QTest::addColumn<QByteArray>("schedule");
        QTest::addColumn<QString>("user");
        QTest::addColumn<UpdateOffer>("offer");
        QTest::newRow("everybody") << QByteArray(R"({"client_whitelist":["all"]})") << "ann@x.org"
                                   << UpdateOffer::Offered;
        // "ann" is compared with the part before the @, and a block is final even when the white
        // list has "all".
        QTest::newRow("blocked client beats all") << QByteArray(R"({"client_blacklist":["ann"],"client_whitelist":["all"]})")
                                                  << "ann@x.org" << UpdateOffer::Blocked;
        // "anna" is not "ann", so the black list passes her; the white list then takes her,
        // because "ann" begins her name.
        QTest::newRow("black list is exact") << QByteArray(R"({"client_blacklist":["ann"],"client_whitelist":["ann"]})")
                                             << "anna@x.org" << UpdateOffer::Offered;
        QTest::newRow("white list is a prefix") << QByteArray(R"({"client_whitelist":["ann"]})") << "anna@x.org"
                                                << UpdateOffer::Offered;
        QTest::newRow("blocked domain") << QByteArray(R"({"domain_blacklist":["x.org"],"domain_whitelist":["all"]})")
                                        << "bob@x.org" << UpdateOffer::Blocked;
        QTest::newRow("allowed domain") << QByteArray(R"({"domain_whitelist":["x.org"]})") << "bob@x.org"
                                        << UpdateOffer::Offered;
        QTest::newRow("no @: empty domain") << QByteArray(R"({"domain_whitelist":["x.org"]})") << "bob"
                                            << UpdateOffer::NoMatch;
        // "all" accepts even the empty domain that matched nothing in the row before.
        QTest::newRow("no @ and all") << QByteArray(R"({"domain_whitelist":["all"]})") << "bob"
                                      << UpdateOffer::Offered;
        QTest::newRow("domain stops at a second @") << QByteArray(R"({"domain_whitelist":["x.org"]})")
                                                    << "bob@x.org@y" << UpdateOffer::Offered;
        QTest::newRow("lists of the wrong kind") << QByteArray(R"({"client_whitelist":"all"})") << "a@b"
                                                 << UpdateOffer::NoMatch;
        QTest::newRow("not an object") << QByteArray("[1,2]") << "a@b" << UpdateOffer::NoMatch;
    }
    void decision()
    {
        QFETCH(QByteArray, schedule);
        QFETCH(QString, user);
        QFETCH(UpdateOffer, offer);
        // A document that is no object, such as [1,2], turns into an empty object here, and
        // without lists the answer is NoMatch.
        QCOMPARE(decideUpdateOffer(QJsonDocument::fromJson(schedule).object(), user), offer);
    }

    void offersAreSpacedOut()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath("autoupdate-cache.db");
        const qint64 t0 = 1700000000000;
        QVERIFY(!isUpdateCheckDue(db, t0)); // creates the row
        // A check that comes too early must not start the minute anew, or the next one, a
        // millisecond later, would not be due.
        QVERIFY(!isUpdateCheckDue(db, t0 + kMinute - 1));
        QVERIFY(isUpdateCheckDue(db, t0 + kMinute));
        // The check that was due has itself stored its time as last_restart.
        QCOMPARE(queryInt(db, "SELECT last_restart FROM UpdateTime WHERE id = 1"), t0 + kMinute);

        // The waits after the first, second, third and fourth offer. Offers thus fall on day 0, 1,
        // 4 and 11, counted from the first.
        const qint64 waits[] = {kDay, 3 * kDay, 7 * kDay, 7 * kDay};
        qint64 offer = t0 + kMinute;
        for (int stage = 1; stage <= 4; ++stage) {
            QVERIFY(recordUpdateOffer(db, offer));
            // The stage stops at 3: the fourth offer stores 3 again and keeps the wait of seven
            // days.
            QCOMPARE(queryInt(db, "SELECT notify_stage FROM UpdateTime WHERE id = 1"), qMin(stage, 3));
            const qint64 wait = waits[stage - 1];
            QVERIFY(!isUpdateCheckDue(db, offer + wait - 1));
            QVERIFY(isUpdateCheckDue(db, offer + wait));
            offer += wait;
        }
    }

    void upgradesAnOldTable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("autoupdate-cache.db");
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // The old table has no notify_stage column, and its row has both times at 0.
        QCOMPARE(sqliteExecSql(db, "CREATE TABLE UpdateTime (id integer NOT NULL, last_restart integer NOT NULL, "
                                   "last_update_notification integer NOT NULL, PRIMARY KEY (id));"
                                   "INSERT INTO UpdateTime VALUES (1, 0, 0);"),
                 0);
        sqlite3_close(db);

        // One minute after time 0 is enough although last_update_notification is 0 too: at stage 0
        // the wait of a day does not apply yet.
        QVERIFY(isUpdateCheckDue(path, kMinute));
        QCOMPARE(queryInt(path, "PRAGMA user_version"), 2);
        QCOMPARE(queryInt(path, "SELECT notify_stage FROM UpdateTime WHERE id = 1"), 0);
    }

    void unopenableDatabaseIsNeverDue()
    {
        // SQLite creates a missing file but not a missing folder, so a path in a folder that does
        // not exist makes the open fail.
        QVERIFY(!isUpdateCheckDue("/nonexistent-dir/autoupdate-cache.db", 0));
        QVERIFY(!recordUpdateOffer("/nonexistent-dir/autoupdate-cache.db", 0));
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestUpdateSchedule)
#include "tst_update_schedule.moc"
