#pragma once
// How the tray menu's "Settings" entry and the panel's settings button open
// the settings window, which its own area builds. That area hands its opener
// over once, when the window exists (an empty function takes it back); while
// there is none, both entries stay hidden.
#include <QObject>
#include <functional>

class SettingsOpener : public QObject
{
    Q_OBJECT
public:
    static SettingsOpener *instance();

    void setOpener(std::function<void()> open);
    bool available() const { return bool(mOpen); }
    // Shows, raises and activates the settings window; nothing without one.
    void open() const;

signals:
    void availabilityChanged(bool available);

private:
    std::function<void()> mOpen;
};
