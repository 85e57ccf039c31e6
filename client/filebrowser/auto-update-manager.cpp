/*
 * Watches the local cached copies of server files and uploads a copy after it was saved. A watcher
 * event passes through onFileChanged, which waits for the file to settle, to handleChange, which
 * skips it, calls uploadFile or queues a vanished file for a second look. The end of the upload
 * arrives in onUpdateTaskFinished, which asks for the library's head commit, and recordUpload then
 * updates the cache row and watches the file again. mWatched holds the last known time and the
 * uploading flag for each copy, and mRemoteChanged the copies whose server version differs, which
 * are not uploaded automatically.
 */
#include "client/filebrowser/auto-update-manager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <cstdio>

#include "client/api/account-manager.h"
#include "client/api/requests-dirents.h"
#include "client/api/requests-repos.h"
#include "client/filebrowser/cache-paths.h"
#include "client/filebrowser/dirents-cache.h"
#include "client/filebrowser/file-cache.h"
#include "client/filebrowser/file-upload-task.h"
#include "client/filebrowser/transfer-manager.h"
#include "client/utils/desktop-helpers.h"
#include "client/utils/paths.h"
#include "client/utils/user-prompts.h"

namespace {

// Delays in milliseconds, read when a timer is started, so a new value applies only to later
// timers.
std::atomic<int> gRecheckMsec{5000};
std::atomic<int> gSettleMsec{1000};

// Milliseconds since the epoch, or 0 when there is no file. handleChange tests for existence
// separately.
qint64 mtimeOf(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
}

// Codes without a text of their own fall back to the request's error text. The texts belong to the
// translation context "QObject", as a free function has no other.
QString failureReason(int httpCode, const QString &errorText)
{
    switch (httpCode) {
    case 403: return QObject::tr("Permission Error!");
    case 401: return QObject::tr("Authorization expired");
    case 441: return QObject::tr("File does not exist");
    case 442: return QObject::tr("File size exceeds limit");
    case 447: return QObject::tr("Number of file exceeds limit");
    default: return errorText;
    }
}

} // namespace

AutoUpdateManager *AutoUpdateManager::instance()
{
    // Made at first use and not deleted here, so the pointer stays valid until the process ends.
    static AutoUpdateManager *manager = new AutoUpdateManager;
    return manager;
}

AutoUpdateManager::AutoUpdateManager()
{
    connect(&mWatcher, &QFileSystemWatcher::fileChanged, this, &AutoUpdateManager::onFileChanged);
    // qApp is null without an application object, and then there is no aboutToQuit to follow.
    if (QCoreApplication::instance())
        connect(qApp, &QCoreApplication::aboutToQuit, this, &AutoUpdateManager::systemShutDown);
}

void AutoUpdateManager::setRecheckDelayForTests(int msec)
{
    gRecheckMsec = msec;
}

void AutoUpdateManager::setSettleDelayForTests(int msec)
{
    gSettleMsec = msec;
}

void AutoUpdateManager::start()
{
    cleanCachedFile();
}

void AutoUpdateManager::systemShutDown()
{
    // From here on onUpdateTaskFinished ignores uploads that end, so no message or new request
    // starts while the application quits.
    mShutDown = true;
}

void AutoUpdateManager::watchPath(const QString &path)
{
    // addPath also returns false for a path it already watches, so this test keeps the warning for
    // real failures.
    if (mWatcher.files().contains(path))
        return;
    if (!mWatcher.addPath(path))
        qWarning("[AutoUpdateManager] failed to watch cache file %s", qUtf8Printable(path));
}

void AutoUpdateManager::unwatchPath(const QString &path)
{
    if (!mWatcher.files().contains(path))
        return;
    if (!mWatcher.removePath(path))
        qWarning("[AutoUpdateManager] failed to remove watch on cache file %s", qUtf8Printable(path));
}

