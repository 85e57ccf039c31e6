/*
 * Builds the device fields of a login from the host name, fixed values and a client id fetched
 * through a replaceable function. That function has to be set before the first login for the id to
 * be filled in.
 */
#include "client/utils/device-info.h"

#include <QHostInfo>

#include "zelvora-version.h"

namespace {
std::function<QString()> &clientIdSource()
{
    // Created at first use, so it is ready even when called during static initialisation.
    static std::function<QString()> source;
    return source;
}
} // namespace

void setClientIdSource(std::function<QString()> source)
{
    clientIdSource() = std::move(source);
}

QHash<QString, QString> getDeviceInfoParams(const QString &computerName, const QString &prefix)
{
    const QString deviceName = computerName.isEmpty() ? QHostInfo::localHostName() : computerName;
    // The source is asked on every call, so a changed id is picked up. Calling an empty
    // std::function would throw, hence the test.
    const QString clientId = clientIdSource() ? clientIdSource()() : QString();

    QHash<QString, QString> params;
    params.insert(prefix + QLatin1String("platform"), QStringLiteral("linux"));
    params.insert(prefix + QLatin1String("device_id"), clientId);
    params.insert(prefix + QLatin1String("device_name"), deviceName);
    params.insert(prefix + QLatin1String("client_version"), QLatin1String(ZELVORA_PROTOCOL_CLIENT_VERSION));
    params.insert(prefix + QLatin1String("platform_version"), QString());
    return params;
}
