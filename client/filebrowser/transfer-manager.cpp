/*
 * Runs downloads one at a time: mCurrentDownload is the active task and mPendingDownloads holds
 * the others in order of arrival. A finished signal from the active task clears its place and
 * starts the next. Tasks delete themselves, so they are held through QPointers, and an entry may
 * have turned null by the time it is read.
 */
#include "client/filebrowser/transfer-manager.h"

#include "client/filebrowser/file-download-task.h"
#include "client/utils/paths.h"

TransferManager *TransferManager::instance()
{
    static TransferManager *manager = new TransferManager;
    return manager;
}

QList<FileDownloadTask *> TransferManager::allTasks() const
{
    QList<FileDownloadTask *> tasks;
    // The running task comes first, then the queue in order, so the lookups below prefer a running
    // match to a waiting one.
    if (mCurrentDownload)
        tasks << mCurrentDownload;
    for (const QPointer<FileDownloadTask> &task : mPendingDownloads)
        if (task)
            tasks << task;
    return tasks;
}

FileDownloadTask *TransferManager::getDownloadTask(const QString &repoId, const QString &path) const
{
    qDebug("get download task repo_id is %s, path is %s", qUtf8Printable(repoId), qUtf8Printable(path));
    // The local path is not compared: if the same file is being fetched to two places, the first
    // match is returned.
    for (FileDownloadTask *task : allTasks())
        if (task->repoId() == repoId && task->path() == path)
            return task;
    return nullptr;
}

FileDownloadTask *TransferManager::getDownloadTask(const QString &repoId, const QString &path,
                                                   const QString &localPath) const
{
    for (FileDownloadTask *task : allTasks())
        if (task->repoId() == repoId && task->path() == path && task->localFilePath() == localPath)
            return task;
    return nullptr;
}

QList<FileDownloadTask *> TransferManager::getDownloadTasks(const QString &repoId, const QString &parentDir) const
{
    QList<FileDownloadTask *> tasks;
    // Only files directly in parentDir match, not those in its subfolders.
    for (FileDownloadTask *task : allTasks())
        if (task->repoId() == repoId && getParentPath(task->path()) == parentDir)
            tasks << task;
    return tasks;
}

FileDownloadTask *TransferManager::addDownloadTask(const Account &account, const QString &repoId,
                                                   const QString &path, const QString &localPath, bool isSaveAs,
                                                   bool autoUpdate)
{
    // A download with the same library, path and local path is shared: the caller gets the
    // existing task, and its own isSaveAs and autoUpdate have no effect. Another local path makes
    // a separate task.
    if (FileDownloadTask *existing = getDownloadTask(repoId, path, localPath))
        return existing;
    auto *task = new FileDownloadTask(account, repoId, path, localPath, isSaveAs, autoUpdate);
    connect(task, &FileNetworkTask::finished, this, &TransferManager::onDownloadTaskFinished);
    if (mCurrentDownload) {
        mPendingDownloads.append(task);
    } else {
        // Set before start, so that a task ending inside start is already recognised as the
        // current one and the queue moves on.
        mCurrentDownload = task;
        task->start();
    }
    return task;
}

void TransferManager::startNext()
{
    while (!mPendingDownloads.isEmpty()) {
        FileDownloadTask *next = mPendingDownloads.takeFirst();
        // Entries whose task is already gone are passed over. If none is left, mCurrentDownload
        // stays null and the next addDownloadTask starts its task directly.
        if (!next)
            continue;
        mCurrentDownload = next;
        next->start();
        return;
    }
}

void TransferManager::onDownloadTaskFinished(bool)
{
    auto *task = qobject_cast<FileDownloadTask *>(sender());
    if (!task)
        return;
    if (task == mCurrentDownload) {
        // Cleared before startNext, which sets it only when it finds a task to run.
        mCurrentDownload = nullptr;
        startNext();
        return;
    }
    // A task can end while still waiting, when it is cancelled. It only leaves the queue, and the
    // running download is not disturbed.
    for (int i = 0; i < mPendingDownloads.size(); ++i) {
        if (mPendingDownloads.at(i) == task) {
            mPendingDownloads.removeAt(i);
            break;
        }
    }
}

void TransferManager::cancelDownload(const QString &repoId, const QString &path)
{
    // The task is not removed here: its finished signal brings it to onDownloadTaskFinished, which
    // updates the queue.
    if (FileDownloadTask *task = getDownloadTask(repoId, path))
        task->cancel();
}

void TransferManager::cancelDownload(const QString &repoId, const QString &path, const QString &localPath)
{
    if (FileDownloadTask *task = getDownloadTask(repoId, path, localPath))
        task->cancel();
}

void TransferManager::cancelAllDownloadTasks()
{
    // Both the queue and the current place are emptied before any cancel. Otherwise the end of the
    // running task would make onDownloadTaskFinished start a waiting one in the middle of the
    // cancelling. The copy keeps QPointers, so a task deleted during the loop is skipped.
    const QList<QPointer<FileDownloadTask>> waiting = mPendingDownloads;
    mPendingDownloads.clear();
    FileDownloadTask *running = mCurrentDownload;
    mCurrentDownload = nullptr;
    // Every caller waiting on a task hears its end: cancel reports
    // finished(false), and the task deletes itself.
    for (const QPointer<FileDownloadTask> &task : waiting)
        if (task)
            task->cancel();
    if (running)
        running->cancel();
}