void AutoUpdateManager::watchCachedFile(const Account &account, const QString &repoId, const QString &path)
{
    const QString local = FileCache::instance()->cacheFilePath(repoId, path);
    // A file that was never downloaded has nothing to watch.
    if (local.isEmpty() || !QFileInfo::exists(local))
        return;
    // A copy that has just vanished waits in mDeleted with its old time. checkFileRecreated needs
    // that time to recognise an edit, so the queued entry is left to restore the watch.
    for (const WatchedFileInfo &queued : mDeleted)
        if (queued.repo_id == repoId && queued.path == path)
            return;
    // An existing entry is not refreshed: taking the file's present time would make a save that is
    // still settling look known, and handleChange would skip it. The uploading flag would be lost
    // as well.
    for (const WatchedFileInfo &info : mWatched)
        if (info.repo_id == repoId && info.path == path)
            return;
    watchPath(local);
    WatchedFileInfo info;
    info.account = account;
    info.repo_id = repoId;
    info.path = path;
    // The baseline for handleChange: a copy whose time differs from it counts as edited.
    info.mtime = mtimeOf(local);
    info.fsize = QFileInfo(local).size();
    mWatched.insert(local, info);
}

void AutoUpdateManager::removeWatch(const QString &localPath)
{
    mWatched.remove(localPath);
    unwatchPath(localPath);
}

void AutoUpdateManager::onFileChanged(const QString &path)
{
    qInfo() << "[AutoUpdateManager] file changed" << path;
    const auto it = mWatched.constFind(path);
    // Saves made during an upload are not followed here; recordUpload compares the file with what
    // was uploaded and calls this method again.
    if (it == mWatched.constEnd() || it->uploading)
        return;
    // An editor writes in steps; the copy is read once it has settled.
    const int generation = ++mSettling[path];
    // Each event starts its own timer, and only the newest one acts. With saves at 0 and 400 ms
    // and a delay of 1000 ms, the timer at 1000 ms holds generation 1, finds 2 and returns; the
    // one at 1400 ms matches and handles the change.
    QTimer::singleShot(gSettleMsec.load(), this, [this, path, generation] {
        if (mSettling.value(path) != generation)
            return;
        // The count starts again at 1 for the next save, and value() gives 0 for a missing path,
        // so no older timer can match by chance.
        mSettling.remove(path);
        handleChange(path);
    });
}

void AutoUpdateManager::handleChange(const QString &path)
{
    const auto it = mWatched.constFind(path);
    // Checked again because the entry may have been removed, or an upload started, while the file
    // was settling.
    if (it == mWatched.constEnd() || it->uploading)
        return;
    // An automatic upload would compete with a different version on the server. getFileCacheStatus
    // sets and clears this mark; retryUpload is the way that asks the user first.
    if (mRemoteChanged.contains(path)) {
        qInfo() << "[AutoUpdateManager] remote changed file" << path << "is not synced yet, skip this event";
        return;
    }
    const QFileInfo info(path);
    const qint64 mtime = mtimeOf(path);
    if (info.exists() && mtime == it->mtime) {
        qInfo() << "[AutoUpdateManager] the mtime of file" << path << "has not changed, skip this event";
        // A replaced file drops out of the watcher: keep watching the new one.
        watchPath(path);
        return;
    }
    // The watch stays off during the upload and comes back in recordUpload, or in
    // onUpdateTaskFinished after a failure.
    unwatchPath(path);
    if (info.exists()) {
        qInfo() << "[AutoUpdateManager] uploading file" << path << ", size =" << info.size()
                << ", mtime =" << info.lastModified();
        uploadFile(path, false);
        return;
    }
    qInfo() << "[AutoUpdateManager] file renamed or removed" << path;
    queueVanished(path);
}

