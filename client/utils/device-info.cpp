#include "client/utils/device-info.h"

#include "client/core/applet.h"

#include <QHostInfo>

namespace {
// The version the server knows this client by (it may gate features on it).
const char kClientVersion[] = "2.9.2";
}

QHash<QString, QString> getDeviceInfoParams(const QString &computerName, const QString &prefix)
{
    const QString deviceName = computerName.isEmpty() ? QHostInfo::localHostName() : computerName;
    const QString clientId = gApplet ? gApplet->getUniqueClientId() : QString();

    QHash<QString, QString> params;
    params.insert(prefix + QLatin1String("platform"), QStringLiteral("linux"));
    params.insert(prefix + QLatin1String("device_id"), clientId);
    params.insert(prefix + QLatin1String("device_name"), deviceName);
    params.insert(prefix + QLatin1String("client_version"), QLatin1String(kClientVersion));
    params.insert(prefix + QLatin1String("platform_version"), QString());
    return params;
}
