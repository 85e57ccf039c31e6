/*
 * Creates, lists, changes and deletes share and upload links, and asks for smart links. The
 * constructors put the parameters into the query or the form, and requestSuccess() parses the JSON
 * reply and emits success() with the link data, or takes the failure path when the body is no
 * JSON. Small helpers shared by the classes build the permission text and expiry time and read
 * members from replies of uncertain shape. Creating and listing use the same URL and differ in the
 * HTTP method, while updating and deleting address a link by its token.
 */
#include "client/api/requests-links.h"

#include <QDateTime>
#include <QUrlQuery>

#include "client/utils/json-utils.h"

namespace {

// Spelled as JSON literals, since the permission text inserts them without quotes.
const char *flag(bool value)
{
    return value ? "true" : "false";
}

// Only a JSON true counts: a missing member, the number 1 or the string "true" all give false.
bool isJsonTrue(const json_t *object, const char *name)
{
    return json_is_true(json_object_get(object, name));
}

// Accepts null and values that are no object, such as a stray string inside an array; the wrapper
// then gets null, so callers need not check the type first.
QString memberText(const json_t *json, const char *name)
{
    return JsonWrapper(json_is_object(json) ? json : nullptr).getString(name);
}

// The link and token of a reply object, or failed() when it is no JSON.
template <typename Emit> void readLinkAndToken(DrovikApiRequest *request, QNetworkReply &reply, Emit emitSuccess)
{
    json_error_t error;
    JsonHolder json(DrovikApiRequest::parseJSON(reply, &error));
    if (!json) {
        qWarning("failed to parse json:%s\n", error.text);
        emit request->failed(ApiError::fromJsonError());
        return;
    }
    // Only unparseable text counts as a failure. JSON without these members still reaches
    // emitSuccess, which is passed in because each caller has its own success() signal.
    emitSuccess(memberText(json.get(), "link"), memberText(json.get(), "token"));
}

} // namespace

// Written by hand as compact JSON for a form field: true, true, false gives
// {"can_edit":true,"can_download":true,"can_upload":false}.
QString sharePermissionsText(bool canEdit, bool canDownload, bool canUpload)
{
    return QStringLiteral("{\"can_edit\":%1,\"can_download\":%2,\"can_upload\":%3}")
        .arg(QLatin1String(flag(canEdit)), QLatin1String(flag(canDownload)), QLatin1String(flag(canUpload)));
}

// Turns a number of days into an absolute time with UTC offset. "7" at 10:00 with offset +02:00
// gives 10:00:00+02:00 seven days later; text that is no number converts to 0 and gives the
// present time.
QString linkExpirationTime(const QString &expireDays)
{
    const QDateTime local = QDateTime::currentDateTime();
    // Qt::ISODate writes no offset for a plain local time, so the server could not tell the zone.
    // Fixing the offset first also keeps today's offset when the clocks change before the expiry.
    const QDateTime withOffset = local.toOffsetFromUtc(local.offsetFromUtc());
    return withOffset.addDays(expireDays.toInt()).toString(Qt::ISODate);
}

