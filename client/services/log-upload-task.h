#pragma once
// Sends one file as a multipart POST (form fields "parent_dir" and "file")
// to an upload URL of the log-collection server, with progress and cancel.
// Redirects are not followed; a certificate the system does not trust is
// accepted only when the user accepted that very certificate for the server
// before (in the certificate store handed in).
#include <QObject>
#include <QPointer>
#include <QUrl>

class CertsManager;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;

class LogUploadTask : public QObject
{
    Q_OBJECT
public:
    LogUploadTask(const QUrl &url, const QString &localPath, const QString &fileName, const CertsManager *certs,
                  QObject *parent = nullptr);

    // False (nothing sent) when the file cannot be opened.
    bool start();
    void cancel();

    bool canceled() const { return mCanceled; }
    int httpStatus() const { return mHttpStatus; }
    QString errorString() const { return mError; }

signals:
    void progressUpdate(qint64 processed, qint64 total);
    void finished(bool success);

private:
    void onFinished();

    QUrl mUrl;
    QString mLocalPath;
    QString mFileName;
    const CertsManager *mCerts;
    QNetworkAccessManager *mNetwork;
    QPointer<QNetworkReply> mReply;
    bool mCanceled = false;
    int mHttpStatus = 0;
    QString mError;
};
