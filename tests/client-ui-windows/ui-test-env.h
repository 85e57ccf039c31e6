#pragma once
// A private home, settings and runtime directory for a test of the windows,
// and the applet object that owns the theme and the style sheets, as the
// program has them.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>

#include "client/core/applet.h"
#include "tests/support/private-home.h"

class UiTestEnv : public PrivateHome
{
public:
    UiTestEnv() : PrivateHome({"zelvora_config_CONF_DIR", "DROVIK_DATA_DIR", "ZELVORA_MACHINE_REGISTRY"})
    {
        QCoreApplication::setOrganizationName(QStringLiteral("zelvora"));
        QCoreApplication::setApplicationName(QStringLiteral("zelvora Client"));
        mApplet = new DrovikApplet;
        gApplet = mApplet;
        mApplet->setFatalErrorHandler([](const QString &text) { qWarning("fatal: %s", qUtf8Printable(text)); });
        mApplet->loadQss();
    }
    ~UiTestEnv()
    {
        delete mApplet;
        gApplet = nullptr;
    }
    UiTestEnv(const UiTestEnv &) = delete;
    UiTestEnv &operator=(const UiTestEnv &) = delete;

    DrovikApplet *applet() const { return mApplet; }

    // 0 light, 1 dark; reloads the style sheets.
    void setTheme(int theme)
    {
        if (mApplet->darkTheme() != theme)
            mApplet->toggleTheme();
    }

private:
    DrovikApplet *mApplet = nullptr;
};

// How many colours a picture has (sampled): a blank or clipped-away window
// has one or two.
inline int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}
