/*
 * Keeps sync error marks in three SQLite tables and answers whether a library has an error worth
 * showing. Reads go through firstInt(), where -1 stands for no row, and writes are skipped while
 * the database is closed, so calls made before a successful open() have no effect. Recording and
 * ignoring meet twice: a new error is checked against the ignored ones when written, and a
 * recorded one again when read.
 */
#include "client/ui/repos/sync-error-store.h"

#include <QCoreApplication>
#include <QDir>

#include <sqlite3.h>

#include "client/utils/sqlite-utils.h"
#include "client/utils/user-prompts.h"

namespace {

// The primary keys let the REPLACE statements overwrite: one newest id per account, one error per
// account and library. Ignored errors have the error id in the key too, so a library can have
// several.
const char *const kCreateTables[] = {
    "CREATE TABLE IF NOT EXISTS SyncErrorID (     id integer NOT NULL,      accountsig "
    "VARCHAR(255) NOT NULL,      PRIMARY KEY (accountsig))",
    "CREATE TABLE IF NOT EXISTS RepoSyncError (    accountsig text NOT NULL,    repoid text NOT "
    "NULL,    errid integer NOT NULL,    PRIMARY KEY (accountsig, repoid))",
    "CREATE TABLE IF NOT EXISTS IgnoredRepoSyncError (    accountsig text NOT NULL,    repoid "
    "text NOT NULL,    errid integer NOT NULL,    PRIMARY KEY (accountsig, repoid, errid))",
};

bool collectFirstInt(sqlite3_stmt *stmt, void *data)
{
    *static_cast<int *>(data) = sqlite3_column_int(stmt, 0);
    return false;
}

// A null library id must stay NULL, which the NOT NULL columns refuse.
QVariant idValue(const QString &repoId)
{
    return repoId.isNull() ? QVariant() : QVariant(repoId);
}

} // namespace

SyncErrorStore *SyncErrorStore::instance()
{
    static SyncErrorStore store;
    return &store;
}

SyncErrorStore::~SyncErrorStore()
{
    close();
}

void SyncErrorStore::open()
{
    if (mDb)
        return;
    const QString dir = mFolder ? mFolder() : QString();
    // Before the data directory is known there is nothing to open.
    if (dir.isEmpty())
        return;
    if (openAt(QDir(dir).filePath(QStringLiteral("sync_error.db"))))
        return;
    if (mPrompts)
        mPrompts->fatal(QCoreApplication::translate("SyncErrorStore", "failed to open sync error id database"));
}

bool SyncErrorStore::openAt(const QString &path)
{
    // A handle opened earlier goes first, so a failed open leaves the store closed, not on the old
    // file.
    close();
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        qDebug("failed to open sync error id database %s: %s", qUtf8Printable(path),
               db ? sqlite3_errmsg(db) : "no error given");
        // SQLite usually hands out a handle even when opening fails, and it has to be closed;
        // closing a null one does nothing.
        sqlite3_close(db);
        return false;
    }
    for (const char *sql : kCreateTables)
        sqliteExecSql(db, sql);
    mDb = db;
    return true;
}

void SyncErrorStore::close()
{
    if (mDb)
        sqlite3_close(mDb);
    // Cleared so that a second close, as from the destructor, does nothing.
    mDb = nullptr;
}

QString SyncErrorStore::signature() const
{
    return mSignature ? mSignature() : QString("");
}

int SyncErrorStore::firstInt(const char *sql, const QVariantList &params)
{
    int value = -1;
    // A closed database and a row count of zero or less both give -1.
    if (!mDb || sqliteForeachSelectedRow(mDb, sql, params, collectFirstInt, &value) <= 0)
        return -1;
    return value;
}

void SyncErrorStore::setLastErrorId(int id)
{
    if (mDb)
        sqliteExecSql(mDb, "REPLACE INTO SyncErrorID(id, accountsig) VALUES (?, ?)",
                      {id, signature()});
}

int SyncErrorStore::getLastErrorId()
{
    const int id = firstInt("SELECT id FROM SyncErrorID WHERE accountsig = ?", {signature()});
    return id < 0 ? 0 : id;
}

int SyncErrorStore::getRepoSyncError(const QString &repoId)
{
    const int errorId = firstInt(
        "SELECT errid FROM RepoSyncError WHERE accountsig = ? AND repoid = ?",
        {signature(), idValue(repoId)});
    // Zero passes as an error id; only negatives mean none. Ignoring leaves the recorded row in
    // place: with 5 recorded and then ignored this gives -1, and after 5 is unignored it gives 5
    // again.
    if (errorId < 0 || isRepoSyncErrorIgnored(repoId, errorId))
        return -1;
    return errorId;
}

void SyncErrorStore::setRepoSyncError(const QString &repoId, int errorId)
{
    if (isRepoSyncErrorIgnored(repoId, errorId)) {
        // The older mark goes too: if 3 is recorded and an ignored 5 arrives, the row with 3 is
        // deleted and the library shows no error.
        removeRepoSyncError(repoId);
        return;
    }
    if (mDb)
        sqliteExecSql(mDb, "REPLACE INTO RepoSyncError (accountsig, repoid, errid) VALUES (?, ?, ?)",
                      {signature(), idValue(repoId), errorId});
}

bool SyncErrorStore::isRepoSyncErrorIgnored(const QString &repoId, int errorId)
{
    return firstInt("SELECT 1 FROM IgnoredRepoSyncError WHERE accountsig = ? AND repoid = ? AND "
                    "errid = ?",
                    {signature(), idValue(repoId), errorId})
           == 1;
}

void SyncErrorStore::ignoreRepoSyncError(const QString &repoId, int errorId)
{
    if (mDb)
        sqliteExecSql(mDb,
                      "REPLACE INTO IgnoredRepoSyncError (accountsig, repoid, errid) VALUES (?, ?, ?)",
                      {signature(), idValue(repoId), errorId});
}

void SyncErrorStore::unignoreRepoSyncError(const QString &repoId, int errorId)
{
    if (mDb)
        sqliteExecSql(mDb,
                      "DELETE FROM IgnoredRepoSyncError WHERE accountsig = ? AND repoid = ? AND errid = ?",
                      {signature(), idValue(repoId), errorId});
}

void SyncErrorStore::removeRepoSyncError(const QString &repoId)
{
    if (mDb)
        sqliteExecSql(mDb, "DELETE FROM RepoSyncError WHERE accountsig = ? AND repoid = ?",
                      {signature(), idValue(repoId)});
}

void SyncErrorStore::clearAccountRepoErrors()
{
    if (mDb)
        sqliteExecSql(mDb, "DELETE FROM RepoSyncError WHERE accountsig = ?", {signature()});
}

void SyncErrorStore::clearAccountSyncErrors()
{
    if (!mDb)
        return;
    // Read once, so both deletes hit the same account.
    const QString sig = signature();
    sqliteExecSql(mDb, "DELETE FROM RepoSyncError WHERE accountsig = ?", {sig});
    sqliteExecSql(mDb, "DELETE FROM IgnoredRepoSyncError WHERE accountsig = ?", {sig});
}
