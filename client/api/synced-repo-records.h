#pragma once
// The daemon's records of the libraries synced here, as the account store
// reads and writes them: the server and user each was synced with, its
// sync token, and each server's "is_pro" property. The daemon link sits
// beside the API, not below it: the applet hands the store an
// implementation over its daemon client (services/daemon-repo-records.h).
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class SyncedRepoRecords
{
public:
    virtual ~SyncedRepoRecords() = default;
    // 0, or -1 when the daemon failed.
    virtual int listRepoIds(QStringList *ids) = 0;
    virtual int getRepoProperty(const QString &repoId, const QString &key, QString *value) = 0;
    virtual int setRepoToken(const QString &repoId, const QString &token) = 0;
    virtual int removeRepoTokensByAccount(const QUrl &serverUrl, const QString &username, QString *error) = 0;
    virtual bool setServerProperty(const QString &serverUrl, const QString &key, const QString &value) = 0;
};

// The running daemon's records, asked for anew at each use (the daemon may
// restart); null while there is no daemon.
using SyncedRepoRecordsSource = std::function<SyncedRepoRecords *()>;
