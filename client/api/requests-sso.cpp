#include "client/api/requests-sso.h"

#include "client/utils/device-info.h"
#include "client/utils/json-utils.h"
#include "client/utils/url-helpers.h"

ClientSSOLinkRequest::ClientSSOLinkRequest(const QUrl &serverUrl, const QString &deviceName)
    : DrovikApiRequest(includeQueryParams(urlJoin(serverUrl, QStringLiteral("api2/client-sso-link/")),
                                          getDeviceInfoParams(deviceName, QStringLiteral("shib_"))),
                       METHOD_POST)
{
}

void ClientSSOLinkRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json) {
        qWarning("ClientSSOLinkRequest: failed to parse json: %s", error.text);
        return failJson();
    }
    const QString link = mapFromJSON(json.get()).value(QStringLiteral("link")).toString();
    if (link.isEmpty()) {
        qWarning("ClientSSOLinkRequest: failed to parse link");
        return failJson();
    }
    emit success(link);
}

ClientSSOStatusRequest::ClientSSOStatusRequest(const QUrl &serverUrl, const QString &token)
    : DrovikApiRequest(urlJoin(serverUrl, pathWithSegment("api2/client-sso-link/%1/", token)), METHOD_GET)
{
}

void ClientSSOStatusRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json) {
        qWarning("ClientSSOStatusRequest: failed to parse json: %s", error.text);
        return failJson();
    }
    const QVariantMap map = mapFromJSON(json.get());
    ClientSSOStatus status;
    status.status = map.value(QStringLiteral("status")).toString();
    status.username = map.value(QStringLiteral("username")).toString();
    status.apiToken = map.value(QStringLiteral("apiToken")).toString();
    if (status.status.isEmpty()) {
        qWarning("ClientSSOStatusRequest: failed to parse status");
        return failJson();
    }
    emit success(status);
}
