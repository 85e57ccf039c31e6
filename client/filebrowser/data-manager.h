#pragma once
// The data layer of the cloud file browser. Every browser window works
// through the applet's one DataManager: folder listings (with the listing
// cache), entry operations, copy and move, downloads into the local file
// cache and uploads, and the library passwords entered in this run. It
// owns the requests it sends and reports every outcome through its own
// signals; failures pass on the request's ApiError unchanged. GUI thread.
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <type_traits>

#include "client/api/account.h"
#include "client/api/api-error.h"
#include "client/api/api-request.h"
#include "client/api/dirent.h"
#include "client/api/requests-links.h"
#include "client/api/server-repo.h"
#include "client/daemon-link/rpc-source.h"

class AccountManager;
class CreateSubrepoRequest;
class DirentsCache;
class DrovikApiRequest;
class FileCache;
class FileDownloadTask;
class FileNetworkTask;
class FileUploadTask;
class FileUploadMultipleTask;
class GetRepoRequest;
class QueryAsyncOperationProgress;
class UserPrompts;

class DataManager : public QObject
{
    Q_OBJECT
public:
    // The prompts tell of a copy or move refused while another runs; the
    // browser works for the current account of the store (none without
    // one); a lock taken or given up is told to the daemon through rpc.
    DataManager(UserPrompts &prompts, AccountManager *accounts, RpcSource rpc);
    ~DataManager() override;

    // Takes the current account, and again whenever the accounts change.
    void start();
    const Account &account() const { return mAccount; }

    // ---- listings and entries ---------------------------------------------
    bool getDirentsFromCache(const QString &repoId, const QString &path, QList<DrovDirent> *dirents,
                             bool *currentReadonly);
    // The folder's listing as last fetched, however old, with when it was
    // fetched (browser clock, ms); false when none is kept.
    bool getLastKnownDirents(const QString &repoId, const QString &path, QList<DrovDirent> *dirents,
                             bool *currentReadonly, qint64 *fetchedMsec) const;
    void getDirents(const QString &repoId, const QString &path);
    void createDirectory(const QString &repoId, const QString &path);
    void renameDirent(const QString &repoId, const QString &path, const QString &newName, bool isFile,
                      bool isLib = false);
    void lockFile(const QString &repoId, const QString &path, bool lock);
    // Deletes one file.
    void removeDirent(const QString &repoId, const QString &path);
    // Deletes the whole library; path is only carried back in the signal.
    void removeRepo(const QString &repoId, const QString &path = QStringLiteral("/"));
    void removeDirents(const QString &repoId, const QString &parentPath, const QStringList &names);
    void shareDirent(const QString &repoId, const QString &path);
    void createSubrepo(const QString &name, const QString &repoId, const QString &path);
    // Drops the listings a change at path made wrong: its parent's and,
    // unless it is a file, its own.
    void expireDirentsCache(const QString &repoId, const QString &path, bool isFile);

    // ---- copy and move --------------------------------------------------
    // items: entry name -> 1 for a folder, 0 for a file.
    void copyDirents(const QString &repoId, const QString &srcPath, const QMap<QString, int> &items,
                     const QString &dstRepoId, const QString &dstPath);
    void moveDirents(const QString &repoId, const QString &srcPath, const QMap<QString, int> &items,
                     const QString &dstRepoId, const QString &dstPath, bool moveIntoSubfolder);
    bool isMoveIntoSubfolder() const { return mMoveIntoSubfolder; }
    bool isCopyMoveInProgress() const { return mCopyMoveInProgress; }

    // ---- local file cache, downloads and uploads -------------------------
    // "" for an id that is no library id or a path that would leave the
    // library's cache folder.
    static QString getLocalCacheFolder(const QString &repoId);
    static QString getLocalCacheFilePath(const QString &repoId, const QString &path);
    // The cached copy when it may be opened (the server's version, or
    // edited locally), else "".
    QString getLocalCachedFile(const QString &repoId, const QString &path, const QString &fileId);
    FileDownloadTask *createDownloadTask(const QString &repoId, const QString &path, bool autoUpdate = true);
    FileDownloadTask *createSaveAsTask(const QString &repoId, const QString &path, const QString &localPath);
    // A file upload for a file, a folder upload for a folder; not started.
    FileUploadTask *createUploadTask(const QString &repoId, const QString &parentDir, const QString &localPath,
                                     const QString &headCommitId, const QString &name, bool overwrite);
    FileUploadMultipleTask *createUploadMultipleTask(const QString &repoId, const QString &parentDir,
                                                     const QString &localPath, const QStringList &names,
                                                     bool overwrite);

    // ---- library passwords entered in this run (30 minutes each) ---------
    static bool isRepoPasswordSet(const QString &repoId);
    static void setRepoPasswordSet(const QString &repoId, const QString &password);
    static QString getRepoPassword(const QString &repoId);

