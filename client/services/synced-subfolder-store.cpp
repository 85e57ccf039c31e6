/*
 * Keeps the synced subfolders of each account in an SQLite table. open must succeed before the
 * other calls have an effect: load, save and remove all test the shared handle mDb and do nothing
 * on a closed store. Rows are found by the account's encoded URL and user name, and replaced or
 * deleted by library id alone.
 */
#include "client/services/synced-subfolder-store.h"

#include <sqlite3.h>

#include "client/utils/sqlite-utils.h"

namespace {

const char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS SyncedSubfolder (repo_id TEXT PRIMARY KEY, parent_repo_id TEXT NOT NULL, "
    "url VARCHAR(24), username VARCHAR(15), parent_path TEXT NOT NULL, FOREIGN KEY(url, username) REFERENCES "
    "Accounts(url, username) ON DELETE CASCADE ON UPDATE CASCADE )";

// SQLite's buffer lasts only until the next step of the statement, so the text is copied. A NULL
// column gives a null QString.
QString text(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)));
}

// Columns 0, 1 and 2 follow both the SELECT list in load and the field order of SubfolderRecord;
// change all three together.
bool collectRow(sqlite3_stmt *stmt, void *data)
{
    static_cast<QList<SubfolderRecord> *>(data)->append({text(stmt, 0), text(stmt, 1), text(stmt, 2)});
    return true;
}

// save and load must use the same form of the URL, since the query compares it as text.
QString encodedUrl(const Account &account)
{
    return QString::fromUtf8(account.serverUrl.toEncoded());
}

} // namespace

bool SyncedSubfolderStore::open(const QString &path)
{
    close();
    if (sqlite3_open(path.toUtf8().constData(), &mDb) != SQLITE_OK) {
        const char *message = mDb ? sqlite3_errmsg(mDb) : nullptr;
        qWarning("failed to open synced subfolder database %s: %s", qUtf8Printable(path),
                 message ? message : "no error given");
        // SQLite usually hands out a handle even when opening fails, and it has to be closed too.
        // The message above is read first because it belongs to that handle.
        close();
        return false;
    }
    // SQLite keeps this setting per connection, so it is made on every open; without it the
    // cascades in the table definition do nothing.
    if (sqliteExecSql(mDb, "PRAGMA foreign_keys=ON;") < 0) {
        qWarning("sqlite version is too low to support foreign key feature\n");
        qWarning("feature synced_sub_folder is disabled\n");
        close();
        return false;
    }
    if (sqliteExecSql(mDb, kCreateTable) < 0) {
        qWarning("failed to create synced subfolder table\n");
        close();
        return false;
    }
    return true;
}

void SyncedSubfolderStore::close()
{
    if (mDb)
        sqlite3_close(mDb);
    mDb = nullptr;
}

QList<SubfolderRecord> SyncedSubfolderStore::load(const Account &account) const
{
    QList<SubfolderRecord> records;
    if (mDb)
        sqliteForeachSelectedRow(mDb,
                                 "SELECT repo_id, parent_repo_id, parent_path FROM SyncedSubfolder "
                                 "WHERE url = ? AND username = ?",
                                 {encodedUrl(account), account.username}, collectRow, &records);
    return records;
}

// As repo_id is the primary key, saving a known library again replaces its row, even one that
// belonged to another account.
void SyncedSubfolderStore::save(const SubfolderRecord &record, const Account &account)
{
    if (mDb)
        sqliteExecSql(mDb,
                      "REPLACE INTO SyncedSubfolder(repo_id, parent_repo_id, url, username, parent_path) "
                      "VALUES (?, ?, ?, ?, ?)",
                      {record.repoId, record.parentRepoId, encodedUrl(account), account.username, record.parentPath});
}

void SyncedSubfolderStore::remove(const QString &repoId)
{
    if (mDb)
        sqliteExecSql(mDb, "DELETE FROM SyncedSubfolder WHERE repo_id = ?", {repoId});
}
