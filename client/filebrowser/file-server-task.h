#pragma once
// The HTTP exchange of one transfer with the file server, given the link a
// REST request returned: one download (GetFileTask), one upload of a file or
// of one chunk (PostFileTask), or the uploads built on it. It follows
// redirects (https only, or http from http; at most four), counts only a
// 2xx answer as success, may retry, can be cancelled, and ends with exactly
// one finished signal. Links carry tokens: logs show only their host.
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>

#include "client/filebrowser/file-network-task.h"

class QNetworkAccessManager;
class QNetworkRequest;

class FileServerTask : public QObject
{
    Q_OBJECT
public:
    FileServerTask(const QUrl &url, const QString &localPath);
    ~FileServerTask() override;

    virtual void continueWithFailedFile(bool retry, const QString &link);
    virtual const QString &oid() const { return mOid; }

    FileNetworkTask::TaskError error() const { return mError; }
    const QString &errorString() const { return mErrorString; }
    int httpErrorCode() const { return mHttpErrorCode; }
    bool canceled() const { return mCanceled; }
    const QString &failedPath() const { return mFailedPath; }
    const QUrl &url() const { return mUrl; }

    // The managers of every thread are renewed on their next use.
    static void resetNetworkAccessManager();
    // The pause before a retry (10 s); tests shorten it.
    static void setRetryDelayForTests(int msec);

public slots:
    void start();
    virtual void cancel();

signals:
    void progressUpdate(qint64 transferred, qint64 total);
    void nameUpdate(QString current_name);
    void finished(bool success);
    void retried(int retry_count);
    void oneFileFailed(const QString &filename, bool single_file);

protected slots:
    void onSslErrors(const QList<QSslError> &errors);
    void httpRequestFinished();
    void retry();
    void doAbort();

protected:
    // How long a transfer may go without a byte moving.
    static constexpr int kRequestTimeoutMsec = 36000000;

    // false after recording an error and emitting finished(false).
    virtual bool prepare() = 0;
    virtual bool retryEnabled() const { return false; }
    virtual void sendRequest() = 0;
    virtual void onHttpRequestSuccess() = 0;

    // How one HTTP exchange ended, from a reply or from an upload's own
    // connection: what the answer says, and the redirect it asks for.
    struct ExchangeEnd {
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString errorText;
        int status = 0;
        QUrl url;
        QUrl redirect; // resolved against url; empty: none
    };

    QNetworkAccessManager *getNetworkAccessManager();
    // A request for url_ with the transfer's long inactivity timeout.
    QNetworkRequest transferRequest() const;
    // Takes the reply sent for url_: its TLS errors and end come here.
    void attachReply(QNetworkReply *reply);
    // Success, redirect, retry or failure for one ended exchange.
    void exchangeEnded(const ExchangeEnd &end);
    // Follows an allowed redirect by sending the request again.
    bool handleRedirect(const QUrl &from, const QUrl &target);
    // Whether the user's trust in the server's certificate covers `errors`.
    bool trustCovers(const QList<QSslError> &errors, const QSslConfiguration &config, const QUrl &url) const;
    bool maybeRetry();
    void setError(FileNetworkTask::TaskError error, const QString &text);
    void setHttpError(int status);
    // Emits finished once per task.
    void emitFinished(bool success);
    bool finishedEmitted() const { return mFinishedEmitted; }
    void abortReply();

    QUrl mUrl;
    QString mLocalPath;
    QString mFailedPath;
    QString mOid;
    QPointer<QNetworkReply> mReply;
    bool mCanceled = false;
    int mRedirectCount = 0;
    int mRetryCount = 0;
    FileNetworkTask::TaskError mError = FileNetworkTask::NoError;
    QString mErrorString;
    int mHttpErrorCode = 0;

private:
    void endReply();

    QPointer<QNetworkAccessManager> mReplyManager;
    bool mFinishedEmitted = false;
};
