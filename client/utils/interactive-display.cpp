/*
 * Tells whether a user can be reached, from the running application object in one function and
 * from environment variables alone in the other.
 */
#include "client/utils/interactive-display.h"

#include <QApplication>
#include <QByteArrayList>

bool haveInteractiveDisplay()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != QLatin1String("offscreen")
        && platform != QLatin1String("minimal");
}

bool displayConfigured()
{
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.isEmpty())
        return x11 || wayland;
    // Qt tries each of "a;b" in turn.
    for (const QByteArray &platform : platforms.split(';')) {
        const QByteArray name = platform.split(':').first().trimmed(); // "xcb:name=value"
        // An xcb entry counts only with DISPLAY set, a wayland one only with WAYLAND_DISPLAY;
        // "wayland;offscreen" with neither set passes on its second entry.
        if (name == "xcb" ? x11 : name.startsWith("wayland") ? wayland : !name.isEmpty())
            return true;
    }
    return false;
}
