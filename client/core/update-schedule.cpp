/*
 * Keeps the offer timing in a one-row SQLite table and matches a user name against the lists of a
 * JSON schedule. isUpdateCheckDue creates and migrates the table, inserts row 1 on first use and
 * compares the time since the last notice with the wait for the current stage. recordUpdateOffer
 * restarts that wait and raises the stage; it only updates, so the row must already exist. Each of
 * the two opens its own connection, and decideUpdateOffer touches no database.
 */
#include "client/core/update-schedule.h"

#include <QDateTime>
#include <QJsonArray>
#include <QStringList>
#include <sqlite3.h>

#include "client/utils/sqlite-utils.h"

namespace {

const char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS UpdateTime (     id integer NOT NULL,      last_restart integer NOT NULL,  "
    "    last_update_notification integer NOT NULL,      notify_stage integer NOT NULL DEFAULT 0,      "
    "PRIMARY KEY (id))";

// Opens and closes the database around one step, so no handle is shared.
class UpdateDb
{
public:
    explicit UpdateDb(const QString &path)
    {
        if (sqlite3_open(path.toUtf8().constData(), &mDb) != SQLITE_OK) {
            const char *error = mDb ? sqlite3_errmsg(mDb) : nullptr;
            qWarning("failed to open file cache database %s: %s", qUtf8Printable(path),
                     error ? error : "no error given");
            // SQLite can hand back a handle even when opening fails, and it still has to be
            // closed. The null then tells callers of get() that there is no database.
            sqlite3_close(mDb);
            mDb = nullptr;
        }
    }
    ~UpdateDb() { sqlite3_close(mDb); }
    sqlite3 *get() const { return mDb; }

private:
    sqlite3 *mDb = nullptr;
};

bool collectInt64(sqlite3_stmt *stmt, void *data)
{
    auto *values = static_cast<QList<qint64> *>(data);
    for (int i = 0; i < sqlite3_column_count(stmt); ++i)
        values->append(sqlite3_column_int64(stmt, i));
    return false;
}

// Column 1 of a table_info row is the column's name. A match empties the wanted text, which is how
// updateTimeHasColumn learns of it.
bool findColumn(sqlite3_stmt *stmt, void *data)
{
    auto *wanted = static_cast<QString *>(data);
    const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
    if (name && QString::fromUtf8(name).compare(*wanted, Qt::CaseInsensitive) == 0) {
        wanted->clear(); // found
        return false;
    }
    return true;
}

QString localTime(qint64 msec)
{
    return QDateTime::fromMSecsSinceEpoch(msec).toString(QStringLiteral("dd-MM-yyyy HH:mm:ss"));
}

// The array under key, or nothing.
bool listOf(const QJsonObject &schedule, const char *key, QJsonArray *list)
{
    const QJsonValue value = schedule.value(QLatin1String(key));
    if (!value.isArray()) {
        qDebug("update schedule: key '%s' not found or is not an array", key);
        return false;
    }
    *list = value.toArray();
    return true;
}

bool listHas(const QJsonArray &list, const QString &text)
{
    for (const QJsonValue &entry : list) {
        if (entry.toString() == text)
            return true;
    }
    return false;
}

// Entries are prefixes of the local part: "ann" lets in both "ann" and "anna".
bool clientWhitelisted(const QJsonArray &list, const QString &local)
{
    for (const QJsonValue &entry : list) {
        const QString text = entry.toString();
        if (text == QLatin1String("all") || local.startsWith(text))
            return true;
    }
    return false;
}

} // namespace

// A stage below 0 counts as 0 and one above 3 as 3, so a stray value still gives a usable wait.
qint64 updateWaitMsec(int notifyStage)
{
    if (notifyStage <= 0)
        return 60000;
    if (notifyStage == 1)
        return 86400000;
    if (notifyStage == 2)
        return 259200000;
    return 604800000;
}

// SQLite gives a new database version 0, so 0 means "not stamped yet" to migrateUpdateTimeTable.
int readUserVersion(sqlite3 *db)
{
    QList<qint64> values;
    sqliteForeachSelectedRow(db, "PRAGMA user_version", collectInt64, &values);
    return values.isEmpty() ? 0 : int(values.first());
}

void writeUserVersion(sqlite3 *db, int version)
{
    sqliteExecSql(db, QStringLiteral("PRAGMA user_version = %1").arg(version).toUtf8().constData());
}

bool updateTimeHasColumn(sqlite3 *db, const QString &name)
{
    QString wanted = name;
    sqliteForeachSelectedRow(db, "PRAGMA table_info(UpdateTime)", findColumn, &wanted);
    return wanted.isEmpty();
}

// An unstamped table may be new, with notify_stage, or old, without it, so its columns decide
// between version 2 and 1. Version 1 then gains the column and becomes 2. The table must exist
// before the call.
void migrateUpdateTimeTable(sqlite3 *db)
{
    int version = readUserVersion(db);
    if (version == 0) {
        version = updateTimeHasColumn(db, QStringLiteral("notify_stage")) ? 2 : 1;
        writeUserVersion(db, version);
    }
    if (version < 2) {
        // ADD COLUMN fails on a column that is already there, as when an earlier run added it but
        // ended before the stamp.
        if (!updateTimeHasColumn(db, QStringLiteral("notify_stage")))
            sqliteExecSql(db, "ALTER TABLE UpdateTime ADD COLUMN notify_stage integer NOT NULL DEFAULT 0");
        writeUserVersion(db, 2);
    }
}

bool isUpdateCheckDue(const QString &dbPath, qint64 nowMsec)
{
    UpdateDb db(dbPath);
    if (!db.get())
        return false;
    sqliteExecSql(db.get(), kCreateTable);
    migrateUpdateTimeTable(db.get());

    QList<qint64> times;
    sqliteForeachSelectedRow(db.get(), "SELECT last_restart, last_update_notification FROM UpdateTime WHERE id = 1",
                             collectInt64, &times);
    if (times.size() < 2) {
        // First use starts the clock now, so the first check falls due a minute later and not at
        // once.
        sqliteExecSql(db.get(),
                      "INSERT INTO UpdateTime(id, last_restart, last_update_notification, notify_stage) "
                      "VALUES (1, ?, ?, 0)",
                      {nowMsec, nowMsec});
        return false;
    }
    qDebug("update check: last restart %s, last notice %s", qUtf8Printable(localTime(times.at(0))),
           qUtf8Printable(localTime(times.at(1))));

    QList<qint64> stage;
    sqliteForeachSelectedRow(db.get(), "SELECT notify_stage FROM UpdateTime WHERE id = 1", collectInt64, &stage);
    // At stage 1 with the last notice 90000000 ms ago (25 hours), the wait is 86400000 ms and the
    // check is due. A clock set back gives a negative difference, which is not due.
    const bool due = nowMsec - times.at(1) >= updateWaitMsec(stage.isEmpty() ? 0 : int(stage.first()));
    // Only last_restart moves here. The notice time stays until an offer is recorded, so a due
    // check stays due until then.
    sqliteExecSql(db.get(), "UPDATE UpdateTime SET last_restart = ? WHERE id = 1", {nowMsec});
    return due;
}

bool recordUpdateOffer(const QString &dbPath, qint64 nowMsec)
{
    UpdateDb db(dbPath);
    if (!db.get())
        return false;
    sqliteExecSql(db.get(),
                  "UPDATE UpdateTime SET last_update_notification = ?, notify_stage = CASE WHEN "
                  "notify_stage < 3 THEN notify_stage + 1 ELSE 3 END WHERE id = 1",
                  {nowMsec});
    return true;
}

UpdateOffer decideUpdateOffer(const QJsonObject &schedule, const QString &userName)
{
    const QStringList parts = userName.split(QLatin1Char('@'));
    const QString local = parts.first();
    const QString domain = parts.size() > 1 ? parts.at(1) : QString();

    QJsonArray list;
    if (listOf(schedule, "client_blacklist", &list) && listHas(list, local))
        return UpdateOffer::Blocked;
    if (listOf(schedule, "domain_blacklist", &list) && listHas(list, domain))
        return UpdateOffer::Blocked;
    if (listOf(schedule, "client_whitelist", &list) && clientWhitelisted(list, local))
        return UpdateOffer::Offered;
    if (listOf(schedule, "domain_whitelist", &list)
        && (listHas(list, QStringLiteral("all")) || listHas(list, domain)))
        return UpdateOffer::Offered;
    return UpdateOffer::NoMatch;
}
