#include "client/filebrowser/post-file-task.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUuid>

#include "client/filebrowser/transfer-network.h"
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
    mRelativePath = relativePath;
}

QByteArray PostFileTask::makeBoundary()
{
    return "_.Drovik._" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
}

QByteArray PostFileTask::fileDispositionHeader(const QString &name)
{
    QByteArray escaped = name.toUtf8();
    escaped.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return "form-data; name=\"file\"; filename=\"" + escaped + "\"";
}

QByteArray PostFileTask::chunkDispositionHeader(const QString &name)
{
    return "attachment; filename=\"" + QUrl::toPercentEncoding(name) + "\"";
}

QByteArray PostFileTask::contentRangeHeader(qint64 offset, int chunkSize, qint64 fileSize)
{
    return QStringLiteral("bytes %1-%2/%3").arg(offset).arg(offset + chunkSize - 1).arg(fileSize).toUtf8();
}

QHttpMultiPart *PostFileTask::buildBody(const QByteArray &boundary)
{
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType, this);
    body->setBoundary(boundary);
    if (mUseUpload)
        body->append(textPart("parent_dir", mParentDir));
    else
        body->append(textPart("target_file", pathJoin(mParentDir, mName)));
    if (!mRelativePath.isEmpty())
        body->append(textPart("relative_path", mRelativePath));

    QHttpPart filePart;
    filePart.setRawHeader("Content-Disposition", fileDispositionHeader(mName));
    filePart.setRawHeader("Content-Type", "application/octet-stream");
    const qint64 length = isChunkUpload() ? mChunkSize : mStamp.size;
    mSource = new FileRangeDevice(mLocalPath, mStamp, isChunkUpload() ? mOffset : 0, length, body);
    if (!mSource->open(QIODevice::ReadOnly)) {
        const QString text = mSource->fileChanged() ? mSource->errorString() : tr("File does not exist");
        delete body;
        failOnFile(text);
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
    if (mBody)
        mBody->deleteLater();
    mBody = buildBody(boundary);
    if (!mBody)
        return;
    QNetworkRequest request = transferRequest();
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
    connect(
        reply, &QNetworkReply::uploadProgress, this, [port] { TransferNetwork::sendWithoutDelay(port); },
        Qt::SingleShotConnection);
}

void PostFileTask::onReplyFinished()
{
    if (sender() == mReply && mSource && mSource->fileChanged())
        failOnFile(mSource->errorString());
}

void PostFileTask::onHttpRequestSuccess()
{
    static const QRegularExpression objectId(QStringLiteral("^[0-9a-f]{40}$"));
    const QString body = QString::fromUtf8(mReply->readAll()).trimmed();
    mOid = objectId.match(body).hasMatch() ? body : QString();
    emitFinished(true);
}
