#include "client/api/requests-server.h"

#include "client/utils/device-info.h"
#include "client/utils/json-utils.h"
#include "client/utils/url-helpers.h"

PingServerRequest::PingServerRequest(const QUrl &serverUrl)
    : DrovikApiRequest(urlJoin(serverUrl, QStringLiteral("api2/ping/")), METHOD_GET)
{
}

void PingServerRequest::requestSuccess(QNetworkReply &)
{
    emit success();
}

LoginRequest::LoginRequest(const QUrl &serverUrl, const QString &username, const QString &password,
                           const QString &computerName)
    : DrovikApiRequest(urlJoin(serverUrl, QStringLiteral("api2/auth-token/")), METHOD_POST)
{
    setFormParam(QStringLiteral("username"), username);
    setFormParam(QStringLiteral("password"), password);
    const QHash<QString, QString> device = getDeviceInfoParams(computerName, QString());
    for (auto it = device.cbegin(); it != device.cend(); ++it)
        setFormParam(it.key(), it.value());
}

void LoginRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    const QString s2fa = QString::fromUtf8(reply.rawHeader("X-DROVIK-S2FA"));
    const json_t *token = json ? json_object_get(json.get(), "token") : nullptr;
    if (!json_is_string(token)) {
        if (!json)
            qWarning("failed to parse json:%s\n", error.text);
        failJson();
        return;
    }
    emit success(QString::fromUtf8(json_string_value(token)), s2fa);
}

ServerInfoRequest::ServerInfoRequest(const Account &account)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/server-info/")), METHOD_GET, account.token),
      mAccount(account)
{
}

ServerInfoRequest::ServerInfoRequest(const QUrl &serverUrl)
    : DrovikApiRequest(urlJoin(serverUrl, QStringLiteral("api2/server-info/")), METHOD_GET)
{
}

void ServerInfoRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("", error);
    const QVariantMap map = mapFromJSON(json.get());
    ServerInfo info;
    if (map.contains(QStringLiteral("version")))
        info.parseVersionFromString(map.value(QStringLiteral("version")).toString());
    if (map.contains(QStringLiteral("encrypted_library_version")))
        info.parseEncryptedLibraryVersion(map.value(QStringLiteral("encrypted_library_version")).toString());
    if (map.contains(QStringLiteral("features")))
        info.parseFeatureFromStrings(map.value(QStringLiteral("features")).toStringList());
    info.customLogo = map.value(QStringLiteral("desktop-custom-logo")).toString();
    info.customBrand = map.value(QStringLiteral("desktop-custom-brand")).toString();
    info.encryptedLibraryPwdHashAlgo = map.value(QStringLiteral("encrypted_library_pwd_hash_algo")).toString();
    info.encryptedLibraryPwdHashParams = map.value(QStringLiteral("encrypted_library_pwd_params")).toString();
    emit success(info);
}

LogoutDeviceRequest::LogoutDeviceRequest(const Account &account)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/logout-device/")), METHOD_POST, account.token),
      mAccount(account)
{
}

void LogoutDeviceRequest::requestSuccess(QNetworkReply &)
{
    emit success();
}

GetUnseenDrovwebNotificationsRequest::GetUnseenDrovwebNotificationsRequest(const Account &account)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/unseen_messages/")), METHOD_GET, account.token)
{
}

void GetUnseenDrovwebNotificationsRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("GetUnseenDrovwebNotificationsRequest: ", error);
    const QVariantMap map = mapFromJSON(json.get());
    if (!map.contains(QStringLiteral("count")))
        return failJson();
    emit success(map.value(QStringLiteral("count")).toInt());
}
