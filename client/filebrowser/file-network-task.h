#pragma once
// One upload or download as the rest of the client sees it: it asks the
// REST API for a transfer link, runs a FileServerTask with it, relays its
// progress and ends with one finished signal. Downloads run their exchange
// on the one transfer worker thread; uploads keep their tasks on the
// calling thread and send each request from the worker thread.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "client/api/account.h"
#include "client/api/api-error.h"

class TransferLinkRequest;
class FileServerTask;
class QThread;

class FileNetworkTask : public QObject
{
    Q_OBJECT
public:
    enum TaskType {
        Upload = 0,
        Download = 1,
    };
    Q_ENUM(TaskType)

    enum TaskError {
        NoError = 0,
        NetworkError = 1,
        FileError = 2,
        TaskCanceled = 3,
    };
    Q_ENUM(TaskError)

    struct Progress {
        qint64 transferred = 0;
        qint64 total = 0;
        Progress(qint64 transferredBytes = 0, qint64 totalBytes = 0)
            : transferred(transferredBytes), total(totalBytes)
        {
        }
        // "pending" until a total is known, else the whole percent ("33%").
        QString toString() const;
    };

    FileNetworkTask(const Account &account, const QString &repoId, const QString &path, const QString &localPath);
    ~FileNetworkTask() override;

    virtual TaskType type() const = 0;
    TaskError error() const { return mError; }
    const QString &errorString() const { return mErrorString; }
    int httpErrorCode() const { return mHttpErrorCode; }
    const QString &repoId() const { return mRepoId; }
    // The file of a download; the target folder of an upload.
    const QString &path() const { return mPath; }
    const QString &localFilePath() const { return mLocalPath; }
    const QString &failedPath() const { return mFailedPath; }
    const QString &oid() const { return mOid; }
    const QUrl &url() const { return mUrl; }
    const Progress &progress() const { return mProgress; }
    bool canceled() const { return mCanceled; }
    const Account &account() const { return mAccount; }
    // With false the task outlives its finished signal; its creator
    // deletes it.
    void setAutoDelete(bool autoDelete) { mAutoDelete = autoDelete; }

    // The process-wide thread of every transfer's HTTP exchange; made by the
    // first transfer, stopped only when the application ends.
    static QThread *workerThread();

public slots:
    virtual void start();
    virtual void cancel();

signals:
    void progressUpdate(qint64 transferred, qint64 total);
    void nameUpdate(QString current_name);
    void finished(bool success);
    void retried(int retry_count);

protected slots:
    virtual void onLinkGet(const QString &link);
    virtual void onGetLinkFailed(const ApiError &error);
    virtual void startFileServerTask(const QString &link);
    virtual void onFileServerTaskFinished(bool success);
    virtual void onFinished(bool success);
    void onFileServerTaskProgressUpdate(qint64 transferred, qint64 total);
    void onFileServerTaskNameUpdate(QString name);

protected:
    virtual void createGetLinkRequest() = 0;
    virtual void createFileServerTask(const QString &link) = 0;
    // Called once the created task's common signals are connected.
    virtual void onFileServerTaskCreated() {}
    // Ends the task with an error of its own, after the caller's current
    // call has returned (so a just-started task still reaches its receivers).
    void failSoon(TaskError error, const QString &text);
    void releaseLinkRequest();

    QPointer<FileServerTask> mFileServerTask;
    QPointer<TransferLinkRequest> mGetLinkReq;
    Account mAccount;
    QString mRepoId;
    QString mPath;
    QString mLocalPath;
    QString mFailedPath;
    QString mOid;
    QUrl mUrl;
    TaskError mError = NoError;
    QString mErrorString;
    int mHttpErrorCode = 0;
    bool mCanceled = false;
    Progress mProgress;
    bool mAutoDelete = true;

private:
    bool mFinishedEmitted = false;
};
