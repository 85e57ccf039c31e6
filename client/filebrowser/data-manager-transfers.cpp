// Downloads, uploads and the local file cache of the data manager, and the
// library passwords entered in this run.
#include "client/filebrowser/data-manager.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include "client/api/requests-repos.h"
#include "client/filebrowser/auto-update-manager.h"
#include "client/filebrowser/cache-paths.h"
#include "client/filebrowser/clock.h"
#include "client/filebrowser/dirents-cache.h"
#include "client/filebrowser/file-cache.h"
#include "client/filebrowser/file-download-task.h"
#include "client/filebrowser/file-upload-task.h"
#include "client/filebrowser/transfer-manager.h"

namespace {

// Milliseconds: 1800000 / 1000 / 60 = 30 minutes, counted from the moment a password is set.
// Reading a password does not extend the time.
constexpr qint64 kPasswordValidMsec = 1800000;

// expires_at is an absolute time on the browserNowMsec() scale, not a duration, so it can only be
// compared with that same clock.
struct RepoPasswordInfo {
    qint64 expires_at = 0;
    QString password;
};

// The table is a function-local static, built on first use, and the static password methods all go
// through it. It belongs to the process rather than to one DataManager, so it outlives the
// manager.
QHash<QString, RepoPasswordInfo> &repoPasswords()
{
    static QHash<QString, RepoPasswordInfo> passwords;
    return passwords;
}

// A missing file gives 0 instead of the value of an invalid date. The unit must stay milliseconds
// since the epoch, because the result is stored with a download and later compared with
// drovik_mtime.
qint64 mtimeMsec(const QFileInfo &info)
{
    return info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
}

} // namespace

QString DataManager::getLocalCacheFolder(const QString &repoId)
{
    return FileCache::instance()->cacheFolder(repoId);
}

QString DataManager::getLocalCacheFilePath(const QString &repoId, const QString &path)
{
    return FileCache::instance()->cacheFilePath(repoId, path);
}

// Decides between opening the copy on disk and downloading again. The file and its database entry
// must both exist; then a matching file id, a changed mtime or a changed size each suffice to keep
// the copy. A null string tells the caller to download.
QString DataManager::getLocalCachedFile(const QString &repoId, const QString &path, const QString &fileId)
{
    const QString local = getLocalCacheFilePath(repoId, path);
    const QFileInfo info(local);
    // The path is empty when the cache refuses the id or path. isFile() also turns down a folder
    // lying at that place.
    if (local.isEmpty() || !info.isFile())
        return QString();
    FileCache::CacheEntry entry;
    // The entry is looked up per account signature as well as per library and path. Without one
    // there is no recorded state to compare the file with, so the file is not used.
    if (!mFileCache->getCacheEntry(repoId, path, mAccount.getSignature(), &entry)) {
        qWarning("No cache db entry for %s\n", qUtf8Printable(path));
        return QString();
    }
    // Checked first because it settles the matter alone: a copy based on the server's current
    // version may be opened whether or not it was edited since.
    if (entry.file_id == fileId) {
        qWarning("cache file id matched for %s: %s\n", qUtf8Printable(path), qUtf8Printable(fileId));
        return local;
    }
    const qint64 mtime = mtimeMsec(info);
    // The ids differ, so a download would replace the copy. An mtime other than the recorded one
    // means a local edit, which must not be lost. The test is != and not >, so a file set back to
    // an older time counts as changed too.
    if (mtime != entry.drovik_mtime) {
        qWarning("cache file is updated locally (mtime changed from %lld to %lld), use it: %s\n",
                 static_cast<long long>(entry.drovik_mtime), static_cast<long long>(mtime), qUtf8Printable(path));
        return local;
    }
    // Catches an edit that left the mtime as it was: recorded size 50, size now 64, same mtime,
    // and the local copy is still kept.
    if (info.size() != entry.drovik_size) {
        qWarning("cache file is updated locally (size changed from %lld to %lld), use it: %s\n",
                 static_cast<long long>(entry.drovik_size), static_cast<long long>(info.size()),
                 qUtf8Printable(path));
        return local;
    }
    qWarning("cache file is outdated, download newer version: %s\n", qUtf8Printable(path));
    return QString();
}

