#pragma once
// The account store's view of the daemon's library records
// (api/synced-repo-records.h), read and written through the daemon client
// the source gives at each call.
#include <utility>

#include "client/api/synced-repo-records.h"
#include "client/daemon-link/rpc-source.h"

class DaemonRepoRecords : public SyncedRepoRecords
{
public:
    explicit DaemonRepoRecords(RpcSource rpc) : mRpc(std::move(rpc)) {}

    // This while the source has a client, else null: what the account
    // store's source answers.
    SyncedRepoRecords *ifConnected() { return client() ? this : nullptr; }

    int listRepoIds(QStringList *ids) override;
    int getRepoProperty(const QString &repoId, const QString &key, QString *value) override;
    int setRepoToken(const QString &repoId, const QString &token) override;
    int removeRepoTokensByAccount(const QUrl &serverUrl, const QString &username, QString *error) override;
    bool setServerProperty(const QString &serverUrl, const QString &key, const QString &value) override;

private:
    DrovikRpcClient *client() const { return mRpc ? mRpc() : nullptr; }

    RpcSource mRpc;
};
