/*
 * Builds one Notify call by hand and sends it over the session bus. The result tells only whether
 * the message was queued for sending, not whether a notification appeared.
 */
#include "client/ui/tray/desktop-notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

bool showDesktopNotification(const QString &title, const QString &message, int timeoutMsec)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The desktop entry names the sender: its icon and name, grouping and
    // the user's notification settings for it.
    QVariantMap hints;
    const QString desktopEntry = QGuiApplication::desktopFileName();
    if (!desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    // The arguments must keep Notify's order and types: uint(0) replaces no earlier notification,
    // and the empty list offers no action buttons.
    call << QCoreApplication::applicationName() << uint(0) << QStringLiteral("zelvora") << title << message
         << QStringList() << hints << timeoutMsec;
    return bus.send(call);
}
