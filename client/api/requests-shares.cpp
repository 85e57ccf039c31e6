#include "client/api/requests-shares.h"

#include "client/utils/json-utils.h"

namespace {

QString permissionText(SharePermission permission)
{
    return permission == READ_ONLY ? QStringLiteral("r") : QStringLiteral("rw");
}

SharePermission permissionFrom(const QString &text)
{
    return text == QLatin1String("r") ? READ_ONLY : READ_WRITE;
}

} // namespace

PrivateShareRequest::PrivateShareRequest(const Account &account, const QString &repoId, const QString &path,
                                         const DrovikUser &user, int groupId, SharePermission permission,
                                         int toGroup, ShareOperation operation)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api2/repos/%1/dir/shared_items/", repoId)),
                       operation == SHARE_ITEM          ? METHOD_PUT
                       : operation == UPDATE_SHARE_ITEM ? METHOD_POST
                                                        : METHOD_DELETE,
                       account.token)
{
    const QString shareType = toGroup ? QStringLiteral("group") : QStringLiteral("user");
    const QString whoName = toGroup ? QStringLiteral("group_id") : QStringLiteral("username");
    const QString who = toGroup ? QString::number(groupId) : user.email;
    setUrlParam(QStringLiteral("p"), path);
    if (operation == SHARE_ITEM) {
        setFormParam(QStringLiteral("permission"), permissionText(permission));
        setFormParam(QStringLiteral("share_type"), shareType);
        setFormParam(whoName, who);
        return;
    }
    // A removal carries no permission at all.
    if (operation == UPDATE_SHARE_ITEM)
        setFormParam(QStringLiteral("permission"), permissionText(permission));
    setUrlParam(QStringLiteral("share_type"), shareType);
    setUrlParam(whoName, who);
}

void PrivateShareRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("PrivateShareRequest: ", error);
    emit success();
}

GetPrivateShareItemsRequest::GetPrivateShareItemsRequest(const Account &account, const QString &repoId,
                                                         const QString &path)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api2/repos/%1/dir/shared_items/", repoId)),
                       METHOD_GET, account.token)
{
    setUrlParam(QStringLiteral("p"), path);
}

void GetPrivateShareItemsRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("GetPrivateShareItemsRequest: ", error);
    QList<GroupShareInfo> groups;
    QList<UserShareInfo> users;
    for (size_t i = 0; json_is_array(json.get()) && i < json_array_size(json.get()); ++i) {
        const json_t *item = json_array_get(json.get(), i);
        const JsonWrapper w(json_is_object(item) ? item : nullptr);
        const QString type = w.getString("share_type");
        const SharePermission permission = permissionFrom(w.getString("permission"));
        if (type == QLatin1String("group")) {
            GroupShareInfo share;
            share.permission = permission;
            share.group.id = static_cast<qint32>(w.getObject("group_info").getLong("id"));
            share.group.name = w.getObject("group_info").getString("name");
            groups << share;
        } else if (type == QLatin1String("user")) {
            UserShareInfo share;
            share.permission = permission;
            share.user.email = w.getObject("user_info").getString("name");
            share.user.name = w.getObject("user_info").getString("nickname");
            users << share;
        }
    }
    emit success(groups, users);
}

UnshareRepoRequest::UnshareRepoRequest(const Account &account, const QString &repoId, const QString &from)
    : DrovikApiRequest(account.getAbsoluteUrl(pathWithSegment("api2/beshared-repos/%1/", repoId)), METHOD_DELETE,
                       account.token),
      mRepoId(repoId)
{
    setUrlParam(QStringLiteral("share_type"), QStringLiteral("personal"));
    setUrlParam(QStringLiteral("from"), from);
}

void UnshareRepoRequest::requestSuccess(QNetworkReply &)
{
    emit success();
}

CreateFileUploadLinkRequest::CreateFileUploadLinkRequest(const Account &account, const QString &repoId,
                                                         const QString &path, const QString &password)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api/v2.1/upload-links/")), METHOD_POST, account.token)
{
    setFormParam(QStringLiteral("repo_id"), repoId);
    setFormParam(QStringLiteral("path"), path);
    if (!password.isNull())
        setFormParam(QStringLiteral("password"), password);
}

void CreateFileUploadLinkRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("", error);
    const QVariantMap map = mapFromJSON(json.get());
    UploadLinkInfo info;
    info.username = map.value(QStringLiteral("username")).toString();
    info.repo_id = map.value(QStringLiteral("repo_id")).toString();
    info.ctime = map.value(QStringLiteral("ctime")).toString();
    info.token = map.value(QStringLiteral("token")).toString();
    info.link = map.value(QStringLiteral("link")).toString();
    info.path = map.value(QStringLiteral("path")).toString();
    emit success(info);
}

GetUploadFileLinkRequest::GetUploadFileLinkRequest(const QString &url)
    : DrovikApiRequest(QUrl(url, QUrl::TolerantMode), METHOD_GET)
{
}

void GetUploadFileLinkRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("", error);
    const QString link = mapFromJSON(json.get()).value(QStringLiteral("upload_link")).toString();
    if (link.size() > 2 && QUrl(link, QUrl::TolerantMode).isValid()) {
        emit success(link);
        return;
    }
    emit failed(ApiError::fromHttpError(500));
}
