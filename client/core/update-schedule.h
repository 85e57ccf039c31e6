#pragma once
// When the client may offer an update: the UpdateTime row of
// autoupdate-cache.db spaces offers out (a minute, then one day, three
// days, a week), and the maker's schedule decides who gets them.
#include <QJsonObject>
#include <QString>

struct sqlite3;

enum class UpdateOffer {
    Blocked,  // on a black list
    Offered,  // on a white list
    NoMatch,  // on no list
};

// The waiting time after the given number of offers, in milliseconds.
qint64 updateWaitMsec(int notifyStage);

// Brings UpdateTime to the current schema (user_version 2 with notify_stage).
void migrateUpdateTimeTable(sqlite3 *db);
int readUserVersion(sqlite3 *db);
void writeUserVersion(sqlite3 *db, int version);
bool updateTimeHasColumn(sqlite3 *db, const QString &name);

// Records the test in dbPath; true when the next check is due. nowMsec is
// the current time, given for tests.
bool isUpdateCheckDue(const QString &dbPath, qint64 nowMsec);
// Records an offer; false when the database cannot be opened.
bool recordUpdateOffer(const QString &dbPath, qint64 nowMsec);

// Checks userName ("local@domain") against the schedule's four lists.
UpdateOffer decideUpdateOffer(const QJsonObject &schedule, const QString &userName);
