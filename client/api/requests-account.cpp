/*
 * Each request here fixes its URL, method and parameters in the constructor, and its
 * requestSuccess turns the reply into a typed success signal. A reply that cannot be used ends in
 * failed, so an HTTP success alone is not enough, except for the wipe report, which ignores the
 * body. Data that is stored but not sent, such as nextUrl, is there for the handler to read back.
 */
#include "client/api/requests-account.h"

#include "client/utils/json-utils.h"

GetLoginTokenRequest::GetLoginTokenRequest(const Account &account, const QString &nextUrl)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/client-login/")), METHOD_POST, account.token),
      mAccount(account), mNextUrl(nextUrl)
{
}

void GetLoginTokenRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("GetLoginTokenRequest: ", error);
    const QVariantMap map = mapFromJSON(json.get());
    // Only the key's presence is tested; its value goes out as text.
    if (!map.contains(QStringLiteral("token")))
        return failJson();
    emit success(map.value(QStringLiteral("token")).toString());
}

FetchAccountInfoRequest::FetchAccountInfoRequest(const Account &account)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/account/info/")), METHOD_GET, account.token),
      mAccount(account)
{
}

void FetchAccountInfoRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("FetchAccountInfoRequest: ", error);
    // A missing member does not fail the request: the text stays empty and the numbers 0.
    const QVariantMap map = mapFromJSON(json.get());
    AccountInfo info;
    info.email = map.value(QStringLiteral("email")).toString();
    info.name = map.value(QStringLiteral("name")).toString();
    info.contactEmail = map.value(QStringLiteral("contact_email")).toString();
    info.totalStorage = map.value(QStringLiteral("total")).toLongLong();
    info.usedStorage = map.value(QStringLiteral("usage")).toLongLong();
    // Falls back to "nickname" when "name" is missing or empty.
    if (info.name.isEmpty())
        info.name = map.value(QStringLiteral("nickname")).toString();
    emit success(info);
}

FetchCustomLogoRequest::FetchCustomLogoRequest(const QUrl &url) : DrovikApiRequest(url, METHOD_GET)
{
    setUseCache(true);
}

void FetchCustomLogoRequest::requestSuccess(QNetworkReply &reply)
{
    QPixmap logo;
    // Decoding is only a check here; the pixmap is dropped and the URL is emitted.
    logo.loadFromData(reply.readAll());
    if (logo.isNull()) {
        qWarning("FetchCustomLogoRequest: invalid image data\n");
        // The server did answer, so the 400 is made up here to report data that cannot be decoded.
        emit failed(ApiError::fromHttpError(400));
        return;
    }
    emit success(url());
}

RemoteWipeReportRequest::RemoteWipeReportRequest(const Account &account)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/device-wiped/")), METHOD_POST)
{
    // The token travels as a form field; the base gets none, so send() skips setToken.
    setFormParam(QStringLiteral("token"), account.token);
}

void RemoteWipeReportRequest::requestSuccess(QNetworkReply &)
{
    emit success();
}

GetThumbnailRequest::GetThumbnailRequest(const Account &account, const QString &repoId, const QString &path,
                                         const QString &objectId, uint size)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api2/repos/%1/thumbnail/", repoId)), METHOD_GET,
                       account.token),
      mRepoId(repoId), mPath(path), mObjectId(objectId), mSize(size)
{
    // objectId is not sent, only kept for the caller. A size of 48 goes out as size=48.
    setUrlParam(QStringLiteral("p"), path);
    setUrlParam(QStringLiteral("size"), QString::number(size));
    setUseCache(true);
}

void GetThumbnailRequest::requestSuccess(QNetworkReply &reply)
{
    QPixmap thumbnail;
    thumbnail.loadFromData(reply.readAll());
    if (thumbnail.isNull()) {
        qWarning("GetThumbnailRequest: invalid image data\n");
        emit failed(ApiError::fromHttpError(400));
        return;
    }
    emit success(thumbnail);
}
