/*
 * Holds the tray icon's decisions as functions without state: one maps a state to its icon names,
 * one picks the state and tool tip from three conditions, and one words the transfer rates.
 * DrovikTrayIcon calls them on its refreshes and does the drawing itself.
 */
#include "client/ui/tray/tray-state.h"

#include <QCoreApplication>

#include "client/utils/display-texts.h"
#include "zelvora-build-config.h"

namespace {
// Names the DrovikTrayIcon context explicitly, so these texts are looked up beside that class's
// own tr() texts.
QString trTray(const char *text)
{
    return QCoreApplication::translate("DrovikTrayIcon", text);
}
} // namespace

TrayStateIcon trayStateIcon(TrayState state)
{
    // Named after the desktop id, as the idle one installed beside it.
    switch (state) {
    case DAEMON_UP: return {QStringLiteral(ZELVORA_TRAY_ICON_NAME), QStringLiteral(":/images/daemon_up.svg")};
    case DAEMON_DOWN:
        return {QStringLiteral(ZELVORA_APP_ID "-offline-symbolic"), QStringLiteral(":/images/daemon_down.svg")};
    case AUTO_SYNC_DISABLED:
        return {QStringLiteral(ZELVORA_APP_ID "-paused-symbolic"),
                QStringLiteral(":/images/drovik_auto_sync_disabled.svg")};
    case TRANSFER_1:
        return {QStringLiteral(ZELVORA_APP_ID "-transfer-1-symbolic"),
                QStringLiteral(":/images/drovik_transfer_1.svg")};
    case TRANSFER_2:
        return {QStringLiteral(ZELVORA_APP_ID "-transfer-2-symbolic"),
                QStringLiteral(":/images/drovik_transfer_2.svg")};
    case WARNING:
        return {QStringLiteral(ZELVORA_APP_ID "-warning-symbolic"), QStringLiteral(":/images/drovik_warning.svg")};
    case NOTIFICATION:
        return {QStringLiteral(ZELVORA_APP_ID "-notification-symbolic"),
                QStringLiteral(":/images/notification.svg")};
    }
    // A value without a case above gets empty names.
    return {};
}

// The first condition that applies wins. With auto sync off, neither unreachable servers nor new
// sync errors are mentioned, and errors wait behind a lost connection. Only the sync error warning
// asks for the button.
TrayStateChoice chooseTrayState(bool autoSync, bool allServersConnected, bool newSyncErrors)
{
    if (!autoSync)
        return {AUTO_SYNC_DISABLED, trTray("auto sync is disabled"), false};
    if (!allServersConnected)
        return {WARNING, trTray("some servers not connected"), false};
    if (newSyncErrors)
        return {WARNING, trTray("have some sync error"), true};
    return {DAEMON_UP, QString(), false};
}

// A rate of zero or less counts as no transfer: 2048 up and 0 down give the upload line alone.
// With neither the text is empty, which setTransferRates takes as nothing to animate.
QString transferToolTip(int uploadRate, int downloadRate)
{
    const QString up = trTray("Uploading");
    const QString down = trTray("Downloading");
    if (uploadRate > 0 && downloadRate > 0)
        return QStringLiteral("%1 %2/s, %3 %4/s\n")
            .arg(up, readableFileSize(qint64(uploadRate)), down, readableFileSize(qint64(downloadRate)));
    if (uploadRate > 0)
        return QStringLiteral("%1 %2/s\n").arg(up, readableFileSize(qint64(uploadRate)));
    if (downloadRate > 0)
        return QStringLiteral("%1 %2/s\n").arg(down, readableFileSize(qint64(downloadRate)));
    return QString();
}
