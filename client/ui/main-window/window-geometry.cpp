/*
 * Works out the main window's size and position from a snapshot of the screens and the stored
 * settings. ScreenLayout::current() takes the snapshot, and the other functions calculate from it
 * without asking for the screens again. restoredPlacement() ties them together: it settles the
 * size first, because both the fallback position and the off-screen test depend on it.
 */
#include "client/ui/main-window/window-geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kDefaultWidth = 430;
// Used for the default height when no screen can be asked.
constexpr int kNoScreenHeight = 640;

int capHeight(const ScreenLayout &screens)
{
    return screens.primary.isEmpty() ? kNoScreenHeight : int(screens.primary.height() * 0.8);
}

} // namespace

ScreenLayout ScreenLayout::current()
{
    ScreenLayout layout;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        layout.primary = primary->geometry();
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!screens.isEmpty()) {
        layout.first = screens.first()->geometry();
        layout.firstAvailable = screens.first()->availableGeometry();
    }
    for (QScreen *screen : screens)
        layout.available.append(screen->availableGeometry());
    return layout;
}

QSize defaultWindowSize(const ScreenLayout &screens)
{
    return QSize(kDefaultWidth, capHeight(screens));
}

QPoint defaultWindowPosition(const ScreenLayout &screens, int windowWidth, const QSize &size)
{
    const QRect &r = screens.first;
    if (r.isEmpty())
        return QPoint(0, 0);
    const QPoint p = r.topRight();
    const int t = int(0.1 * r.width());
    // On a 1920 wide screen at the origin the right edge is 1919 and t is 192, so a 430 wide
    // window starts at 1919 - (430 + 150) = 1339.
    const int x = p.x() - (windowWidth + std::min(150, t));
    // Half the spare height, which counts as at least 20, capped by 150 and t: a height of 864 on
    // 1080 gives 216 / 2 = 108.
    const int y = p.y() + std::min(std::min(std::max(r.height() - size.height(), 20) / 2, 150), t);
    return QPoint(x, y);
}

QSize fitSizeToScreen(const ScreenLayout &screens, const QSize &size)
{
    const QRect &a = screens.firstAvailable;
    if (a.isEmpty())
        return size;
    return QSize(std::min(size.width(), a.width() - 100), std::min(size.height(), a.height() - 20));
}

bool isOffScreen(const ScreenLayout &screens, const QRect &rect)
{
    for (const QRect &area : screens.available)
        if (area.contains(rect))
            return false;
    return true;
}

WindowPlacement restoredPlacement(const ScreenLayout &screens, const QSettings &settings, bool firstRun,
                                  int currentWidth, int currentHeight)
{
    const QSize defaultSize = defaultWindowSize(screens);
    if (firstRun)
        return {defaultWindowPosition(screens, currentWidth, defaultSize), defaultSize};

    QSize size = settings.value(QStringLiteral("size")).toSize();
    // A missing entry reads as a default QSize, which is invalid.
    if (size.isValid()) {
        size = fitSizeToScreen(screens, size);
        if (currentHeight > capHeight(screens))
            size.setHeight(capHeight(screens));
    } else {
        size = defaultSize;
    }
    const QPoint fallback = defaultWindowPosition(screens, currentWidth, size);
    QPoint pos = settings.value(QStringLiteral("pos"), fallback).toPoint();
    // Only the top left tenth has to fit on a screen, 43 x 86 for a 430 x 864 window, so one that
    // hangs over the right or bottom edge keeps its place.
    const QRect corner(pos, QSize(int(std::lround(size.width() / 10.0)), int(std::lround(size.height() / 10.0))));
    if (isOffScreen(screens, corner))
        pos = fallback;
    return {pos, size};
}
