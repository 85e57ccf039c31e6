#include "client/filebrowser/reliable-post-file-task.h"

#include <QFileInfo>
#include <QMetaObject>

#include "client/api/requests-transfer-links.h"
#include "client/filebrowser/file-network-task.h"
#include "client/filebrowser/post-file-task.h"

ReliablePostFileTask::ReliablePostFileTask(const Account &account, const QString &repoId, const QUrl &url,
                                           const QString &parentDir, const QString &localPath, const QString &name,
                                           bool useUpload, bool acceptUserConfirmation)
    : FileServerTask(url, localPath), mAccount(account), mRepoId(repoId), mDirect(false), mParentDir(parentDir),
      mName(name), mUseUpload(useUpload), mChunkingAllowed(useUpload),
      mAcceptUserConfirmation(acceptUserConfirmation)
{
}

ReliablePostFileTask::ReliablePostFileTask(const QUrl &url, const QString &parentDir, const QString &localPath,
                                           const QString &name, const QString &relativePath)
    : FileServerTask(url, localPath), mDirect(true), mParentDir(parentDir), mName(name), mUseUpload(true),
      mRelativePath(relativePath), mChunkingAllowed(false), mAcceptUserConfirmation(false)
{
}

ReliablePostFileTask::~ReliablePostFileTask()
{
    releaseUploadedBytesRequest();
    if (mPostTask) {
        mPostTask->disconnect(this);
        QMetaObject::invokeMethod(mPostTask, "cancel", Qt::QueuedConnection);
        mPostTask->deleteLater();
    }
}

const QString &ReliablePostFileTask::oid() const
{
    static const QString none;
    return mPostTask ? mPostTask->oid() : none;
}

bool ReliablePostFileTask::prepare()
{
    const QFileInfo info(mLocalPath);
    QFile file(mLocalPath);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        setError(FileNetworkTask::FileError, tr("File does not exist"));
        emitFinished(false);
        return false;
    }
    mFileSize = info.size();
    return true;
}

bool ReliablePostFileTask::useChunkedUpload() const
{
    return mChunkingAllowed && mFileSize > kChunkThreshold;
}

void ReliablePostFileTask::sendRequest()
{
    if (useChunkedUpload())
        getUploadedBytes();
    else
        startPostFileTask();
}

void ReliablePostFileTask::releaseUploadedBytesRequest()
{
    if (mUploadedBytesReq) {
        mUploadedBytesReq->disconnect(this);
        mUploadedBytesReq->deleteLater();
    }
    mUploadedBytesReq = nullptr;
}

void ReliablePostFileTask::getUploadedBytes()
{
    releaseUploadedBytesRequest();
    mUploadedBytesReq = new GetFileUploadedBytesRequest(mAccount, mRepoId, mParentDir, mName);
    connect(mUploadedBytesReq, &GetFileUploadedBytesRequest::success, this,
            &ReliablePostFileTask::onGetFileUploadedBytesSuccess);
    connect(mUploadedBytesReq, &DrovikApiRequest::failed, this, &ReliablePostFileTask::onGetFileUploadedBytesFailed);
    mUploadedBytesReq->send();
}

void ReliablePostFileTask::onGetFileUploadedBytesSuccess(bool support_chunked_uploading, quint64 uploaded_bytes)
{
    if (mCanceled)
        return;
    if (support_chunked_uploading && qint64(uploaded_bytes) <= mFileSize) {
        mOffset = qint64(uploaded_bytes);
    } else {
        mChunkingAllowed = false;
        mOffset = 0;
    }
    startPostFileTask();
}

void ReliablePostFileTask::onGetFileUploadedBytesFailed(const ApiError &)
{
    if (mCanceled)
        return;
    mChunkingAllowed = false;
    mOffset = 0;
    startPostFileTask();
}

void ReliablePostFileTask::startPostFileTask()
{
    if (mCanceled)
        return;
    emit progressUpdate(mOffset, mFileSize);
    createPostFileTask();
    QMetaObject::invokeMethod(mPostTask, "start", Qt::QueuedConnection);
}

void ReliablePostFileTask::createPostFileTask()
{
    PostFileTask *task = nullptr;
    if (mDirect) {
        task = new PostFileTask(mUrl, mParentDir, mLocalPath, mName, mRelativePath, mFileSize);
    } else if (useChunkedUpload()) {
        mChunkSize = int(qMin<qint64>(kChunkSize, mFileSize - mOffset));
        task = new PostFileTask(mUrl, mParentDir, mLocalPath, mName, mUseUpload, mFileSize, mOffset, mChunkSize);
    } else {
        mOffset = 0;
        task = new PostFileTask(mUrl, mParentDir, mLocalPath, mName, mUseUpload, mFileSize, 0, 0);
    }
    if (mPostTask) {
        mPostTask->disconnect(this);
        mPostTask->deleteLater();
    }
    mPostTask = task;
    connect(task, &FileServerTask::finished, this, &ReliablePostFileTask::onPostFileTaskFinished);
    connect(task, &FileServerTask::progressUpdate, this, &ReliablePostFileTask::onPostFileTaskProgressUpdate);
    task->moveToThread(FileNetworkTask::workerThread());
}

void ReliablePostFileTask::onPostFileTaskProgressUpdate(qint64 done, qint64)
{
    if (sender() != mPostTask)
        return;
    mUploaded = done + mOffset;
    emit progressUpdate(mUploaded, mFileSize);
}

void ReliablePostFileTask::onPostFileTaskFinished(bool result)
{
    if (sender() != mPostTask)
        return;
    mHttpErrorCode = mPostTask->httpErrorCode();
    mErrorString = mPostTask->errorString();
    mError = mPostTask->error();
    if (mCanceled) {
        emitFinished(false);
        return;
    }
    if (mHttpErrorCode == 442 || mHttpErrorCode == 443) {
        emitFinished(false);
        return;
    }
    // A bad request stays bad: it is never sent again by itself.
    if (!result && mError == FileNetworkTask::NetworkError && mHttpErrorCode != 400 && maybeRetry())
        return;
    if (!result) {
        reportFailure();
        return;
    }
    if (useChunkedUpload() && mOffset + mChunkSize < mFileSize) {
        mOffset += mChunkSize;
        startPostFileTask();
        return;
    }
    emitFinished(true);
}

void ReliablePostFileTask::reportFailure()
{
    if (mCanceled || !mAcceptUserConfirmation) {
        emitFinished(false);
        return;
    }
    emit oneFileFailed(mName, true);
}

void ReliablePostFileTask::continueWithFailedFile(bool, const QString &)
{
    start();
}

void ReliablePostFileTask::cancel()
{
    FileServerTask::cancel();
    releaseUploadedBytesRequest();
    if (mPostTask)
        QMetaObject::invokeMethod(mPostTask, "cancel", Qt::QueuedConnection);
    else
        emitFinished(false);
}
