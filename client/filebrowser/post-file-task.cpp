/*
 * Posts one file, or one chunk of it, as multipart/form-data. sendRequest takes one of two routes:
 * an UploadExchange where that can send to the URL, otherwise the shared network manager with a
 * QHttpMultiPart. Both carry the same form fields and chunk headers and read the file through a
 * FileRangeDevice from openSource. Each send builds a new boundary and source, so a redirect or
 * retry starts at the first byte of the range. Both ends check for a changed file before the base
 * judges the exchange.
 */
#include "client/filebrowser/post-file-task.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUuid>

#include "client/filebrowser/transfer-network.h"
#include "client/filebrowser/upload-exchange.h"
#include "client/utils/paths.h"

namespace {

QHttpPart textPart(const QByteArray &name, const QString &value)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + name + "\"");
    part.setBody(value.toUtf8());
    return part;
}

} // namespace

PostFileTask::PostFileTask(const QUrl &url, const QString &parentDir, const QString &localPath, const QString &name,
                           bool useUpload, const FileStamp &stamp, qint64 offset, int chunkSize)
    : FileServerTask(url, localPath), mParentDir(parentDir), mName(name), mUseUpload(useUpload), mStamp(stamp),
      mOffset(offset), mChunkSize(chunkSize)
{
}

PostFileTask::PostFileTask(const QUrl &url, const QString &parentDir, const QString &localPath, const QString &name,
                           const QString &relativePath, const FileStamp &stamp)
    : PostFileTask(url, parentDir, localPath, name, true, stamp, 0, -1)
{
    // Assigned in the body because a delegating constructor cannot also initialise members.
    mRelativePath = relativePath;
}

QByteArray PostFileTask::makeBoundary()
{
    // The file is not searched for the boundary; a random UUID makes it practically impossible for
    // the content to contain it.
    return "_.Drovik._" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
}

QByteArray PostFileTask::fileDispositionHeader(const QString &name)
{
    QByteArray escaped = name.toUtf8();
    // A quote or line break in the name would end the quoted value or the header line early. For
    // example, a"b.txt is sent as a%22b.txt.
    escaped.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return "form-data; name=\"file\"; filename=\"" + escaped + "\"";
}

QByteArray PostFileTask::chunkDispositionHeader(const QString &name)
{
    // Percent-encoding the whole name keeps this request header in ASCII: "my file.txt" becomes
    // my%20file.txt.
    return "attachment; filename=\"" + QUrl::toPercentEncoding(name) + "\"";
}

QByteArray PostFileTask::contentRangeHeader(qint64 offset, int chunkSize, qint64 fileSize)
{
    // The end of the range is inclusive, hence the minus one: offset 1000 and chunk size 500 in a
    // file of 1800 bytes give "bytes 1000-1499/1800". The sum is computed in 64 bits because
    // offset is a qint64.
    return QStringLiteral("bytes %1-%2/%3").arg(offset).arg(offset + chunkSize - 1).arg(fileSize).toUtf8();
}

QByteArray PostFileTask::multipartHead(const QByteArray &boundary, const QList<QPair<QByteArray, QString>> &fields,
                                       const QString &name)
{
    QByteArray head;
    for (const auto &[field, value] : fields)
        head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field + "\"\r\n\r\n" +
                value.toUtf8() + "\r\n";
    // Everything up to the first byte of the file. The blank line ends the part's headers, so
    // nothing may be added after it.
    head += "--" + boundary + "\r\nContent-Disposition: " + fileDispositionHeader(name) +
            "\r\nContent-Type: application/octet-stream\r\n\r\n";
    return head;
}

QByteArray PostFileTask::multipartTail(const QByteArray &boundary)
{
    // The leading line break belongs to the delimiter, not to the file, so the content keeps its
    // exact length.
    return "\r\n--" + boundary + "--\r\n";
}

QList<QPair<QByteArray, QString>> PostFileTask::formFields() const
{
    QList<QPair<QByteArray, QString>> fields;
    // A new file names only its folder here, its own name being in the file part; a replacement
    // gives the full path of the file to overwrite.
    if (mUseUpload)
        fields.append({"parent_dir", mParentDir});
    else
        fields.append({"target_file", pathJoin(mParentDir, mName)});
    if (!mRelativePath.isEmpty())
        fields.append({"relative_path", mRelativePath});
    return fields;
}

FileRangeDevice *PostFileTask::openSource(QObject *parent)
{
    // The length comes from the stamp taken for the upload, not from the file as it is now, and
    // the device compares the two when it opens.
    const qint64 length = isChunkUpload() ? mChunkSize : mStamp.size;
    auto *source = new FileRangeDevice(mLocalPath, mStamp, isChunkUpload() ? mOffset : 0, length, parent);
    if (!source->open(QIODevice::ReadOnly)) {
        // The text is read before the device is deleted. A null result means that failOnFile has
        // already ended the task, so callers just return.
        const QString text = source->fileChanged() ? source->errorString() : tr("File does not exist");
        delete source;
        failOnFile(text);
        return nullptr;
    }
    return source;
}

QHttpMultiPart *PostFileTask::buildBody(const QByteArray &boundary)
{
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType, this);
    body->setBoundary(boundary);
    for (const auto &[field, value] : formFields())
        body->append(textPart(field, value));
    QHttpPart filePart;
    filePart.setRawHeader("Content-Disposition", fileDispositionHeader(mName));
    filePart.setRawHeader("Content-Type", "application/octet-stream");
    // The body is the source's parent, because QHttpPart does not take ownership of its device.
    // Deleting the body therefore deletes the source as well.
    mSource = openSource(body);
    if (!mSource) {
        delete body;
        return nullptr;
    }
    filePart.setBodyDevice(mSource);
    body->append(filePart);
    return body;
}

