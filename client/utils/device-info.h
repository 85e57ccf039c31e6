#pragma once
// The description of this device that a login sends to the server.
#include <QHash>
#include <QString>

// Five fields, each key being prefix + "platform", "device_id",
// "device_name", "client_version" or "platform_version". An empty computer
// name stands for the host name; "platform_version" is always sent empty.
QHash<QString, QString> getDeviceInfoParams(const QString &computerName, const QString &prefix);
