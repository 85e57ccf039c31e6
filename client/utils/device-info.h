#pragma once
// The description of this device that a login sends to the server.
#include <QHash>
#include <QString>
#include <functional>

// Five fields, each key being prefix + "platform", "device_id",
// "device_name", "client_version" or "platform_version". An empty computer
// name stands for the host name; "platform_version" is always sent empty.
QHash<QString, QString> getDeviceInfoParams(const QString &computerName, const QString &prefix);

// Where "device_id" comes from: the applet hands over its client-id getter
// when it is built. Without a source (or an empty one) the field is empty.
void setClientIdSource(std::function<QString()> source);
