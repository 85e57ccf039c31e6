#pragma once

// The applet object that the widgets reach through gApplet, one per test
// program, with a fatal-error hook instead of a modal box.

#include <QApplication>
#include <QStringList>

#include "client/core/applet.h"
#include "client/utils/style/color-manager.h"

struct AppletScope {
    AppletScope() : previous(gApplet), applet(new DrovikApplet)
    {
        gApplet = applet;
        applet->setFatalErrorHandler([this](const QString& text) { fatalErrors << text; });
    }
    ~AppletScope()
    {
        delete applet;
        gApplet = previous;
    }
    AppletScope(const AppletScope&) = delete;
    AppletScope& operator=(const AppletScope&) = delete;

    ColorManager* colors() const { return applet->colorManager(); }

    DrovikApplet* previous;
    DrovikApplet* applet;
    QStringList fatalErrors;
};

inline QColor themeColor(ColorRole role)
{
    return QColor(gApplet->colorManager()->getColor(role));
}
