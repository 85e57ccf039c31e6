/*
 * Posts one file as form data and sums up the reply as finished(bool), an HTTP status and an error
 * text. start() opens the file and builds the request, and onFinished() judges the result.
 * Ownership forms a chain, file to multipart to reply, so deleting the reply also frees what the
 * upload was reading.
 */
#include "client/services/log-upload-task.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "client/services/certs-manager.h"
#include "client/services/network-manager.h"

namespace {

// A limit on silence, not on the whole upload: the timer starts again whenever bytes move.
constexpr int kTransferTimeoutMsec = 30000;

QHttpPart formField(const QByteArray &name, const QByteArray &value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(
                                                                  QString::fromLatin1(name)));
    part.setBody(value);
    return part;
}

QString quoted(const QString &text)
{
    QString out = text;
    // Backslashes go first; done second, this step would double the ones added before quotes. The
    // name a"b becomes a\"b.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return out;
}

} // namespace

LogUploadTask::LogUploadTask(const QUrl &url, const QString &localPath, const QString &fileName,
                             const CertsManager *certs, QObject *parent)
    : QObject(parent), mUrl(url), mLocalPath(localPath), mFileName(fileName), mCerts(certs),
      mNetwork(new QNetworkAccessManager(this))
{
    mNetwork->setTransferTimeout(kTransferTimeoutMsec);
    // A 302 therefore reaches onFinished() as an answer of its own and fails the 200 to 299 check
    // there, with the text "HTTP 302".
    mNetwork->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    NetworkManager::instance()->addWatch(mNetwork);
}

bool LogUploadTask::start()
{
    auto *file = new QFile(mLocalPath);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        return false;
    }
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multipart->append(formField("parent_dir", "/"));
    QHttpPart filePart;
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(quoted(mFileName)));
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/zip"));
    filePart.setBodyDevice(file);
    // The part does not own its device, which must live until the upload ends.
    file->setParent(multipart);
    multipart->append(filePart);

    mReply = mNetwork->post(QNetworkRequest(mUrl), multipart);
    multipart->setParent(mReply);
    connect(mReply, &QNetworkReply::uploadProgress, this, &LogUploadTask::progressUpdate);
    connect(mReply, &QNetworkReply::finished, this, &LogUploadTask::onFinished);
    connect(mReply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
        // Without a store or a stored certificate for this URL the errors stand and the connection
        // fails.
        const QSslCertificate stored = mCerts ? mCerts->getCertificate(mUrl) : QSslCertificate();
        if (!errors.isEmpty() && !stored.isNull() && stored == errors.first().certificate())
            mReply->ignoreSslErrors();
    });
    return true;
}

void LogUploadTask::cancel()
{
    // Set before abort(), which leads to finished(false), so listeners already see canceled() as
    // true.
    mCanceled = true;
    if (mReply)
        mReply->abort();
}

void LogUploadTask::onFinished()
{
    QNetworkReply *reply = mReply;
    // Stays 0 when no HTTP answer arrived, for example after a timeout while connecting.
    mHttpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = reply->error() == QNetworkReply::NoError && mHttpStatus >= 200 && mHttpStatus < 300;
    if (!ok)
        mError = reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                           : QStringLiteral("HTTP %1").arg(mHttpStatus);
    // This runs inside the reply's own signal, so the reply must not be deleted directly.
    reply->deleteLater();
    emit finished(ok);
}