// Ties the task to the manager's life: the destructor emits aboutToDestroy, which cancels it. The
// unique connection keeps a task passed in twice from being connected twice.
void DataManager::watchTask(FileNetworkTask *task)
{
    connect(this, &DataManager::aboutToDestroy, task, &FileNetworkTask::cancel, Qt::UniqueConnection);
}

FileDownloadTask *DataManager::createDownloadTask(const QString &repoId, const QString &path, bool autoUpdate)
{
    const QString local = getLocalCacheFilePath(repoId, path);
    FileDownloadTask *task =
        TransferManager::instance()->addDownloadTask(mAccount, repoId, path, local, false, autoUpdate);
    // The task comes from the TransferManager, not from a new here. Should it be one that is
    // already connected, the unique connection still lets the finish handler run once.
    connect(task, &FileNetworkTask::finished, this, &DataManager::onFileDownloadFinished, Qt::UniqueConnection);
    watchTask(task);
    const QFileInfo info(local);
    qInfo() << "[DataManager] download task created, repo_id =" << repoId << ", path =" << path
            << ", local_path =" << local << ", size =" << info.size() << ", mtime =" << mtimeMsec(info);
    return task;
}

// Unlike createDownloadTask, this does not connect onFileDownloadFinished: the target lies at a
// path the caller chose, so no cache entry is written and no watch is set for it.
FileDownloadTask *DataManager::createSaveAsTask(const QString &repoId, const QString &path, const QString &localPath)
{
    FileDownloadTask *task =
        TransferManager::instance()->addDownloadTask(mAccount, repoId, path, localPath, true, true);
    watchTask(task);
    return task;
}

// Records a finished download in two steps. The file id is stored at once, with an empty commit
// id, so getLocalCachedFile can already find an entry; the head commit follows when the library
// request answers.
void DataManager::onFileDownloadFinished(bool success)
{
    auto *task = qobject_cast<FileDownloadTask *>(sender());
    if (!task)
        return;
    const QString repoId = task->repoId();
    const QString path = task->path();
    const QString fileId = task->fileId();
    const QString local = task->localFilePath();
    const QFileInfo downloaded(local);
    // Read before the request goes out, since the file may be edited while the reply is pending.
    // The success handler captures these values.
    const qint64 mtime = mtimeMsec(downloaded);
    const qint64 size = downloaded.size();
    if (success) {
        recordDownload(repoId, path, fileId, local, QString(""));
        if (task->autoUpdate())
            AutoUpdateManager::instance()->watchCachedFile(mAccount, repoId, path);
    }
    qInfo() << "[DataManager] download task finished, success =" << success << ", repo_id =" << repoId
            << ", path =" << path;
    if (!success)
        return;
    // The library's head commit: the base of a later upload of this copy.
    auto *request = new GetRepoRequest(mAccount, repoId);
    // Only logged: the download itself succeeded, and the entry written by recordDownload stays,
    // with its empty commit id.
    connect(request, &DrovikApiRequest::failed, this, [request](const ApiError &error) {
        qWarning("onGetRepoFailed %s", qUtf8Printable(error.toString()));
        request->deleteLater();
    });
    connect(request, &GetRepoRequest::success, this,
            [this, request, repoId, path, fileId, mtime, size](const ServerRepo &repo) {
                request->deleteLater();
                // The state the download left, not what an editor may have
                // made of the copy since.
                mFileCache->saveCachedFileState(repoId, path, mAccount.getSignature(), fileId,
                                                repo.headCommitId.isNull() ? QString("") : repo.headCommitId, mtime,
                                                size);
                AutoUpdateManager::instance()->watchCachedFile(mAccount, repoId, path);
            });
    // This request is not in mRequests, so the destructor's loop does not reach it; this
    // connection disposes of it when the manager goes.
    connect(this, &QObject::destroyed, request, &QObject::deleteLater);
    request->send();
}

