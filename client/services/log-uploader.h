#pragma once
// Sends the client's and the daemon's logs to the maker's log-collection
// server for a support case: redacted copies of the "logs" folder are
// zipped on a worker thread, the user sees what will be sent and to where
// and agrees, an upload URL is asked of the configured HTTPS upload link,
// and the archive goes there with a progress window. The archive is removed
// after a successful upload and after a cancel or refusal; after a failure
// it stays for the user to send by other means.
//
// One uploader drives one upload and deletes itself at the end; finished()
// is emitted exactly once, on every path.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

#include "client/api/api-error.h"

class LogUploadProgressDialog;
class LogUploadTask;

class LogDirUploader : public QObject
{
    Q_OBJECT
public:
    // Shows what will be sent; true when the user agrees.
    using Confirm = std::function<bool(const QString &text, const QString &details)>;

    LogDirUploader();
    ~LogDirUploader() override;

    // DROVIK_LOG_UPLOAD_LINK, else the preconfiguration value
    // "LogUploadLink"; empty when neither is set.
    static QUrl configuredLink();

    void setConfirm(Confirm confirm) { mConfirm = std::move(confirm); }
    const QString &archivePath() const { return mArchivePath; }
    LogUploadProgressDialog *progressDialog() const { return mDialog; }

signals:
    void finished();

public slots:
    virtual void start();
    void onCanceled();
    void onCompressFinished(bool success, const QString &compressedFileName, const QStringList &files);
    void onGetUploadLinkSuccess(const QString &link);
    void onGetUploadLinkFailed(const ApiError &error);
    void onUploadLogDirFinished(bool success);
    void onProgressUpdate(qint64 processedBytes, qint64 totalBytes);

private:
    void letGoOfDialog();
    void removeArchive();
    void cleanup();

    QUrl mLink;
    QString mArchivePath;
    QPointer<LogUploadTask> mTask;
    QPointer<LogUploadProgressDialog> mDialog;
    std::shared_ptr<std::atomic<bool>> mCanceled;
    Confirm mConfirm;
    bool mEnded = false;
};
