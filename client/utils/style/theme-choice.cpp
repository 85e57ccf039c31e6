/*
 * Decides between the stored pick and the desktop's preference and passes the result to the colour
 * manager. An event filter on the application notices desktop theme changes and queues one
 * followDesktop for them.
 */
#include "client/utils/style/theme-choice.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

ThemeChoice::ThemeChoice(ColorManager &colors, Store store, std::function<bool()> desktopDark, QObject *parent)
    : QObject(parent), mColors(colors), mStore(std::move(store)), mDesktopDark(std::move(desktopDark))
{
    // Qt tells each window of a change of the desktop's theme.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

// Any name but "default" means dark, even an empty one, so apply checks for an empty pick first.
ThemeId ThemeChoice::idOfName(const QString &name)
{
    return name == QLatin1String("default") ? 0 : 1;
}

void ThemeChoice::apply()
{
    const QString picked = mStore.read();
    mColors.setTheme(picked.isEmpty() ? (mDesktopDark() ? 1 : 0) : idOfName(picked));
}

void ThemeChoice::toggle()
{
    const ThemeId next = mColors.getTheme() == 0 ? 1 : 0;
    // Stored before the switch, so a listener that reads the store during themeChanged finds the
    // new pick.
    mStore.write(next == 0 ? QStringLiteral("default") : QStringLiteral("dark"));
    mColors.setTheme(next);
}

void ThemeChoice::followDesktop()
{
    // Cleared before the early return; otherwise later desktop changes would never be queued.
    mFollowQueued = false;
    if (!mStore.read().isEmpty())
        return;
    const ThemeId desktop = mDesktopDark() ? 1 : 0;
    if (desktop != mColors.getTheme())
        mColors.setTheme(desktop);
}

bool ThemeChoice::eventFilter(QObject *watched, QEvent *event)
{
    // One look per change, however many windows are told.
    if (event->type() == QEvent::ThemeChange && !mFollowQueued) {
        mFollowQueued = true;
        // Runs once control is back in the event loop, and is dropped if this object is gone by
        // then.
        QTimer::singleShot(0, this, &ThemeChoice::followDesktop);
    }
    return QObject::eventFilter(watched, event);
}
