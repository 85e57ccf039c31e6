/*
 * Passes the account store's calls on to the daemon client, asking the source for it at each call
 * and keeping none in between. Without a client the int methods return -1 and setServerProperty()
 * returns false, so a stopped daemon looks like a failed call.
 */
#include "client/services/daemon-repo-records.h"

#include <QCoreApplication>

#include "client/daemon-link/rpc-client.h"

int DaemonRepoRecords::listRepoIds(QStringList *ids)
{
    DrovikRpcClient *rpc = client();
    QList<LocalRepo> repos;
    if (!rpc || rpc->getRepoList(&repos) < 0)
        return -1;
    // Cleared only after a successful read; on failure the caller's list stays as it was.
    ids->clear();
    for (const LocalRepo &repo : repos)
        ids->append(repo.id);
    return 0;
}

int DaemonRepoRecords::getRepoProperty(const QString &repoId, const QString &key, QString *value)
{
    DrovikRpcClient *rpc = client();
    return rpc ? rpc->getRepoProperty(repoId, key, value) : -1;
}

int DaemonRepoRecords::setRepoToken(const QString &repoId, const QString &token)
{
    DrovikRpcClient *rpc = client();
    return rpc ? rpc->setRepoToken(repoId, token) : -1;
}

int DaemonRepoRecords::removeRepoTokensByAccount(const QUrl &serverUrl, const QString &username, QString *error)
{
    DrovikRpcClient *rpc = client();
    if (!rpc) {
        *error = QCoreApplication::translate("DaemonRepoRecords", "the daemon is not running");
        return -1;
    }
    return rpc->removeRepoTokensByAccount(serverUrl, username, error);
}

bool DaemonRepoRecords::setServerProperty(const QString &serverUrl, const QString &key, const QString &value)
{
    DrovikRpcClient *rpc = client();
    return rpc && rpc->setServerProperty(serverUrl, key, value);
}