void PostFileTask::failOnFile(const QString &text)
{
    setError(FileNetworkTask::FileError, text);
    emitFinished(false);
}

void PostFileTask::sendRequest()
{
    const QByteArray boundary = makeBoundary();
    if (UploadExchange::canSend(mUrl))
        sendDirect(boundary);
    else
        sendThroughManager(boundary);
}

void PostFileTask::sendDirect(const QByteArray &boundary)
{
    if (mExchange) {
        // A late signal from the old exchange must not be taken for the new one's. Deletion is
        // deferred because a redirect gets here from inside that exchange's finished signal.
        mExchange->disconnect(this);
        mExchange->deleteLater();
    }
    // On this route the source belongs to the task, not to the exchange, so it has to be released
    // separately.
    if (mSource)
        mSource->deleteLater();
    mSource = openSource(this);
    if (!mSource)
        return;
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "multipart/form-data; boundary=" + boundary}};
    if (isChunkUpload()) {
        headers.append({"Content-Range", contentRangeHeader(mOffset, mChunkSize, mStamp.size)});
        headers.append({"Content-Disposition", chunkDispositionHeader(mName)});
    }
    mExchange = new UploadExchange(mUrl, headers, multipartHead(boundary, formFields(), mName), mSource,
                                   multipartTail(boundary), kRequestTimeoutMsec, this);
    UploadExchange *exchange = mExchange;
    connect(exchange, &UploadExchange::uploadProgress, this, &FileServerTask::progressUpdate);
    connect(exchange, &UploadExchange::finished, this, &PostFileTask::onExchangeFinished);
    connect(exchange, &UploadExchange::sslErrors, this, [this, exchange](const QList<QSslError> &errors) {
        // The direct route's counterpart of onSslErrors, judging the certificate of this
        // exchange's own connection.
        if (trustCovers(errors, exchange->sslConfiguration(), exchange->url()))
            exchange->ignoreSslErrors(errors);
    });
    // Started only once everything is connected, so that no signal is missed.
    exchange->start();
}

void PostFileTask::onExchangeFinished()
{
    // Ignores an exchange that has since been replaced.
    if (sender() != mExchange)
        return;
    // A body cut short because the file changed is the file's fault, not
    // the network's, and is not retried.
    if (mSource && mSource->fileChanged()) {
        failOnFile(mSource->errorString());
        return;
    }
    // Filled like the base does for a reply, so redirects, retries and errors follow the same
    // rules on both routes.
    ExchangeEnd end;
    end.error = mExchange->error();
    end.errorText = mExchange->errorString();
    end.status = mExchange->status();
    end.url = mExchange->url();
    end.redirect = mExchange->redirectTarget();
    exchangeEnded(end);
}

void PostFileTask::sendThroughManager(const QByteArray &boundary)
{
    if (mExchange) {
        mExchange->disconnect(this);
        mExchange->deleteLater();
        // Must be null on this route: onHttpRequestSuccess reads the answer from mExchange
        // whenever it is set. This matters when a redirect leads from the direct route to this
        // one.
        mExchange = nullptr;
    }
    if (mBody)
        mBody->deleteLater();
    mBody = buildBody(boundary);
    if (!mBody)
        return;
    QNetworkRequest request = transferRequest();
    // Has to name the same boundary that buildBody gave the multipart body, or the server could
    // not split the parts.
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    if (isChunkUpload()) {
        request.setRawHeader("Content-Range", contentRangeHeader(mOffset, mChunkSize, mStamp.size));
        request.setRawHeader("Content-Disposition", chunkDispositionHeader(mName));
    }
    QNetworkReply *reply = getNetworkAccessManager()->post(request, mBody);
    // Ahead of the base's handling: a body cut short because the file
    // changed is the file's fault, not the network's, and is not retried.
    connect(reply, &QNetworkReply::finished, this, &PostFileTask::onReplyFinished);
    attachReply(reply);
    connect(reply, &QNetworkReply::uploadProgress, this, &FileServerTask::progressUpdate);
    // Once the body flows, its connection exists.
    const quint16 port = mUrl.port(mUrl.scheme() == QLatin1String("https") ? 443 : 80);
    // uploadProgress repeats throughout the body, but one call is enough.
    connect(
        reply, &QNetworkReply::uploadProgress, this, [port] { TransferNetwork::sendWithoutDelay(port); },
        Qt::SingleShotConnection);
}

void PostFileTask::onReplyFinished()
{
    // failOnFile emits finished, so when the base's slot runs next for the same signal,
    // exchangeEnded returns at its first test and no retry is scheduled.
    if (sender() == mReply && mSource && mSource->fileChanged())
        failOnFile(mSource->errorString());
}

void PostFileTask::cancel()
{
    // The base comes first because it sets mCanceled, so that the end caused by the abort below is
    // reported as a cancellation.
    FileServerTask::cancel();
    if (mExchange && mExchange->isRunning())
        mExchange->abort();
}

void PostFileTask::onHttpRequestSuccess()
{
    static const QRegularExpression objectId(QStringLiteral("^[0-9a-f]{40}$"));
    const QString body = QString::fromUtf8(mExchange ? mExchange->body() : mReply->readAll()).trimmed();
    // Only an answer of exactly 40 lowercase hex digits, after trimming, is taken as the id. Any
    // other 2xx answer, such as a JSON text, still counts as success but leaves mOid empty.
    mOid = objectId.match(body).hasMatch() ? body : QString();
    emitFinished(true);
}
