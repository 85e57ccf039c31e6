/*
 * Drives a transfer through its two stages: a link request, then a file server task made from the
 * link. Success, failure and cancel all end in onFinished, which lets only the first of them
 * through. This object stays on its own thread; a download's server task moves to the shared
 * worker, so calls to it are queued and its signals come back through the event loop.
 */
#include "client/filebrowser/file-network-task.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include "client/api/requests-transfer-links.h"
#include "client/filebrowser/file-server-task.h"

namespace {

QThread *gWorker = nullptr;

void stopWorker()
{
    if (!gWorker)
        return;
    // quit only asks the event loop to end. wait is needed because destroying a QThread that still
    // runs aborts the program.
    gWorker->quit();
    gWorker->wait();
    delete gWorker;
    gWorker = nullptr;
}

} // namespace

QString FileNetworkTask::Progress::toString() const
{
    if (total <= 0)
        return QObject::tr("pending");
    // Multiplied before dividing, as whole numbers: 1 of 3 gives 100 / 3 = 33, where 1 / 3 * 100
    // would give 0.
    return QString::number(transferred * 100 / total) + QLatin1Char('%');
}

FileNetworkTask::FileNetworkTask(const Account &account, const QString &repoId, const QString &path,
                                 const QString &localPath)
    : mAccount(account), mRepoId(repoId), mPath(path), mLocalPath(localPath)
{
}

FileNetworkTask::~FileNetworkTask()
{
    releaseLinkRequest();
    if (mFileServerTask) {
        // A download's task lives on the worker thread: deleted there, after
        // any cancel queued before.
        mFileServerTask->disconnect(this);
        mFileServerTask->deleteLater();
    }
}

QThread *FileNetworkTask::workerThread()
{
    if (!gWorker) {
        gWorker = new QThread;
        gWorker->setObjectName(QStringLiteral("transfer worker"));
        gWorker->start(QThread::InheritPriority);
        // Registered once, along with the thread's creation; Qt runs it when the application
        // object is destroyed.
        qAddPostRoutine(stopWorker);
    }
    return gWorker;
}

void FileNetworkTask::releaseLinkRequest()
{
    if (mGetLinkReq) {
        mGetLinkReq->disconnect(this);
        mGetLinkReq->deleteLater();
    }
    mGetLinkReq = nullptr;
}

void FileNetworkTask::start()
{
    createGetLinkRequest();
    if (!mGetLinkReq)
        return;
    connect(mGetLinkReq, &TransferLinkRequest::success, this, &FileNetworkTask::onLinkGet);
    connect(mGetLinkReq, &DrovikApiRequest::failed, this, &FileNetworkTask::onGetLinkFailed);
    mGetLinkReq->send();
}

void FileNetworkTask::onLinkGet(const QString &link)
{
    startFileServerTask(link);
}

void FileNetworkTask::onGetLinkFailed(const ApiError &error)
{
    mError = NetworkError;
    mErrorString = error.toString();
    // For other kinds of failure there is no HTTP status, and the code stays 0.
    if (error.type() == ApiError::HTTP_ERROR)
        mHttpErrorCode = error.httpErrorCode();
    onFinished(false);
}

void FileNetworkTask::startFileServerTask(const QString &link)
{
    createFileServerTask(link);
    FileServerTask *task = mFileServerTask;
    if (!task)
        return;
    // Connected before the task starts, so no early signal is lost. Qt picks direct or queued
    // delivery when a signal is emitted, so these connections also hold after the move to the
    // worker.
    connect(task, &FileServerTask::progressUpdate, this, &FileNetworkTask::onFileServerTaskProgressUpdate);
    connect(task, &FileServerTask::nameUpdate, this, &FileNetworkTask::onFileServerTaskNameUpdate);
    connect(task, &FileServerTask::finished, this, &FileNetworkTask::onFileServerTaskFinished);
    connect(task, &FileServerTask::retried, this, &FileNetworkTask::retried);
    onFileServerTaskCreated();
    // Asked for in both cases, so the worker is running before an upload starts too.
    QThread *worker = workerThread();
    if (type() == Download) {
        task->moveToThread(worker);
        // Queued, so start runs in the worker's event loop. A cancel sent later is queued behind
        // it.
        QMetaObject::invokeMethod(task, "start", Qt::QueuedConnection);
    } else {
        task->start();
    }
}

void FileNetworkTask::onFileServerTaskProgressUpdate(qint64 transferred, qint64 total)
{
    mProgress = Progress(transferred, total);
    emit progressUpdate(transferred, total);
}

void FileNetworkTask::onFileServerTaskNameUpdate(QString name)
{
    emit nameUpdate(name);
}

void FileNetworkTask::onFileServerTaskFinished(bool success)
{
    // A finish already queued by the worker can still arrive after cancel; it must not overwrite
    // the canceled state.
    if (mCanceled || !mFileServerTask)
        return;
    if (!mFileServerTask->canceled() && !success) {
        mError = mFileServerTask->error();
        mErrorString = mFileServerTask->errorString();
        mHttpErrorCode = mFileServerTask->httpErrorCode();
        mFailedPath = mFileServerTask->failedPath();
    }
    mOid = mFileServerTask->oid();
    mUrl = mFileServerTask->url();
    onFinished(success);
}

void FileNetworkTask::onFinished(bool success)
{
    if (mFinishedEmitted)
        return;
    // Set before the signal, so a receiver that calls cancel from its slot changes nothing. The
    // deletion is deferred because receivers may still be using the task.
    mFinishedEmitted = true;
    emit finished(success);
    if (mAutoDelete)
        deleteLater();
}

void FileNetworkTask::cancel()
{
    if (mCanceled || mFinishedEmitted)
        return;
    // Set before the server task is told: on the same thread its cancel runs at once, and a finish
    // it emits from there has to be ignored.
    mCanceled = true;
    releaseLinkRequest();
    if (mFileServerTask)
        QMetaObject::invokeMethod(mFileServerTask, "cancel",
                                  mFileServerTask->thread() == thread() ? Qt::DirectConnection
                                                                        : Qt::QueuedConnection);
    mError = TaskCanceled;
    mErrorString = tr("Operation canceled");
    onFinished(false);
}

void FileNetworkTask::failSoon(TaskError error, const QString &text)
{
    mError = error;
    mErrorString = text;
    // With this as context, the call is dropped if the task is deleted first. If it was canceled
    // meanwhile, onFinished lets nothing more through.
    QTimer::singleShot(0, this, [this] { onFinished(false); });
}
