#pragma once
// The GUI client's connection to the sync daemon: two RPC clients on the
// daemon's socket (the plain service and the threaded one) and one method
// per daemon function. Methods block until the daemon answers or the reply
// time-out passes, return 0 (or true) on success and -1 (or false) on
// failure, never reconnect and never throw. A call that timed out closes its
// connection: later calls fail at once. Not safe for concurrent use, except
// diff-like calls on the threaded service, which hold the instance's mutex.
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

#include "client/daemon-link/clone-task.h"
#include "client/daemon-link/local-repo.h"
#include "client/daemon-link/sync-error.h"

struct DrovrpcClient;
struct json_t;
namespace drovrpc {
template <typename Signature> struct Function;
}
template <typename R> class RpcReply;
class UserPrompts;

class DrovikRpcClient : public QObject
{
    Q_OBJECT
public:
    // How long one connection attempt may wait for the daemon to take it,
    // and one call for its reply, in milliseconds. The defaults are the RPC
    // library's.
    struct Timeouts {
        int connectMsec;
        int replyMsec;
    };
    static constexpr Timeouts kDefaultTimeouts{2000, 30000};

    explicit DrovikRpcClient(Timeouts timeouts = kDefaultTimeouts);
    ~DrovikRpcClient() override;

    // Up to 22 attempts 500 ms apart.
    bool tryConnectDaemon();
    // The same; a final failure is fatal for the client, told through the
    // prompts.
    bool connectDaemon(UserPrompts &prompts);
    // One attempt at both services, without a pause: at most twice the
    // connect time-out. For probes that must not hold their thread. True at
    // once when already connected.
    bool connectOnce();
    bool isConnected() const { return mConnected; }
    Timeouts timeouts() const { return mTimeouts; }

    int getConfig(const QString &key, QString *value);
    int getConfigInt(const QString &key, int *value);
    int setConfig(const QString &key, const QString &value);
    int setConfigInt(const QString &key, int value);

    int getUploadRate(int *rate);
    int getDownloadRate(int *rate);
    int setUploadRateLimit(int limit);
    int setDownloadRateLimit(int limit);
    int setAutoSync(bool enabled);

    int destroyRepo(const QString &repoId);
    void sync(const QString &repoId);
    void setRepoAutoSync(const QString &repoId, bool enabled);
    int getRepoProperty(const QString &repoId, const QString &key, QString *value);
    int setRepoProperty(const QString &repoId, const QString &key, const QString &value);
    int setRepoToken(const QString &repoId, const QString &token);
    bool setServerProperty(const QString &url, const QString &key, const QString &value);
    int getPathSyncStatus(const QString &repoId, const QString &path, bool isDir, QString *status);
    int markFileLockState(const QString &repoId, const QString &path, bool locked);

    int checkPathForClone(const QString &path, QString *errorText);
    int cancelCloneTask(const QString &repoId, QString *errorText);
    int removeCloneTask(const QString &repoId, QString *errorText);
    int unsyncReposByAccount(const QUrl &serverUrl, const QString &email, QString *errorText);
    int removeRepoTokensByAccount(const QUrl &serverUrl, const QString &email, QString *errorText);
    int updateReposServerHost(const QUrl &oldServerUrl, const QString &newServerUrl,
                              QString *errorText);

    int download(const QString &repoId, int repoVersion, const QString &repoName,
                 const QString &worktreeParent, const QString &token, const QString &password,
                 const QString &magic, const QString &email, const QString &randomKey,
                 int encVersion, const QString &moreInfo, QString *errorText);
    int clone(const QString &repoId, int repoVersion, const QString &repoName,
              const QString &worktree, const QString &token, const QString &password,
              const QString &magic, const QString &email, const QString &randomKey,
              int encVersion, const QString &moreInfo, QString *errorText);

    int getCloneTasksCount(int *count);
    bool delFileSyncErrorById(int id);
    // The daemon deletes the library's file sync errors with errorId, or
    // all of them for a negative errorId.
    bool delRepoFileSyncErrors(const QString &repoId, int errorId);
    bool addDelConfirmation(const QString &confirmationId, bool resync);
    // The caller releases the object (json_decref).
    bool getSyncNotification(json_t **object);

    // Records.
    int getRepoList(QList<LocalRepo> *repos);
    int getRepo(const QString &repoId, LocalRepo *repo);
    // Like getRepo, but tells a library the daemon does not have (0) from a
    // call that failed (-1); 1 when found. Views keep what they showed on -1.
    int lookupRepo(const QString &repoId, LocalRepo *repo);
    bool hasLocalRepo(const QString &repoId);
    void getRepoSyncTask(LocalRepo *repo);
    int findTransferTask(const QString &repoId, int *rate, int *percentage,
                         QString *rtState = nullptr);
    int getCloneTasks(QList<CloneTask> *tasks);
    void findCloneTransferTask(CloneTask *task);
    int generateMagicAndRandomKey(int encVersion, const QString &repoId, const QString &password,
                                  const QString &pwdHashAlgo, const QString &pwdHashParams,
                                  QString *magic, QString *pwdHash, QString *randomKey,
                                  QString *salt);
    bool getFileSyncErrors(QList<SyncError> *errors, int offset, int limit);


private:
    DrovrpcClient *createPipeRpcClient(const char *service) const;
    // The account store's answer for a synced library, through this client.
    Account lookupAccount(const QString &repoId);
    int setRateLimit(int direction, int limit);
    // One call of a declared daemon function on the client of its service;
    // no call without a connection (rpc-call.h).
    template <typename R, typename... A, typename... Args>
    RpcReply<R> call(const drovrpc::Function<R(A...)> &function, const Args &...args);

    Timeouts mTimeouts;
    bool mConnected = false;
    QMutex mMutex;
    DrovrpcClient *mClient = nullptr;
    DrovrpcClient *mThreadedClient = nullptr;
};
