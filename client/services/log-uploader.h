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
#include <memory>

#include "client/api/api-error.h"

class CertsManager;
class LogUploadProgressDialog;
class LogUploadTask;
class UserPrompts;

// What an upload takes from the application.
struct LogUploadSource {
    // Its "logs" folder is sent.
    QString configDir;
    // The current account's, in the archive's name.
    QString username;
    // The preconfiguration value "LogUploadLink".
    QString preconfiguredLink;
    // Holds the certificates the user accepted; may be null.
    const CertsManager *certs = nullptr;
};

class LogDirUploader : public QObject
{
    Q_OBJECT
public:
    // The prompts show what will be sent (the user agrees or not) and tell
    // how the upload ended.
    LogDirUploader(UserPrompts &prompts, LogUploadSource source);
    ~LogDirUploader() override;

    // DROVIK_LOG_UPLOAD_LINK, else the preconfigured link; empty when
    // neither is set.
    static QUrl configuredLink(const QString &preconfigured);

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

    UserPrompts &mPrompts;
    const LogUploadSource mSource;
    QUrl mLink;
    QString mArchivePath;
    QPointer<LogUploadTask> mTask;
    QPointer<LogUploadProgressDialog> mDialog;
    std::shared_ptr<std::atomic<bool>> mCanceled;
    bool mEnded = false;
};
