/*
 * Drives an upload as a series of PostFileTasks, one at a time. prepare fixes the file's version,
 * sendRequest either asks the server for its byte count or posts straight away, and
 * startPostFileTask hands each request to the worker thread. Each result comes back to
 * onPostFileTaskFinished, which picks between ending, smaller chunks, a retry, a failure report
 * and the next chunk. mOffset is the start of the current request in the file, and it moves on
 * only after a chunk has succeeded.
 */
#include "client/filebrowser/reliable-post-file-task.h"

#include <QFile>
#include <QHash>
#include <QMetaObject>

#include "client/api/requests-transfer-links.h"
#include "client/filebrowser/file-network-task.h"
#include "client/filebrowser/post-file-task.h"

namespace {

// The version of each local file whose chunks went to a server target in
// this process, until its upload completes (GUI thread only).
QHash<QString, FileStamp> &chunksSent()
{
    static QHash<QString, FileStamp> sent;
    return sent;
}

} // namespace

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
    // Signals are cut first so that nothing calls into an object being destroyed. The cancel and
    // the deletion are both posted to the request's own thread, in that order, so it is stopped
    // before it goes.
    releaseUploadedBytesRequest();
    if (mPostTask) {
        mPostTask->disconnect(this);
        QMetaObject::invokeMethod(mPostTask, "cancel", Qt::QueuedConnection);
        mPostTask->deleteLater();
    }
}

const QString &ReliablePostFileTask::oid() const
{
    // A reference is returned, so the empty answer needs a string that outlives the call.
    static const QString none;
    return mPostTask ? mPostTask->oid() : none;
}

bool ReliablePostFileTask::prepare()
{
    // Opening the file only tests that it can be read; it closes again on return. The stamp taken
    // here goes to every request of this start, so all chunks must come from one version.
    QFile file(mLocalPath);
    mStamp = FileStamp::of(mLocalPath);
    if (!mStamp.isValid() || !file.open(QIODevice::ReadOnly)) {
        setError(FileNetworkTask::FileError, tr("File does not exist"));
        emitFinished(false);
        return false;
    }
    // A new start (a retry among them) begins with small chunks again.
    mChunkLimit = kFirstChunkSize;
    // mChunkCap is left alone on purpose: once a 413 has lowered it, later starts of this task
    // keep to small chunks.
    mChunkClock.invalidate();
    return true;
}

bool ReliablePostFileTask::useChunkedUpload() const
{
    // A file of exactly the threshold size still goes whole. Once mChunkingAllowed is cleared it
    // stays so for the life of the task.
    return mChunkingAllowed && mStamp.size > kChunkThreshold;
}

QString ReliablePostFileTask::resumeKey() const
{
    // The separators keep targets apart: without them, folder "/a" with name "bc" and folder "/ab"
    // with name "c" would give the same key.
    return mRepoId + QLatin1Char('\n') + mParentDir + QLatin1Char('\n') + mName;
}

// The server's bytes of a target that this process last fed from another
// version of the file are not this file's.
bool ReliablePostFileTask::mayResumeAt(qint64 uploaded) const
{
    // With no record for the target, the server's count is accepted as long as it does not exceed
    // the file's size.
    const auto it = chunksSent().constFind(resumeKey());
    return uploaded <= mStamp.size && (it == chunksSent().constEnd() || *it == mStamp);
}

