#pragma once
// Watches the cached copies of files opened from the cloud browser; when
// the user saves an edited copy it is uploaded as a new version of the same
// file, based on the library commit the copy was made from, and recorded in
// the file cache. Also answers the cache status of a folder's files for the
// file table, and cleans the cache at start and at logout. GUI thread.
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QQueue>
#include <QRunnable>
#include <QSet>

#include "client/api/account.h"
#include "client/api/dirent.h"
#include "client/api/server-repo.h"

class ApiError;
class QWidget;

class AccountManager;

class AutoUpdateManager : public QObject
{
    Q_OBJECT
public:
    struct WatchedFileInfo {
        Account account;
        QString repo_id;
        QString path;
        qint64 mtime = 0; // milliseconds since the epoch
        qint64 fsize = 0;
        bool uploading = false;
        // The state of the copy the running upload was made from.
        qint64 upload_mtime = 0;
        qint64 upload_size = 0;
    };

    // Cache status of a file in a folder (getFileCacheStatus).
    enum CacheStatus {
        Unchanged = 0,
        Uploading = 1,
        NeedsAttention = 2,
    };

    static AutoUpdateManager *instance();

    // The current account of this store is the one whose copies a logout
    // cleans and whose copies edited before a restart are found again.
    void setAccounts(AccountManager *accounts) { mAccounts = accounts; }

    void start();
    void watchCachedFile(const Account &account, const QString &repoId, const QString &path);
    void removeWatch(const QString &localPath);
    // Uploads the copy now; with dropBaseCommit the server's version is
    // replaced whatever it is.
    void uploadFile(const QString &localPath, bool dropBaseCommit = false);
    // "Retry upload" of the file table: asks before replacing a version on
    // the server that is newer than the copy's.
    void retryUpload(const QString &localPath, QWidget *parent = nullptr);
    QHash<QString, int> getFileCacheStatus(const QString &accountSig, const QString &repoId, const QString &folder,
                                           const QList<DrovDirent> &dirents);
    void cleanCachedFile();
    void dumpCacheStatus() const;

    bool isWatched(const QString &localPath) const { return mWatched.contains(localPath); }
    WatchedFileInfo watchInfo(const QString &localPath) const { return mWatched.value(localPath); }

    // Tests: the 5 s re-check of a vanished copy and the pause that lets a
    // save finish before the copy is read.
    static void setRecheckDelayForTests(int msec);
    static void setSettleDelayForTests(int msec);

signals:
    void fileUpdated(const QString &repo_id, const QString &path);
    // For the tray icon: a message about an upload of an edited copy.
    void trayMessage(const QString &title, const QString &message, const QString &repo_id);

private slots:
    void onFileChanged(const QString &path);
    void onUpdateTaskFinished(bool success);
    void checkFileRecreated();
    void systemShutDown();

private:
    AutoUpdateManager();
    void handleChange(const QString &localPath);
    void watchPath(const QString &path);
    void unwatchPath(const QString &path);
    void queueVanished(const QString &localPath);
    bool entryFor(const QString &localPath, WatchedFileInfo *info) const;
    void onGetRepoSuccess(const ServerRepo &repo, const QString &repoId, const QString &path, const QString &sig,
                          const QString &fileId, const QString &localPath);
    void onGetRepoFailed(const ApiError &error, const QString &repoId, const QString &path, const QString &sig,
                         const QString &fileId, const QString &localPath);
    void recordUpload(const QString &repoId, const QString &path, const QString &sig, const QString &fileId,
                      const QString &commitId, const QString &localPath);
    QString failureMessage(const QString &repoId, const QString &folder, const QString &localPath) const;
    bool ask(const QString &text, QWidget *parent) const;

    AccountManager *mAccounts = nullptr;
    QFileSystemWatcher mWatcher;
    QHash<QString, WatchedFileInfo> mWatched;
    QQueue<WatchedFileInfo> mDeleted;
    QSet<QString> mRemoteChanged;
    QHash<QString, int> mSettling;
    bool mShutDown = false;
};

// Removes the cache's old temporary folders; runs on the global pool.
class CachedFilesCleaner : public QObject, public QRunnable
{
    Q_OBJECT
public:
    explicit CachedFilesCleaner(const QString &dataDir) : mDataDir(dataDir) {}
    void run() override;

private:
    QString mDataDir;
};