void AutoUpdateManager::queueVanished(const QString &localPath)
{
    // Copied before removeWatch erases the entry. The copy keeps the old time for the comparison
    // after the file reappears.
    WatchedFileInfo info = mWatched.value(localPath);
    info.uploading = false;
    removeWatch(localPath);
    // One timer for each queued entry, with entries taken from the front. checkFileRecreated does
    // not check which file its timer was meant for, so timers and entries must stay paired.
    QTimer::singleShot(gRecheckMsec.load(), this, &AutoUpdateManager::checkFileRecreated);
    mDeleted.enqueue(info);
}

void AutoUpdateManager::checkFileRecreated()
{
    if (mDeleted.isEmpty())
        return;
    const WatchedFileInfo info = mDeleted.dequeue();
    const QString local = FileCache::instance()->cacheFilePath(info.repo_id, info.path);
    // Still missing after the delay: the entry has left the queue and the file is no longer
    // followed.
    if (local.isEmpty() || !QFileInfo::exists(local))
        return;
    qInfo() << "[AutoUpdateManager] file recreated" << local;
    watchPath(local);
    // The entry returns with its old time and must be in place before handleChange looks it up. A
    // recreated file with another time is then uploaded; one with the same time is only watched
    // on.
    mWatched.insert(local, info);
    handleChange(local);
}

bool AutoUpdateManager::entryFor(const QString &localPath, WatchedFileInfo *info) const
{
    // A live entry comes first, since it can hold newer values than the cache row.
    const auto it = mWatched.constFind(localPath);
    if (it != mWatched.constEnd()) {
        *info = *it;
        return true;
    }
    // A copy edited before a restart has a cache row but no watch entry yet.
    if (!mAccounts)
        return false;
    const Account account = mAccounts->currentAccount();
    FileCache *cache = FileCache::instance();
    for (const FileCache::CacheEntry &row : cache->getAllCachedFiles()) {
        // The local path does not name the account, so the row's signature has to match the
        // current one too.
        if (row.account_sig == account.getSignature() && cache->cacheFilePath(row.repo_id, row.path) == localPath) {
            info->account = account;
            info->repo_id = row.repo_id;
            info->path = row.path;
            // The row's recorded time serves as the baseline, not the file's present time, so an
            // edit made before the restart still shows as a difference.
            info->mtime = row.drovik_mtime;
            info->fsize = row.drovik_size;
            return true;
        }
    }
    return false;
}

void AutoUpdateManager::uploadFile(const QString &localPath, bool dropBaseCommit)
{
    WatchedFileInfo info;
    if (!entryFor(localPath, &info)) {
        qWarning("[AutoUpdateManager] no cached file known at %s", qUtf8Printable(localPath));
        return;
    }
    FileCache::CacheEntry row;
    const bool hasRow = FileCache::instance()->getCacheEntry(info.repo_id, info.path, info.account.getSignature(), &row);
    // The base commit is the one the copy came from. It stays empty when there is no row or when
    // the caller wants the server's version replaced whatever it is.
    const QString baseCommit = dropBaseCommit || !hasRow ? QString() : row.commit_id;
    auto *task = new FileUploadTask(info.account, info.repo_id, getParentPath(info.path), localPath, baseCommit,
                                    getBaseName(localPath), false, false);
    connect(task, &FileNetworkTask::finished, this, &AutoUpdateManager::onUpdateTaskFinished);
    info.uploading = true;
    // Time and size are taken before the upload starts, so a save during it shows up as a
    // difference in recordUpload.
    info.upload_mtime = mtimeOf(localPath);
    info.upload_size = QFileInfo(localPath).size();
    // Stored before start(), because onUpdateTaskFinished finds the entry by the task's local
    // path. This also gives a copy known only from its cache row an entry in mWatched.
    mWatched.insert(localPath, info);
    task->start();
}

bool AutoUpdateManager::ask(const QString &text, QWidget *parent) const
{
    return userPrompts().yesOrNo(text, parent, false);
}

