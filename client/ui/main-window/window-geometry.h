#pragma once
// Where the main window goes: its default size and place, the stored size
// fitted to the screen, and the test for a stored place that no screen shows
// any more. Every function copes with a machine that has no screen: the
// rectangles are then empty and the results plain defaults.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QSettings;

struct ScreenLayout {
    QRect primary;               // full geometry of the primary screen
    QRect first;                 // full geometry of the first listed screen
    QRect firstAvailable;        // available geometry of the first screen
    QList<QRect> available;      // available geometry of every screen

    // The application's screens now.
    static ScreenLayout current();
};

// 430 wide, 0.8 of the primary screen's height high (a fixed height when
// there is no screen).
QSize defaultWindowSize(const ScreenLayout &screens);
// Near the top-right corner of the first screen, for a window currently
// windowWidth wide that will take size.
QPoint defaultWindowPosition(const ScreenLayout &screens, int windowWidth, const QSize &size);
// No wider than the first screen's available width less 100 and no higher
// than its available height less 20.
QSize fitSizeToScreen(const ScreenLayout &screens, const QSize &size);
// True unless some screen's available area holds the whole rectangle.
bool isOffScreen(const ScreenLayout &screens, const QRect &rect);

struct WindowPlacement {
    QPoint pos;
    QSize size;
};

// The size and place the window takes from the stored settings ("size",
// "pos" of the group the settings object is in): firstRun ignores them;
// currentHeight is the window's height now (the 0.8 cap looks at it).
WindowPlacement restoredPlacement(const ScreenLayout &screens, const QSettings &settings, bool firstRun,
                                  int currentWidth, int currentHeight);