void DataManager::recordDownload(const QString &repoId, const QString &path, const QString &fileId,
                                 const QString &localPath, const QString &commitId)
{
    // The cache takes the commit id before the local path, the reverse of this method's own order.
    // Both are QString, so a swap would compile unnoticed.
    mFileCache->saveCachedFileId(repoId, path, mAccount.getSignature(), fileId, commitId, localPath);
}

FileUploadTask *DataManager::createUploadTask(const QString &repoId, const QString &parentDir,
                                              const QString &localPath, const QString &headCommitId,
                                              const QString &name, bool overwrite)
{
    const QFileInfo info(localPath);
    FileUploadTask *task = nullptr;
    // The task takes the opposite of overwrite, hence the negation. The folder task is given
    // neither the commit id nor the overwrite choice.
    if (info.isFile())
        task = new FileUploadTask(mAccount, repoId, parentDir, localPath, headCommitId, name, !overwrite, true);
    else
        task = new FileUploadDirectoryTask(mAccount, repoId, parentDir, localPath, name);
    // A plain connection is enough, as the task was created just above and cannot be connected
    // yet.
    connect(task, &FileNetworkTask::finished, this, &DataManager::onFileUploadFinished);
    watchTask(task);
    qInfo() << "[DataManager] upload task created, repo_id =" << repoId << ", parent_dir =" << parentDir
            << ", local_path =" << localPath << ", commit_id =" << headCommitId << ", name =" << name
            << ", overwrite =" << overwrite << ", size =" << info.size() << ", mtime =" << mtimeMsec(info);
    return task;
}

FileUploadMultipleTask *DataManager::createUploadMultipleTask(const QString &repoId, const QString &parentDir,
                                                              const QString &localPath, const QStringList &names,
                                                              bool overwrite)
{
    auto *task = new FileUploadMultipleTask(mAccount, repoId, parentDir, localPath, names, !overwrite);
    connect(task, &FileNetworkTask::finished, this, &DataManager::onFileUploadFinished);
    watchTask(task);
    const QFileInfo info(localPath);
    qInfo() << "[DataManager] upload multiple task created, repo_id =" << repoId << ", parent_dir =" << parentDir
            << ", local_path =" << localPath << ", names =" << names << ", overwrite =" << overwrite
            << ", size =" << info.size() << ", mtime =" << mtimeMsec(info);
    return task;
}

void DataManager::onFileUploadFinished(bool success)
{
    auto *task = qobject_cast<FileUploadTask *>(sender());
    if (!task)
        return;
    qInfo() << "[DataManager] upload (multiple) task finished, success =" << success
            << ", repo_id =" << task->repoId() << ", path =" << task->path();
    // The kept listing of that folder predates the upload, so it is expired. After a failure it is
    // left alone.
    if (success)
        mDirentsCache->expireCachedDirents(task->repoId(), task->path());
}

bool DataManager::isRepoPasswordSet(const QString &repoId)
{
    const auto it = repoPasswords().constFind(repoId);
    // The comparison is strict: a password set at 1000000 gets expires_at 2800000, so it counts at
    // 2799999 and no longer at 2800000. An unknown library gives false.
    return it != repoPasswords().constEnd() && browserNowMsec() < it->expires_at;
}

void DataManager::setRepoPasswordSet(const QString &repoId, const QString &password)
{
    // Replaces an earlier entry for the library, which also starts its 30 minutes anew.
    repoPasswords().insert(repoId, {browserNowMsec() + kPasswordValidMsec, password});
}

// Null, not merely empty, when no password is set or its time is over; createSubrepo relies on
// isNull() to tell the cases apart.
QString DataManager::getRepoPassword(const QString &repoId)
{
    return isRepoPasswordSet(repoId) ? repoPasswords().value(repoId).password : QString();
}
