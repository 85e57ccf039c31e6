#include "client/api/requests-transfer-links.h"

#include "client/api/transfer-link.h"
#include "client/utils/json-utils.h"

TransferLinkRequest::TransferLinkRequest(const Account &account, const QString &relativePath)
    : DrovikApiRequest(account.getAbsoluteUrl(relativePath), METHOD_GET, account.token),
      mServerUrl(account.serverUrl)
{
}

void TransferLinkRequest::requestSuccess(QNetworkReply &reply)
{
    const QByteArray body = reply.readAll();
    if (body.size() <= 2) {
        emit failed(ApiError::fromJsonError());
        return;
    }
    // A JSON string; its escapes ("\/") are undone by the parser.
    json_error_t error;
    JsonHolder json(json_loadb(body.constData(), size_t(body.size()), JSON_DECODE_ANY, &error));
    const QString text = json_is_string(json.get())
                             ? QString::fromUtf8(json_string_value(json.get()))
                             : QString::fromUtf8(body.mid(1, body.size() - 2));
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid()) {
        emit failed(ApiError::fromJsonError());
        return;
    }
    if (!isAllowedTransferLink(url, mServerUrl)) {
        qWarning("refusing a transfer link to %s", qUtf8Printable(transferLogUrl(url)));
        emit failed(ApiError::fromJsonError());
        return;
    }
    onLinkRead(reply);
    emit success(text);
}

GetFileDownloadLinkRequest::GetFileDownloadLinkRequest(const Account &account, const QString &repoId,
                                                       const QString &path)
    : TransferLinkRequest(account, pathWithSegment("api2/repos/%1/file/", repoId))
{
    setUrlParam(QStringLiteral("p"), path);
}

void GetFileDownloadLinkRequest::onLinkRead(QNetworkReply &reply)
{
    mFileId = QString::fromUtf8(reply.rawHeader("oid"));
}

GetFileUploadLinkRequest::GetFileUploadLinkRequest(const Account &account, const QString &repoId,
                                                   const QString &path, bool useUpload)
    : TransferLinkRequest(account, pathWithSegment(useUpload ? "api2/repos/%1/upload-link/"
                                                             : "api2/repos/%1/update-link/",
                                                   repoId))
{
    setUrlParam(QStringLiteral("p"), path);
}

GetFileUploadedBytesRequest::GetFileUploadedBytesRequest(const Account &account, const QString &repoId,
                                                         const QString &parentDir, const QString &fileName)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api/v2.1/repos/%1/file-uploaded-bytes/", repoId)),
                       METHOD_GET, account.token)
{
    setUrlParam(QStringLiteral("parent_dir"),
                parentDir.startsWith(QLatin1Char('/')) ? parentDir : QLatin1Char('/') + parentDir);
    setUrlParam(QStringLiteral("file_name"), fileName);
}

void GetFileUploadedBytesRequest::requestSuccess(QNetworkReply &reply)
{
    if (reply.rawHeader("Accept-Ranges") != "bytes") {
        emit success(false, 0);
        return;
    }
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("GetFileUploadedBytesRequest: ", error);
    const qint64 uploaded = mapFromJSON(json.get()).value(QStringLiteral("uploadedBytes")).toLongLong();
    emit success(true, quint64(qMax<qint64>(0, uploaded)));
}
