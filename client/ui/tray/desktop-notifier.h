#pragma once
// Shows a balloon through the desktop's notification service (D-Bus
// org.freedesktop.Notifications) for desktops without a tray that takes
// messages. The call does not wait for the service.
#include <QString>

// False when there is no session bus to send the notification on.
bool showDesktopNotification(const QString &title, const QString &message, int timeoutMsec);
