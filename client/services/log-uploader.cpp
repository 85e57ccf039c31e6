/*
 * Drives one log upload as a chain of callbacks: start() queues the compressor,
 * onCompressFinished() asks the user and requests an upload address, onGetUploadLinkSuccess()
 * starts the task, and onUploadLogDirFinished() tells the outcome. onCanceled() can cut in between
 * these steps. cleanup() sets mEnded, which late callbacks check before going on, and schedules
 * deletion, so an uploader must be created with new. mCanceled is shared with the compressor's
 * thread and outlives this object if that run is still going.
 */
#include "client/services/log-uploader.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>

#include "client/api/requests-shares.h"
#include "client/services/log-compressor.h"
#include "client/services/log-upload-progress-dialog.h"
#include "client/services/log-upload-task.h"
#include "client/utils/paths.h"
#include "client/utils/user-prompts.h"
#include "client/utils/config-dir.h"

namespace {

bool isHttps(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

LogDirUploader::LogDirUploader(UserPrompts &prompts, LogUploadSource source)
    : mPrompts(prompts), mSource(std::move(source)), mCanceled(std::make_shared<std::atomic<bool>>(false))
{
}

LogDirUploader::~LogDirUploader()
{
    // The task is created without a parent, so it is released here.
    if (mTask)
        mTask->deleteLater();
}

QUrl LogDirUploader::configuredLink(const QString &preconfigured)
{
    QString link = qEnvironmentVariable("DROVIK_LOG_UPLOAD_LINK");
    // An environment variable set to an empty string also falls back to the preconfigured link.
    if (link.isEmpty())
        link = preconfigured;
    return link.isEmpty() ? QUrl() : QUrl(link, QUrl::StrictMode);
}

void LogDirUploader::start()
{
    mLink = configuredLink(mSource.preconfiguredLink);
    if (mLink.isEmpty()) {
        mPrompts.warning(tr("No log upload link is configured."));
        cleanup();
        return;
    }
    // Logs tell a lot about the user's files: they travel encrypted only.
    if (!isHttps(mLink)) {
        mPrompts.warning(tr("The log upload link must be an https address."));
        cleanup();
        return;
    }
    // The dialog has no parent and deletes itself on close; the QPointer then turns null, hence
    // the checks on mDialog elsewhere.
    mDialog = new LogUploadProgressDialog;
    connect(mDialog, &QProgressDialog::canceled, this, &LogDirUploader::onCanceled);

    const QString logsDir = QDir(logsDirFor(mSource.configDir)).absolutePath();
    auto *compressor =
        new LogDirCompressor(logsDir, LogDirCompressor::archivePathFor(logsDir, mSource.username), mCanceled);
    // run() emits from a pool thread, so the slot is called through the event loop of this
    // object's thread and may touch the dialog and prompts.
    connect(compressor, &LogDirCompressor::compressFinished, this, &LogDirUploader::onCompressFinished);
    // The pool deletes the compressor after run(), so the pointer must not be used once it is
    // started.
    compressor->setAutoDelete(true);
    QThreadPool::globalInstance()->start(compressor, 0);
}

void LogDirUploader::onCompressFinished(bool success, const QString &compressedFileName, const QStringList &files)
{
    // Stored before the mEnded test because removeArchive() works from this member. After a failed
    // run the path is empty and nothing is removed.
    mArchivePath = compressedFileName;
    if (mEnded) {
        removeArchive();
        return;
    }
    if (!success) {
        mPrompts.warning(tr("Upload log files failed"));
        cleanup();
        return;
    }
    const QString text = tr("These log files will be sent to %1 for support. Lines that may hold passwords or "
                            "tokens were removed from them. Send them?")
                             .arg(mLink.host());
    const bool agreed = mPrompts.detailedYesOrNo(text, files.join(QLatin1Char('\n')), nullptr, false);
    if (mEnded) // cancelled while the question was open
        return;
    if (!agreed) {
        removeArchive();
        cleanup();
        return;
    }
    auto *request = new GetUploadFileLinkRequest(mLink.toString(QUrl::FullyEncoded));
    // Being a child, a request still under way is deleted together with the uploader.
    request->setParent(this);
    connect(request, &GetUploadFileLinkRequest::success, this, &LogDirUploader::onGetUploadLinkSuccess);
    connect(request, &GetUploadFileLinkRequest::failed, this, &LogDirUploader::onGetUploadLinkFailed);
    request->send();
}

void LogDirUploader::onGetUploadLinkFailed(const ApiError &)
{
    // sender() is the request that emitted the signal, so this slot and the success slot must be
    // reached through a connection, not called directly.
    sender()->deleteLater();
    if (mEnded)
        return;
    qWarning("Get upload link failed.");
    mPrompts.warning(tr("Upload log files failed"));
    cleanup();
}

void LogDirUploader::onGetUploadLinkSuccess(const QString &link)
{
    sender()->deleteLater();
    if (mEnded || !mDialog) {
        removeArchive();
        return;
    }
    const QUrl uploadUrl(link, QUrl::TolerantMode);
    // The archive goes to this address, not to the configured link, so it has to pass the https
    // test on its own.
    if (!isHttps(uploadUrl)) {
        qWarning("log upload: refusing the upload address %s: not https", qUtf8Printable(uploadUrl.toDisplayString()));
        mPrompts.warning(tr("Upload log files failed"));
        cleanup();
        return;
    }
    mDialog->setWindowTitle(tr("Upload log files"));
    if (!QFile::exists(mArchivePath)) {
        qWarning("Upload %s failed. File does not exist.", qUtf8Printable(mArchivePath));
        return;
    }
    mTask = new LogUploadTask(uploadUrl, mArchivePath, getBaseName(mArchivePath), mSource.certs);
    connect(mTask, &LogUploadTask::finished, this, &LogDirUploader::onUploadLogDirFinished);
    connect(mTask, &LogUploadTask::progressUpdate, this, &LogDirUploader::onProgressUpdate);
    if (!mTask->start())
        qWarning("Upload %s failed. Couldn't open file.", qUtf8Printable(mArchivePath));
}

void LogDirUploader::onProgressUpdate(qint64 processedBytes, qint64 totalBytes)
{
    // A total of 0 would set the bar's maximum to 0 and turn it back into a busy indicator.
    if (totalBytes != 0 && mTask && !mTask->canceled() && mDialog)
        mDialog->setProgress(processedBytes, totalBytes);
}

void LogDirUploader::onUploadLogDirFinished(bool success)
{
    // A cancelled task still reports finished(false); onCanceled() does the ending in that case,
    // so no failure is shown.
    if (!mTask || mTask->canceled() || mEnded)
        return;
    // Done before any prompt opens, so the dialog can no longer trigger onCanceled() while the
    // result is being shown.
    letGoOfDialog();
    if (success) {
        removeArchive();
        mPrompts.message(tr("Successfully uploaded log files"));
    } else {
        QString reason;
        // The status picks the text first. A failure without an HTTP answer has status 0 and falls
        // to the task's own error text.
        switch (mTask->httpStatus()) {
        case 403: reason = tr("Permission Error!"); break;
        case 404: reason = tr("Library/Folder not found."); break;
        case 401: reason = tr("Authorization expired"); break;
        default: reason = mTask->errorString(); break;
        }
        mPrompts.warning(tr("Upload log files failed :%1").arg(reason));
    }
    cleanup();
}

void LogDirUploader::onCanceled()
{
    if (mEnded)
        return;
    *mCanceled = true;
    // The shared flag is already set here, which covers a cancel during compression, when no task
    // exists yet.
    if (mTask)
        mTask->cancel();
    letGoOfDialog();
    // While the compressor still runs, mArchivePath is empty and this does nothing; the compressor
    // sees the flag and removes its own archive.
    removeArchive();
    cleanup();
}

void LogDirUploader::letGoOfDialog()
{
    // Disconnected first because QProgressDialog emits canceled() when it is closed, which would
    // call onCanceled().
    if (mDialog)
        disconnect(mDialog, nullptr, this, nullptr);
    mDialog = nullptr;
}

void LogDirUploader::removeArchive()
{
    if (!mArchivePath.isEmpty() && QFile::exists(mArchivePath))
        QFile::remove(mArchivePath);
}

void LogDirUploader::cleanup()
{
    // Guards against a second call, so finished() is emitted at most once. mEnded is set before
    // the dialog is closed and the signal sent, and handlers reached from there already see it.
    if (mEnded)
        return;
    mEnded = true;
    *mCanceled = true; // a compressor still running drops its archive
    // Only schedules the deletion, so the members below and the signal are still used on a live
    // object.
    deleteLater();
    if (mDialog) {
        disconnect(mDialog, nullptr, this, nullptr);
        mDialog->accept();
        mDialog = nullptr;
    }
    emit finished();
}