void ReliablePostFileTask::nextChunkSize()
{
    // The clock runs from startPostFileTask. Quick chunks go 1, 2, 4 and so on up to 64 MiB after
    // six doublings; a slow one keeps the size as it is and never lowers it. With the cap at 1 MiB
    // there is no growth.
    if (mChunkClock.isValid() && mChunkClock.elapsed() < kChunkGrowMsec)
        mChunkLimit = qMin(mChunkLimit * 2, mChunkCap);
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
    // Disconnecting keeps a late answer from starting a second upload.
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
    if (support_chunked_uploading) {
        mOffset = mayResumeAt(qint64(uploaded_bytes)) ? qint64(uploaded_bytes) : 0;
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
    // A failed query does not fail the upload: the file is sent whole instead.
    mChunkingAllowed = false;
    mOffset = 0;
    startPostFileTask();
}

void ReliablePostFileTask::startPostFileTask()
{
    if (mCanceled)
        return;
    emit progressUpdate(mOffset, mStamp.size);
    createPostFileTask();
    // Recorded before the request starts, so that a chunk cut off midway is still tied to this
    // version of the file.
    if (useChunkedUpload())
        chunksSent().insert(resumeKey(), mStamp);
    mChunkClock.start();
    // The task already belongs to the worker thread, so start must be queued there; a direct call
    // would run it on this one.
    QMetaObject::invokeMethod(mPostTask, "start", Qt::QueuedConnection);
}

void ReliablePostFileTask::createPostFileTask()
{
    PostFileTask *task = nullptr;
    if (mDirect) {
        task = new PostFileTask(mUrl, mParentDir, mLocalPath, mName, mRelativePath, mStamp);
    } else if (useChunkedUpload()) {
        // The last chunk takes what is left. For a 150 MiB file, seven quick chunks from 1 to 64
        // MiB cover 127 MiB, and the next is 23 MiB, not 64.
        mChunkSize = int(qMin<qint64>(mChunkLimit, mStamp.size - mOffset));
        task = new PostFileTask(mUrl, mParentDir, mLocalPath, mName, mUseUpload, mStamp, mOffset, mChunkSize);
    } else {
        // The progress handler adds mOffset to the bytes sent, so a whole-file request must count
        // from zero.
        mOffset = 0;
        task = new PostFileTask(mUrl, mParentDir, mLocalPath, mName, mUseUpload, mStamp, 0, 0);
    }
    if (mPostTask) {
        mPostTask->disconnect(this);
        mPostTask->deleteLater();
    }
    mPostTask = task;
    connect(task, &FileServerTask::finished, this, &ReliablePostFileTask::onPostFileTaskFinished);
    connect(task, &FileServerTask::progressUpdate, this, &ReliablePostFileTask::onPostFileTaskProgressUpdate);
    // Done last, once the signals are connected. The task has no parent, which moveToThread
    // requires, and its signals now reach this object through its own event loop.
    task->moveToThread(FileNetworkTask::workerThread());
}

void ReliablePostFileTask::onPostFileTaskProgressUpdate(qint64 done, qint64)
{
    // A call queued by a replaced task can still arrive after the disconnect, and must not touch
    // the state of the current one.
    if (sender() != mPostTask)
        return;
    mUploaded = done + mOffset;
    emit progressUpdate(mUploaded, mStamp.size);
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
    // These codes end the upload with neither a retry nor a question to the user.
    if (mHttpErrorCode == 442 || mHttpErrorCode == 443) {
        emitFinished(false);
        return;
    }
    // The size check prevents an endless loop: a 413 for a chunk of 1 MiB or less falls through to
    // the failure path. mOffset is unchanged, so an 8 MiB chunk refused at 7 MiB is followed by a
    // 1 MiB chunk at 7 MiB.
    if (mHttpErrorCode == 413 && useChunkedUpload() && mChunkSize > kFirstChunkSize) {
        qWarning("[reliable post file task] a chunk of %d bytes is too large for the server, going on in chunks "
                 "of %d\n", mChunkSize, kFirstChunkSize);
        mChunkLimit = mChunkCap = kFirstChunkSize;
        startPostFileTask();
        return;
    }
    // A bad request stays bad: it is never sent again by itself.
    if (!result && mError == FileNetworkTask::NetworkError && mHttpErrorCode != 400 && maybeRetry())
        return;
    if (!result) {
        reportFailure();
        return;
    }
    // With 150 MiB in all, a 23 MiB chunk at 127 MiB reaches the end exactly and the upload is
    // complete.
    if (useChunkedUpload() && mOffset + mChunkSize < mStamp.size) {
        mOffset += mChunkSize;
        nextChunkSize();
        startPostFileTask();
        return;
    }
    if (useChunkedUpload())
        chunksSent().remove(resumeKey());
    emitFinished(true);
}

void ReliablePostFileTask::reportFailure()
{
    if (mCanceled || !mAcceptUserConfirmation) {
        // The per-file tasks of a list end here, and PostFilesTask asks the user itself. Otherwise
        // finished is held back until the user's answer arrives.
        emitFinished(false);
        return;
    }
    emit oneFileFailed(mName, true);
}

void ReliablePostFileTask::continueWithFailedFile(bool, const QString &)
{
    // Both arguments are ignored: the upload starts over with the link it already has.
    start();
}

void ReliablePostFileTask::cancel()
{
    FileServerTask::cancel();
    releaseUploadedBytesRequest();
    // With a request in place, the end is reported when its finished signal arrives; without one,
    // nothing else would report it.
    if (mPostTask)
        QMetaObject::invokeMethod(mPostTask, "cancel", Qt::QueuedConnection);
    else
        emitFinished(false);
}
