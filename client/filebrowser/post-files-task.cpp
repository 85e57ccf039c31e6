/*
 * Works through mNames by index: uploadNextFile starts one child task, and onPostTaskFinished
 * moves on after a success or holds after a failure until continueWithFailedFile is called.
 * Overall progress is mDoneBytes, the weights of files already dealt with, plus mCurrentBytes, the
 * latest count from the running child. The child's reports are only stored, and the timer passes
 * them on at its own pace.
 */
#include "client/filebrowser/post-files-task.h"

#include <QFileInfo>

#include "client/filebrowser/reliable-post-file-task.h"
#include "client/utils/paths.h"

namespace {
constexpr qint64 kFileWeight = 1024;
constexpr int kProgressMsec = 100;
} // namespace

PostFilesTask::PostFilesTask(const QUrl &url, const QString &parentDir, const QString &localPath,
                             const QStringList &names, bool useRelativePath)
    : FileServerTask(url, localPath),
      mParentDir(parentDir.endsWith(QLatin1Char('/')) ? parentDir : parentDir + QLatin1Char('/')), mNames(names),
      mProgressTimer(new QTimer(this)), mUseRelativePath(useRelativePath)
{
    connect(mProgressTimer, &QTimer::timeout, this, &PostFilesTask::onProgressUpdate);
}

bool PostFilesTask::prepare()
{
    mCurrentBytes = 0;
    mDoneBytes = 0;
    mTotalBytes = 0;
    mFileSizes.clear();
    for (const QString &name : mNames) {
        const QFileInfo info(pathJoin(mLocalPath, name));
        // The fixed share lets empty files move the progress too, and a name that is not a regular
        // file still counts. Files of 0 and 5000 bytes weigh 1024 and 6024, so the total is 7048.
        const qint64 weight = (info.isFile() ? info.size() : 0) + kFileWeight;
        mFileSizes.append(weight);
        mTotalBytes += weight;
    }
    return true;
}

void PostFilesTask::sendRequest()
{
    uploadNextFile(QString());
}

void PostFilesTask::uploadNextFile(const QString &link)
{
    mProgressTimer->stop();
    if (mCanceled)
        return;
    // The index starts at -1, so the first call lands on entry 0. Moving past the last entry ends
    // the whole task with success, which is also how an empty list ends.
    ++mCurrentIndex;
    if (mCurrentIndex >= mNames.size()) {
        emitFinished(true);
        return;
    }
    const QString entry = mNames.at(mCurrentIndex);
    mCurrentName = getBaseName(entry);
    emit nameUpdate(mCurrentName);
    // The local folder's own name leads the path: for the folder /tmp/photos and the entry
    // 2020/a.jpg it is photos/2020.
    const QString relativePath =
        mUseRelativePath ? pathJoin(getBaseName(mLocalPath), getParentPath(entry)) : QString();
    // A new link replaces mUrl for this file and the ones after it; an empty one keeps the link in
    // use.
    if (!link.isEmpty())
        mUrl = QUrl(link, QUrl::TolerantMode);
    // This can run inside the old task's finished signal, so the task is released with deleteLater
    // and not deleted on the spot.
    if (mCurrentTask) {
        mCurrentTask->disconnect(this);
        mCurrentTask->deleteLater();
    }
    mCurrentTask = new ReliablePostFileTask(mUrl, mParentDir, pathJoin(mLocalPath, entry), mCurrentName,
                                            relativePath);
    // The list owns the file's task: the last one is not replaced by a next,
    // and it goes (with its request on the transfer thread) when the list does.
    mCurrentTask->setParent(this);
    connect(mCurrentTask, &FileServerTask::progressUpdate, this, &PostFilesTask::onPostTaskProgressUpdate);
    connect(mCurrentTask, &FileServerTask::finished, this, &PostFilesTask::onPostTaskFinished);
    mCurrentBytes = 0;
    mProgressTimer->start(kProgressMsec);
    mCurrentTask->start();
}

void PostFilesTask::onPostTaskProgressUpdate(qint64 done, qint64)
{
    mCurrentBytes = done;
}

void PostFilesTask::onProgressUpdate()
{
    emit progressUpdate(mDoneBytes + mCurrentBytes, mTotalBytes);
}

void PostFilesTask::onPostTaskFinished(bool success)
{
    if (mCanceled || sender() != mCurrentTask)
        return;
    mProgressTimer->stop();
    if (success) {
        mError = FileNetworkTask::NoError;
        mErrorString.clear();
        mHttpErrorCode = 0;
        mUploadedNames.append(mNames.at(mCurrentIndex));
        mDoneBytes += mFileSizes.at(mCurrentIndex);
        mCurrentBytes = 0;
        uploadNextFile(QString());
        return;
    }
    mError = mCurrentTask->error();
    mErrorString = mCurrentTask->errorString();
    mHttpErrorCode = mCurrentTask->httpErrorCode();
    mFailedPath = mCurrentName;
    // This code ends the whole list at once, without offering a retry or a skip.
    if (mHttpErrorCode == 442) {
        emitFinished(false);
        return;
    }
    // No finished signal goes out here: the list stands still, its timer stopped, until
    // continueWithFailedFile or cancel.
    emit oneFileFailed(mFailedPath, false);
}

void PostFilesTask::continueWithFailedFile(bool retry, const QString &link)
{
    if (mCanceled)
        return;
    // uploadNextFile increments the index first, so a retry steps back: 2 becomes 1, then 2 again.
    // A skipped file's weight is counted as done, so the progress can still reach the total, but
    // its name stays out of mUploadedNames.
    if (retry)
        --mCurrentIndex;
    else
        mDoneBytes += mFileSizes.at(mCurrentIndex);
    mCurrentBytes = 0;
    uploadNextFile(link);
}

void PostFilesTask::cancel()
{
    if (mCanceled)
        return;
    mProgressTimer->stop();
    mCanceled = true;
    if (mCurrentTask)
        mCurrentTask->cancel();
}