void AutoUpdateManager::retryUpload(const QString &localPath, QWidget *parent)
{
    WatchedFileInfo info;
    if (!entryFor(localPath, &info))
        return;
    FileCache::CacheEntry row;
    FileCache::instance()->getCacheEntry(info.repo_id, info.path, info.account.getSignature(), &row);
    const QString name = getBaseName(info.path);
    // A fresh listing of the folder shows whether the server's file still has the id recorded for
    // the copy. The question is asked only when it differs; with the same id, or with no such file
    // in the folder, the upload goes ahead.
    auto *listing = new GetDirentsRequest(info.account, info.repo_id, getParentPath(info.path));
    connect(listing, &GetDirentsRequest::success, this,
            [this, listing, localPath, parent, name, row](bool, const QList<DrovDirent> &dirents) {
                listing->deleteLater();
                for (const DrovDirent &entry : dirents) {
                    if (entry.name == name && entry.id != row.file_id &&
                        !ask(tr("\"%1\" was changed on the server after your copy was made. Replace the server's "
                                "version with your copy?")
                                 .arg(name),
                             parent))
                        return;
                }
                // The base commit is dropped because the server's version is either unchanged or
                // the user has agreed to replace it.
                uploadFile(localPath, true);
            });
    // Without a listing the ids cannot be compared, so the user decides.
    connect(listing, &GetDirentsRequest::listingFailed, this, [this, listing, localPath, parent, name] {
        listing->deleteLater();
        if (ask(tr("The server's version of \"%1\" could not be checked. Replace it with your copy?").arg(name),
                parent))
            uploadFile(localPath, true);
    });
    listing->send();
}

void AutoUpdateManager::onUpdateTaskFinished(bool success)
{
    qDebug("on update task finished: %s", success ? "true" : "false");
    if (mShutDown)
        return;
    // sender() is valid only while this slot runs, so what the later callbacks need is copied into
    // the lambdas.
    auto *task = qobject_cast<FileUploadTask *>(sender());
    if (!task)
        return;
    const QString local = task->localFilePath();
    if (!mWatched.contains(local)) {
        qWarning("[AutoUpdateManager] no watch info for file %s", qUtf8Printable(local));
        return;
    }
    // A reference into the hash: queueVanished removes the entry, so info must not be used after
    // that call.
    WatchedFileInfo &info = mWatched[local];
    info.uploading = false;
    // Tested before the result, so a copy that vanished during the upload goes to the queue even
    // when the upload succeeded.
    if (!QFileInfo::exists(local)) {
        qWarning("[AutoUpdateManager] file %s not exists anymore", qUtf8Printable(local));
        queueVanished(local);
        return;
    }
    if (!success) {
        qWarning("[AutoUpdateManager] failed to upload new version of file %s: %s", qUtf8Printable(local),
                 qUtf8Printable(task->errorString()));
        const QString reason = failureReason(task->httpErrorCode(), task->errorString());
        emit trayMessage(tr("Upload Failure: %1").arg(reason),
                         failureMessage(task->repoId(), task->path(), local), task->repoId());
        // The old time stays: the next save uploads the copy again.
        watchPath(local);
        return;
    }
    // task->path() is the folder, not the file. Its cached listing still shows the old version of
    // the file.
    DirentsCache::instance()->expireCachedDirents(task->repoId(), task->path());
    const QString repoId = task->repoId();
    const QString path = info.path;
    const QString sig = task->account().getSignature();
    const QString fileId = task->oid();
    // The task supplies the new file id, but the head commit has to be asked for separately. Both
    // outcomes end in recordUpload, so the copy is watched again either way.
    auto *request = new GetRepoRequest(task->account(), repoId);
    connect(request, &GetRepoRequest::success, this,
            [this, request, repoId, path, sig, fileId, local](const ServerRepo &repo) {
                request->deleteLater();
                onGetRepoSuccess(repo, repoId, path, sig, fileId, local);
            });
    connect(request, &DrovikApiRequest::failed, this,
            [this, request, repoId, path, sig, fileId, local](const ApiError &error) {
                request->deleteLater();
                onGetRepoFailed(error, repoId, path, sig, fileId, local);
            });
    request->send();
}

