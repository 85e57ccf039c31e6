#include "client/core/applet-channel-ui.h"

#include <QGuiApplication>

#include "client/core/applet.h"

namespace {

// A request from outside must never leave a modal box where no one can
// close it: without a screen the text only goes to the log.
bool haveDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return gApplet && !platform.isEmpty() && platform != QLatin1String("offscreen")
        && platform != QLatin1String("minimal");
}

} // namespace

void AppletChannelUi::showMainWindow()
{
    // The main window comes up here once the applet has one.
    qInfo("[command channels] activated; there is no main window to show yet");
}

void AppletChannelUi::warningBox(const QString &text)
{
    if (haveDisplay())
        gApplet->warningBox(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

void AppletChannelUi::messageBox(const QString &text)
{
    if (haveDisplay())
        gApplet->messageBox(text);
    else
        qInfo("%s", qUtf8Printable(text));
}
