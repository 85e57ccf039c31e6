/*
 * Answers the background services' requests with the browser's own cache, listing request and
 * transfer manager. Cache lookups return at once, a folder listing reports later through a
 * callback, and a download with progress holds its caller until the dialog closes. The data
 * manager is fetched anew for each call that needs it, and those calls cope with its absence.
 */
#include "client/ui/file-browser/cloud-files-hook.h"

#include <QPointer>

#include "client/api/requests-dirents.h"
#include "client/filebrowser/data-manager.h"
#include "client/filebrowser/file-cache.h"
#include "client/filebrowser/file-download-task.h"
#include "client/filebrowser/transfer-manager.h"
#include "client/ui/file-browser/file-browser-manager.h"
#include "client/ui/file-browser/progress-dialog.h"
#include "client/ui/window-services.h"
#include "client/utils/modal-exec.h"

namespace {

// The browser windows' data manager; null before the application hands it
// over.
DataManager *dataManager()
{
    return FileBrowserManager::instance()->services().dataManager;
}

} // namespace

QList<CachedFileRow> BrowserCloudFiles::cachedFiles()
{
    QList<CachedFileRow> rows;
    for (const FileCache::CacheEntry &entry : FileCache::instance()->getAllCachedFiles())
        rows.append({entry.repo_id, entry.path, entry.account_sig, entry.file_id, entry.drovik_mtime,
                     entry.drovik_size});
    return rows;
}

void BrowserCloudFiles::removeCachedFile(const CachedFileRow &row)
{
    // A cached copy is identified by library, path and account together, so one account's row does
    // not stand for another's.
    FileCache::instance()->removeCachedFile(row.repoId, row.path, row.accountSignature);
}

QString BrowserCloudFiles::cacheFilePath(const QString &repoId, const QString &path)
{
    return DataManager::getLocalCacheFilePath(repoId, path);
}

QString BrowserCloudFiles::usableCachedFile(const QString &repoId, const QString &path, const QString &fileId)
{
    DataManager *dm = dataManager();
    // Without a data manager the answer is the empty string, as if nothing were cached.
    return dm ? dm->getLocalCachedFile(repoId, path, fileId) : QString();
}

void BrowserCloudFiles::listFolder(const Account &account, const QString &repoId, const QString &folder,
                                   QObject *context, ListDone done)
{
    auto *request = new GetDirentsRequest(account, repoId, folder);
    // Gone with its context: the answer then reaches no one.
    QObject::connect(context, &QObject::destroyed, request, &QObject::deleteLater);
    // Success and failure each free the request and call done once. With context as the receiver,
    // Qt drops both connections when it is destroyed, so done does not run on behalf of a dead
    // caller.
    QObject::connect(request, &GetDirentsRequest::success, context,
                     [request, done](bool, const QList<DrovDirent> &dirents) {
                         request->deleteLater();
                         QList<CloudEntry> entries;
                         entries.reserve(dirents.size());
                         for (const DrovDirent &d : dirents)
                             entries.append({d.id, d.name, d.isDir()});
                         done(true, entries);
                     });
    QObject::connect(request, &GetDirentsRequest::listingFailed, context, [request, done] {
        request->deleteLater();
        done(false, {});
    });
    request->send();
}

bool BrowserCloudFiles::downloadRunning(const QString &repoId, const QString &path)
{
    return TransferManager::instance()->getDownloadTask(repoId, path) != nullptr;
}

CloudFiles::DownloadOutcome BrowserCloudFiles::downloadWithProgress(const Account &account, const ServerRepo &repo,
                                                                    const QString &path, QWidget *parent)
{
    DownloadOutcome outcome;
    DataManager *dm = dataManager();
    // The data manager records the copy in the file cache and watches it;
    // it downloads with the current account.
    if (!dm || dm->account().getSignature() != account.getSignature() ||
        DataManager::getLocalCacheFilePath(repo.id, path).isEmpty())
        return outcome;
    FileDownloadTask *task = dm->createDownloadTask(repo.id, path);
    // The task may delete itself while the dialog is open; the guard then turns null, and later
    // steps test it.
    QPointer<FileDownloadTask> guard(task);
    bool ended = false;
    // Read before the task deletes itself after finishing.
    QObject::connect(task, &FileNetworkTask::finished, task, [&outcome, &ended, task](bool success) {
        ended = true;
        if (success)
            outcome.result = DownloadResult::Done;
        else if (task->error() == FileNetworkTask::TaskCanceled)
            outcome.result = DownloadResult::Canceled;
        outcome.httpStatus = task->httpErrorCode();
    });
    // Blocks until the dialog closes, while events go on being handled; the handler above can
    // therefore fill in the outcome during this call.
    execOwned(new FileBrowserProgressDialog(task, parent));
    if (!ended) {
        // Closed before the end: the download stops and is reported as
        // cancelled.
        if (guard)
            TransferManager::instance()->cancelDownload(repo.id, path);
        // Set after the cancel call, so it holds even if the handler ran during it.
        outcome.result = DownloadResult::Canceled;
    }
    // The handler refers to local variables of this method, so it must be cut off before they go
    // out of scope. Naming the task as receiver leaves other listeners connected.
    if (guard)
        QObject::disconnect(guard, &FileNetworkTask::finished, guard, nullptr);
    return outcome;
}