QString AutoUpdateManager::failureMessage(const QString &repoId, const QString &folder, const QString &localPath) const
{
    const QString name = getBaseName(localPath);
    // Uses the cached listing only and sends no request. Without one, or when it shows no lock,
    // the general text is used.
    const auto cached = DirentsCache::instance()->getCachedDirents(repoId, folder);
    if (cached.second) {
        for (const DrovDirent &entry : *cached.second)
            if (entry.name == name && entry.is_locked)
                return tr("The file is locked by %1, please try again later").arg(entry.getLockOwnerDisplayString());
    }
    return tr("File \"%1\"\nfailed to upload.").arg(name);
}

void AutoUpdateManager::recordUpload(const QString &repoId, const QString &path, const QString &sig,
                                     const QString &fileId, const QString &commitId, const QString &localPath)
{
    const auto it = mWatched.find(localPath);
    // The watch may have been removed while the head commit was being fetched, as cleanCachedFile
    // does; then nothing is recorded.
    if (it == mWatched.end())
        return;
    // The row describes the copy as it was uploaded; a save made during the
    // upload is newer and is uploaded next.
    FileCache::instance()->saveCachedFileState(repoId, path, sig, fileId, commitId, it->upload_mtime,
                                               it->upload_size);
    it->mtime = it->upload_mtime;
    it->fsize = it->upload_size;
    // Watch first, then compare: a later save raises an event, and an earlier one is caught by the
    // comparison.
    watchPath(localPath);
    // If the copy was uploaded with time 1000 and saved again at 1500 meanwhile, it->mtime is now
    // 1000 and the file says 1500, so the change goes through the settling delay and is uploaded.
    if (mtimeOf(localPath) != it->mtime || QFileInfo(localPath).size() != it->fsize)
        onFileChanged(localPath);
}

void AutoUpdateManager::onGetRepoSuccess(const ServerRepo &repo, const QString &repoId, const QString &path,
                                         const QString &sig, const QString &fileId, const QString &localPath)
{
    qDebug("[AutoUpdateManager] uploaded new version of file %s", qUtf8Printable(localPath));
    emit trayMessage(tr("Upload Success"), tr("File \"%1\"\nuploaded successfully.").arg(getBaseName(localPath)),
                     repoId);
    recordUpload(repoId, path, sig, fileId, repo.headCommitId.isNull() ? QString("") : repo.headCommitId, localPath);
    // Sent after recordUpload, so a receiver that reads the cache finds the new row.
    emit fileUpdated(repoId, path);
}

void AutoUpdateManager::onGetRepoFailed(const ApiError &error, const QString &repoId, const QString &path,
                                        const QString &sig, const QString &fileId, const QString &localPath)
{
    qWarning() << "[AutoUpdateManager] failed to list repos:" << error.toString();
    // The upload went through; without the new head the next upload of the
    // copy replaces the server's version without a base.
    recordUpload(repoId, path, sig, fileId, QString(""), localPath);
}