// Builds a link in the application's own scheme, with host "openfile" and the library id and path
// as query items.
QString openLocalFileUrl(const QString &repoId, const QString &path)
{
    QUrlQuery query;
    // QUrlQuery does not escape its own delimiters as data, so the values are encoded beforehand:
    // "R&D.txt" goes in as "R%26D.txt" and its "&" does not split the query. The encoded bytes are
    // plain ASCII, hence fromLatin1().
    query.addQueryItem(QStringLiteral("repo_id"), QString::fromLatin1(QUrl::toPercentEncoding(repoId)));
    query.addQueryItem(QStringLiteral("path"), QString::fromLatin1(QUrl::toPercentEncoding(path)));
    QUrl url;
    url.setScheme(QStringLiteral("drovik"));
    url.setHost(QStringLiteral("openfile"));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

GetSharedLinkRequest::GetSharedLinkRequest(const Account &account, const QString &repoId, const QString &path)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api/v2.1/share-links/")), METHOD_GET, account.token),
      mRepoId(repoId), mPath(path)
{
    setUrlParam(QStringLiteral("repo_id"), repoId);
    setUrlParam(QStringLiteral("path"), path);
}

void GetSharedLinkRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("", error);
    // JSON that is no array counts as zero links, so the receiver gets an empty list and not a
    // failure.
    const size_t count = json_is_array(json.get()) ? json_array_size(json.get()) : 0;
    QVector<ShareLinkInfo> infos(static_cast<qsizetype>(count));
    for (size_t i = 0; i < count; ++i) {
        const json_t *item = json_array_get(json.get(), i);
        // The vector already has its full size and is not resized in the loop, so this reference
        // stays valid while the entry is filled.
        ShareLinkInfo &info = infos[qsizetype(i)];
        info.link = memberText(item, "link");
        info.token = memberText(item, "token");
        const json_t *permissions = json_is_object(item) ? json_object_get(item, "permissions") : nullptr;
        // Without a permissions object the three flags keep the values they were constructed with.
        if (json_is_object(permissions)) {
            info.can_edit = isJsonTrue(permissions, "can_edit");
            info.can_download = isJsonTrue(permissions, "can_download");
            info.can_upload = isJsonTrue(permissions, "can_upload");
        }
    }
    emit success(infos);
}

CreateSharedLinkRequest::CreateSharedLinkRequest(const Account &account, const QString &repoId,
                                                 const QString &path, const QString &password,
                                                 const QString &expireDays, bool canEdit, bool canDownload,
                                                 bool canUpload)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api/v2.1/share-links/")), METHOD_POST,
                       account.token)
{
    setFormParam(QStringLiteral("repo_id"), repoId);
    setFormParam(QStringLiteral("path"), path);
    // An empty password or expiry means the link has none; the field is then left out altogether,
    // not sent empty.
    if (!password.isEmpty())
        setFormParam(QStringLiteral("password"), password);
    if (!expireDays.isEmpty())
        setFormParam(QStringLiteral("expiration_time"), linkExpirationTime(expireDays));
    setFormParam(QStringLiteral("permissions"), sharePermissionsText(canEdit, canDownload, canUpload));
    // Connected first, so the message is in place before any receiver of
    // failed runs.
    connect(this, &DrovikApiRequest::failed, this, &CreateSharedLinkRequest::readErrorMessage);
}

void CreateSharedLinkRequest::requestSuccess(QNetworkReply &reply)
{
    readLinkAndToken(this, reply, [this](const QString &link, const QString &token) { emit success(link, token); });
}

// Keeps the server's own "error_msg" for a failed creation. Other error types return early and
// leave mErrorMsg untouched.
void CreateSharedLinkRequest::readErrorMessage(const ApiError &error, const QByteArray &content)
{
    if (error.type() != ApiError::HTTP_ERROR)
        return;
    json_error_t parseError;
    JsonHolder json(json_loadb(content.constData(), size_t(content.size()), 0, &parseError));
    // A body that is no JSON leaves the holder null, which memberText() accepts, so this needs no
    // check of its own.
    mErrorMsg = memberText(json.get(), "error_msg");
}

// The token in the URL picks the link, and only the permissions are sent. All three flags go out
// each time, so a caller must also pass those it does not mean to change.
UpdateSharedLinkRequest::UpdateSharedLinkRequest(const Account &account, const QString &token, bool canEdit,
                                                 bool canDownload, bool canUpload)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api/v2.1/share-links/%1/", token)), METHOD_PUT,
                       account.token)
{
    setFormParam(QStringLiteral("permissions"), sharePermissionsText(canEdit, canDownload, canUpload));
}

void UpdateSharedLinkRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    // Nothing is read from the parsed reply, but it must be JSON: without that, success() is not
    // emitted. The two delete requests below follow the same rule.
    if (!json)
        return failParse("", error);
    emit success();
}

DeleteSharedLinkRequest::DeleteSharedLinkRequest(const Account &account, const QString &token)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api/v2.1/share-links/%1/", token)), METHOD_DELETE,
                       account.token)
{
}

void DeleteSharedLinkRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("", error);
    emit success();
}

// The local link is built here from the arguments, independent of the server, and handed out
// together with the server's smart link once the reply arrives.
GetSmartLinkRequest::GetSmartLinkRequest(const Account &account, const QString &repoId, const QString &path,
                                         bool isDir)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api/v2.1/smart-link/")), METHOD_GET, account.token),
      mRepoId(repoId), mPath(path), mProtocolLink(openLocalFileUrl(repoId, path)), mIsDir(isDir)
{
    setUrlParam(QStringLiteral("repo_id"), repoId);
    setUrlParam(QStringLiteral("path"), path);
    setUrlParam(QStringLiteral("is_dir"), isDir ? QStringLiteral("true") : QStringLiteral("false"));
}

void GetSmartLinkRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("", error);
    emit success(memberText(json.get(), "smart_link"), mProtocolLink);
}

// POST creates an upload link without password or expiry; GetUploadLinkRequest2 below sends GET to
// the same URL and receives a list.
GetUploadLinkRequest::GetUploadLinkRequest(const Account &account, const QString &repoId, const QString &path)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api/v2.1/upload-links/")), METHOD_POST,
                       account.token),
      mPath(path)
{
    setFormParam(QStringLiteral("repo_id"), repoId);
    setFormParam(QStringLiteral("path"), path);
}

void GetUploadLinkRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("", error);
    // A missing "link" gives an invalid QVariant and so an empty string; success() is emitted all
    // the same.
    emit success(mapFromJSON(json.get()).value(QStringLiteral("link")).toString());
}

GetUploadLinkRequest2::GetUploadLinkRequest2(const Account &account, const QString &repoId, const QString &path)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api/v2.1/upload-links/")), METHOD_GET, account.token),
      mRepoId(repoId), mPath(path)
{
    setUrlParam(QStringLiteral("repo_id"), repoId);
    setUrlParam(QStringLiteral("path"), path);
}

void GetUploadLinkRequest2::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("", error);
    QVector<UploadLinkInfo> infos;
    // The array test is part of the loop condition, so any other JSON value gives no pass and an
    // empty list.
    for (size_t i = 0; json_is_array(json.get()) && i < json_array_size(json.get()); ++i) {
        const json_t *item = json_array_get(json.get(), i);
        infos.append({memberText(item, "link"), memberText(item, "token")});
    }
    emit success(infos);
}

// Password and expiry are optional as for share links: expireDays is a count of days as text, and
// an empty one sends no expiration_time.
CreateUploadLinkRequest::CreateUploadLinkRequest(const Account &account, const QString &repoId,
                                                 const QString &path, const QString &password,
                                                 const QString &expireDays)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api/v2.1/upload-links/")), METHOD_POST,
                       account.token)
{
    setFormParam(QStringLiteral("repo_id"), repoId);
    setFormParam(QStringLiteral("path"), path);
    if (!password.isEmpty())
        setFormParam(QStringLiteral("password"), password);
    if (!expireDays.isEmpty())
        setFormParam(QStringLiteral("expiration_time"), linkExpirationTime(expireDays));
}

void CreateUploadLinkRequest::requestSuccess(QNetworkReply &reply)
{
    readLinkAndToken(this, reply, [this](const QString &link, const QString &token) { emit success(link, token); });
}

DeleteUploadLinkRequest::DeleteUploadLinkRequest(const Account &account, const QString &token)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api/v2.1/upload-links/%1/", token)), METHOD_DELETE,
                       account.token)
{
}

void DeleteUploadLinkRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("", error);
    emit success();
}
