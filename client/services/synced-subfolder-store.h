#pragma once
// The table SyncedSubfolder of accounts.db: libraries the user made from a
// folder of another library and synced, so that they stay in the list even
// when the server's library list leaves them out. Rows belong to an account
// and go with it (foreign key with cascading deletes and updates).
#include <QList>
#include <QString>

#include "client/api/account.h"

struct sqlite3;

struct SubfolderRecord {
    QString repoId;
    QString parentRepoId;
    QString parentPath;
};

class SyncedSubfolderStore
{
public:
    ~SyncedSubfolderStore() { close(); }

    // Opens the database file and prepares the table; false (logged) when
    // that fails, and the store stays closed.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return mDb != nullptr; }

    QList<SubfolderRecord> load(const Account &account) const;
    void save(const SubfolderRecord &record, const Account &account);
    void remove(const QString &repoId);

private:
    sqlite3 *mDb = nullptr;
};