    // The copy-and-move progress poll interval (1000 ms); tests shorten it.
    void setProgressIntervalForTests(int msec) { mProgressTimer.setInterval(msec); }

signals:
    void aboutToDestroy();
    // path: the folder listed, as it was asked for, so that a window drops
    // the late reply of a folder it no longer shows.
    void getDirentsSuccess(bool current_readonly, const QList<DrovDirent> &dirents, const QString &repo_id,
                           const QString &path = QString());
    void getDirentsFailed(const ApiError &error, const QString &repo_id, const QString &path = QString());
    void createDirectorySuccess(const QString &path, const QString &repo_id);
    void createDirectoryFailed(const ApiError &error);
    void lockFileSuccess(const QString &path, bool lock, const QString &repo_id);
    void lockFileFailed(const ApiError &error);
    void renameDirentSuccess(const QString &path, const QString &new_name, const QString &repo_id, bool is_lib);
    void renameDirentFailed(const ApiError &error);
    void removeDirentSuccess(const QString &path, const QString &repo_id);
    void removeDirentFailed(const ApiError &error);
    void removeDirentsSuccess(const QString &parent_path, const QStringList &filenames, const QString &repo_id);
    void removeDirentsFailed(const ApiError &error);
    void sigShareDirentSuccess(const QString &link, const QString &repo_id, const QString &repo_path);
    void shareDirentFailed(const ApiError &error);
    void copyDirentsSuccess(const QString &dst_repo_id);
    void copyDirentsFailed(const ApiError &error);
    void moveDirentsSuccess(const QString &dst_repo_id);
    void moveDirentsFailed(const ApiError &error);
    void createSubrepoSuccess(const ServerRepo &repo, const QString &repo_id);
    void createSubrepoFailed(const ApiError &error);

private slots:
    void onAccountChanged();
    void onGetDirentsSuccess(bool current_readonly, const QList<DrovDirent> &dirents, const QString &repo_id);
    void onCreateDirectorySuccess(const QString &repo_id);
    void onLockFileSuccess(const QString &repo_id);
    void onRenameDirentSuccess(const QString &repo_id);
    void onRemoveDirentSuccess(const QString &repo_id);
    void onRemoveRepoSuccess(const QString &repo_id);
    void onRemoveDirentsSuccess(const QString &repo_id);
    void slotShareDirectSuccess(const QVector<GetSharedLinkRequest::ShareLinkInfo> &infos);
    void onCreateSubrepoSuccess(const QString &new_repoid);
    void onCreateSubrepoRefreshSuccess(const ServerRepo &new_repo);
    // copy and move
    void onBatchSuccess(const QString &dst_repo_id);
    void onBatchFailed(const ApiError &error);
    void onAsyncTaskStarted(const QString &task_id);
    void onAsyncBatchFailed(const ApiError &error);
    void onAsyncOneItemFailed(const ApiError &error);
    void queryProgress();
    void onProgressDone();
    void onProgressPending();
    void onProgressFailed(const ApiError &error);
    // transfers
    void onFileDownloadFinished(bool success);
    void onFileUploadFinished(bool success);

private:
    // Keeps the request until the data manager goes; failures forward to
    // the failure signal given (a null one forwards nothing).
    template <typename Request, typename Failed> Request *track(Request *request, Failed failedSignal);
    void release(QObject *request);
    void sendCreateSubrepo(const QString &name);
    void emitSubrepo(const ServerRepo &repo);

    // copy and move
    void startCopyMove(bool isMove, const QString &repoId, const QString &srcPath, const QMap<QString, int> &items,
                       const QString &dstRepoId, const QString &dstPath);
    void sendNextItem();
    void finishCopyMove(bool success, const ApiError &error = ApiError());
    void emitCopyMoveSuccess();
    void expireAfterMove(const QString &srcRepoId, const QString &srcPath);
    void stopPolling();

    void watchTask(FileNetworkTask *task);
    void recordDownload(const QString &repoId, const QString &path, const QString &fileId,
                        const QString &localPath, const QString &commitId);

    Account mAccount;
    AccountManager *mAccounts;
    RpcSource mRpc;
    QPointer<CreateSubrepoRequest> mSubrepoRequest;
    QString mSubrepoRepoId;
    QString mSubrepoPath;
    QPointer<GetRepoRequest> mSubrepoRefreshRequest;
    QList<QPointer<QObject>> mRequests;
    UserPrompts &mPrompts;
    FileCache *mFileCache;
    DirentsCache *mDirentsCache;

    // copy and move: one operation at a time
    bool mCopyMoveIsMove = false;
    QMap<QString, int> mCopyMoveItems;
    QString mSrcRepoId;
    QString mSrcPath;
    QString mDstRepoId;
    QString mDstPath;
    bool mUseBatchApi = false;
    QString mTaskId;
    QTimer mProgressTimer;
    QPointer<QueryAsyncOperationProgress> mProgressQuery;
    bool mCopyMoveInProgress = false;
    bool mMoveIntoSubfolder = false;
};

template <typename Request, typename Failed>
inline Request *DataManager::track(Request *request, Failed failedSignal)
{
    mRequests.removeAll(nullptr);
    mRequests.append(request);
    if constexpr (!std::is_same_v<Failed, std::nullptr_t>)
        connect(request, &DrovikApiRequest::failed, this, failedSignal);
    connect(request, &DrovikApiRequest::failed, this, [this, request] { release(request); });
    return request;
}

// A browser window's relay of the data manager's success signals: only
// those of its own library pass (a library's new name and a removal reach
// every window).
class DataManagerNotify : public QObject
{
    Q_OBJECT
public:
    // Relays the manager's signals about the library; nothing without one.
    DataManagerNotify(const QString &repoId, DataManager *manager);

signals:
    void getDirentsSuccess(bool current_readonly, const QList<DrovDirent> &dirents, const QString &path);
    void getDirentsFailed(const ApiError &error, const QString &path);
    void createDirectorySuccess(const QString &path);
    void lockFileSuccess(const QString &path, bool lock);
    void renameDirentSuccess(const QString &path, const QString &new_name, bool is_lib);
    void removeDirentSuccess(const QString &path);
    void removeDirentsSuccess(const QString &parent_path, const QStringList &filenames);
    void shareDirentSuccess(const QString &link, const QString &repo_id, const QString &repo_in_path);
    void createSubrepoSuccess(const ServerRepo &repo);
    void copyDirentsSuccess();
    void moveDirentsSuccess();

private:
    QString mRepoId;
};