QHash<QString, int> AutoUpdateManager::getFileCacheStatus(const QString &accountSig, const QString &repoId,
                                                          const QString &folder, const QList<DrovDirent> &dirents)
{
    // Asked every second for the folder a window shows: the listing is
    // indexed only for the names that have a cached copy.
    const QList<FileCache::CacheEntry> rows =
        FileCache::instance()->getCachedFilesForDirectory(accountSig, repoId, folder);
    QHash<QString, int> status;
    if (rows.isEmpty())
        return status;
    QHash<QString, const DrovDirent *> files;
    // Null marks a name that has a cached copy but has not been found in the listing yet.
    for (const FileCache::CacheEntry &row : rows)
        files.insert(getBaseName(row.path), nullptr);
    for (const DrovDirent &entry : dirents) {
        auto it = files.find(entry.name);
        // Folders are passed over, and the first file with the name is kept.
        if (entry.isFile() && it != files.end() && !*it)
            *it = &entry;
    }
    for (const FileCache::CacheEntry &row : rows) {
        const QString name = getBaseName(row.path);
        const QString local = FileCache::instance()->cacheFilePath(row.repo_id, row.path);
        const DrovDirent *entry = files.value(name);
        // The server's folder no longer lists the file: it gets no status, and there is no other
        // version left to hold back an upload for.
        if (!entry) {
            mRemoteChanged.remove(local);
            continue;
        }
        const auto watched = mWatched.constFind(local);
        // Must come before the id comparison. During an upload the server can already have the new
        // id while the row holds the old one, which would look like somebody else's change.
        if (watched != mWatched.constEnd() && watched->uploading) {
            mRemoteChanged.remove(local);
            status.insert(name, Uploading);
        } else if (entry->id != row.file_id) {
            // From now on handleChange skips saves of this copy, until a later call finds the ids
            // equal, the file gone from the listing or an upload running.
            mRemoteChanged.insert(local);
            status.insert(name, NeedsAttention);
        } else {
            mRemoteChanged.remove(local);
            const QFileInfo info(local);
            // The server's version is the one recorded, so a different time or size means a local
            // edit that has not been uploaded. It shares NeedsAttention with the case above but
            // leaves uploads allowed.
            const bool same = mtimeOf(local) == row.drovik_mtime && info.size() == row.drovik_size;
            status.insert(name, same ? Unchanged : NeedsAttention);
        }
    }
    return status;
}

void AutoUpdateManager::cleanCachedFile()
{
    qWarning("[AutoUpdateManager] cancel all download tasks");
    TransferManager::instance()->cancelAllDownloadTasks();
    // Without an account store an empty account stands in, and only entries equal to it are
    // dropped.
    const Account current = mAccounts ? mAccounts->currentAccount() : Account();
    // The watches go before the cleaning below, so that removing a watched copy does not come back
    // as a change. Entries of other accounts stay.
    for (auto it = mWatched.begin(); it != mWatched.end();) {
        if (it->account == current) {
            // The key belongs to the entry, so it is used before erase(), which returns the next
            // position and keeps the loop valid.
            unwatchPath(it.key());
            it = mWatched.erase(it);
        } else {
            ++it;
        }
    }
    qWarning("[AutoUpdateManager] clean file caches db");
    removeUneditedCachedFiles(current.getSignature());
    qWarning("[AutoUpdateManager] clean file caches");
    // Deleting folders can take long, so it runs on a pool thread. By default the pool deletes the
    // runnable afterwards.
    QThreadPool::globalInstance()->start(new CachedFilesCleaner(browserCacheDir(FileCache::instance()->dataDir())));
}

void AutoUpdateManager::dumpCacheStatus() const
{
    printf("---------------BEGIN CACHE INFO -------------\n");
    for (const WatchedFileInfo &info : mWatched)
        printf("%s mtime = %lld, fsize = %lld, uploading = %s\n", info.path.toUtf8().constData(),
               static_cast<long long>(info.mtime), static_cast<long long>(info.fsize),
               info.uploading ? "true" : "false");
    printf("---------------END CACHE INFO -------------\n");
    // Output to a pipe or file is buffered; flushing makes the dump readable at once.
    fflush(stdout);
}

// Runs on a pool thread and uses only its own mDataDir, so it needs no lock on the manager's
// hashes. It must not start reading them.
void CachedFilesCleaner::run()
{
    qDebug("[AutoUpdateManager] removing cached files");
    // With an empty folder the names below would no longer point into the cache.
    if (mDataDir.isEmpty())
        return;
    // Only these two subfolders are removed; whatever else lies in the folder stays.
    for (const char *name : {"file-cache-tmp", "fcachetmp"}) {
        const QString folder = pathJoin(mDataDir, QString::fromLatin1(name));
        if (QFileInfo::exists(folder))
            removeDirRecursively(folder);
    }
}
