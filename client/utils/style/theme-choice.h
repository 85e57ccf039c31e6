#pragma once
// Which theme is on: the one the user picked, kept in the settings, or,
// until there is one, the desktop's dark preference, followed while the
// program runs. Either way the colour manager changes and every window
// follows its themeChanged; nothing waits for a restart.
#include <QObject>
#include <QString>
#include <functional>

#include "client/utils/style/color-manager.h"

class ThemeChoice : public QObject
{
    Q_OBJECT
public:
    // Where the user's pick is kept: "default" or "dark", empty while none.
    struct Store {
        std::function<QString()> read;
        std::function<void(const QString &)> write;
    };
    // desktopDark is asked again each time the desktop's theme changes.
    ThemeChoice(ColorManager &colors, Store store, std::function<bool()> desktopDark, QObject *parent = nullptr);

    // The stored pick, or the desktop's preference while there is none.
    void apply();
    // The user picks the other theme; from now on the desktop's is not
    // followed.
    void toggle();
    // After a change of the desktop's theme: follows it unless the user
    // picked one.
    void followDesktop();

    static ThemeId idOfName(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ColorManager &mColors;
    Store mStore;
    std::function<bool()> mDesktopDark;
    bool mFollowQueued = false;
};
