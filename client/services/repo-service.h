#pragma once
// The current account's libraries on the server, kept fresh: the library
// list (every 300 s while the libraries tab runs the timer, and on demand)
// with each library's folder flag and the synced sub-folder libraries, and
// the daemon's list of synced libraries. It opens library items for the
// rest of the client (in the synced folder, or through the cloud file
// browser), unsyncs libraries the account can no longer see, and carries
// out a remote wipe when the server orders one.
//
// Lookups copy under a mutex and are safe from any thread (the shell
// extension's handler threads ask too); everything else runs on the GUI
// thread.
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <vector>

#include "client/api/account.h"
#include "client/api/api-error.h"
#include "client/api/server-repo.h"
#include "client/daemon-link/local-repo.h"
#include "client/daemon-link/rpc-source.h"
#include "client/services/app-singleton.h"
#include "client/services/synced-subfolder-store.h"

class AccountManager;
class DrovikRpcClient;
class GetRepoRequest;
class ListReposRequest;
class ListWebReposRequest;
class QTimer;
class QWidget;
class RemoteWipeReportRequest;

class RepoService : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRefreshMsec = 300000;
    static constexpr int kRetryMsec = 10000;

    static RepoService *instance();

    // What the service uses of the application, handed in when the
    // application is made: the libraries are the current account's of this
    // store, the daemon's list comes through rpc, the sub-folder table
    // lives in the data directory and a remote wipe never deletes either
    // directory. Set on the GUI thread before other threads ask.
    void setAccounts(AccountManager *accounts) { mAccounts = accounts; }
    void setRpcSource(RpcSource rpc) { mRpc = std::move(rpc); }
    void setDirectories(const QString &configDir, const QString &dataDir);

    // Opens the sub-folder table when it is not open and (re)starts the
    // refresh timer; it does not refresh at once.
    void start();
    void stop();
    // force: break off a refresh in progress and start a new one.
    void requestRefresh(bool force);
    // false (logged) when the daemon did not answer; the list stays.
    bool refreshLocalRepoList();

    ServerRepo getRepo(const QString &repoId) const;
    ServerRepo getRepoByName(const QString &name) const;
    std::vector<ServerRepo> serverRepos() const;
    void setServerRepos(const std::vector<ServerRepo> &repos);
    // A library deleted on the server leaves the list at once, and a new
    // list is asked for (one under way, asked before the deletion, is
    // broken off); nothing happens for a library the list does not hold.
    void forgetServerRepo(const QString &repoId);
    QList<LocalRepo> localRepos() const;

    void saveSyncedSubfolder(const ServerRepo &subfolder);
    void removeSyncedSubfolder(const QString &repoId);

    // A path ending in "/" is a folder.
    void openLocalFile(const QString &repoId, const QString &path, QWidget *parent = nullptr);
    void openFolder(const QString &repoId, const QString &path);
    // Deletes the current account's cached cloud files that were not
    // changed locally.
    void removeCachedFiles();

    bool inRefresh() const { return mInRefresh; }
    bool wipeInProgress() const { return mWipeInProgress; }
    bool subfolderFeature() const { return mSubfolders.isOpen(); }
    // Tests shorten the pause before a failed refresh is retried.
    void setRetryInterval(int msec) { mRetryMsec = msec; }

public slots:
    void refresh();

signals:
    void refreshSuccess(const std::vector<ServerRepo> &repos);
    void refreshFailed(const ApiError &error);
    // The server's list has arrived (before sub-folder libraries are
    // fetched): a link kept until the libraries are known can be opened.
    void listRefreshed();
    // Synced libraries unsynced because the account can no longer see them.
    void reposUnsynced(const QStringList &names);
    // A remote wipe has unsynced and deleted what it had to (before the
    // report to the server).
    void remoteWipeDone(bool complete);

private slots:
    void onListReposSuccess(const std::vector<ServerRepo> &repos);
    void onRefreshFailed(const ApiError &error);
    void onFolderInfoSuccess(const QMap<QString, bool> &folderInfo);
    void onFolderInfoFailed(const ApiError &error);
    void onGetRequestSuccess(const ServerRepo &repo);
    void onGetRequestFailed(const ApiError &error);
    void onWiperDone();
    void onRemoteWipeReportSuccess();
    void onRemoteWipeReportFailed(const ApiError &error);

private:
    template <typename T> friend T *appSingleton();
    RepoService();
    ~RepoService() override;

    Account currentAccount() const;
    DrovikRpcClient *rpc() const { return mRpc ? mRpc() : nullptr; }
    // The library synced here, or an invalid record.
    LocalRepo localRepo(const QString &repoId) const;
    void loadSubfolders(const Account &account, bool daemonListed);
    void finishRefresh();
    void unsyncInaccessibleRepos(const Account &account);
    void fetchSubfolderRepo(const QString &repoId);
    void nextSubfolderRequest();
    void clearSubfolderRequests();
    void scheduleRetry();

    // Remote wipe (repo-service-wipe.cpp).
    static bool isWipeOrder(const QByteArray &headerValue);
    void startRemoteWipe(const Account &account);
    void endRemoteWipe(QObject *report);

    AccountManager *mAccounts = nullptr;
    RpcSource mRpc;
    QString mConfigDir;
    QString mDataDir;

    mutable QMutex mMutex;
    std::vector<ServerRepo> mRepos;
    QList<LocalRepo> mLocalRepos;

    QList<SubfolderRecord> mSubfolderList;
    SyncedSubfolderStore mSubfolders;
    QPointer<ListReposRequest> mListRequest;
    QPointer<ListWebReposRequest> mFolderInfoRequest;
    QList<GetRepoRequest *> mSubfolderRequests;
    // The account the refresh in progress asked for.
    Account mRefreshAccount;
    QTimer *mTimer;
    int mRetryMsec = kRetryMsec;
    bool mInRefresh = false;

    bool mWipeInProgress = false;
    bool mWipeComplete = false;
    Account mWipeAccount;
};
