#pragma once
// What the tray icon shows: its states, the state chosen from the client's
// condition, and the tool tip of the transfer rates.
#include <QString>

enum TrayState {
    DAEMON_UP = 0,
    DAEMON_DOWN = 1,
    AUTO_SYNC_DISABLED = 2,
    TRANSFER_1 = 3,
    TRANSFER_2 = 4,
    WARNING = 5,
    NOTIFICATION = 6,
};

// The icon of a state: its themed symbolic name, so the panel draws it in
// its own style where the icon theme has it, and the image otherwise.
struct TrayStateIcon {
    QString themeName;
    QString image;
};
TrayStateIcon trayStateIcon(TrayState state);

struct TrayStateChoice {
    TrayState state;
    QString toolTip;           // empty: the brand word
    bool showSyncErrorsButton;
};

// Automatic sync off wins over an unreachable server, which wins over new
// sync errors; otherwise the daemon is up.
TrayStateChoice chooseTrayState(bool autoSync, bool allServersConnected, bool newSyncErrors);

// "Uploading 1.2MB/s, Downloading 3KB/s\n" and the one-sided forms; empty
// when nothing moves.
QString transferToolTip(int uploadRate, int downloadRate);
