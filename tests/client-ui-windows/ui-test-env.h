#pragma once
// A private home, settings and runtime directory for a test of the windows,
// and the applet object that owns the theme and the style sheets, as the
// program has them.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include "client/api/account-manager.h"
#include "client/core/applet.h"
#include "tests/support/private-home.h"
#include "tests/support/text-contrast.h"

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
    // What the applet hands its windows.
    const WindowServices &windows() const { return mApplet->windowServices(); }

    // 0 light, 1 dark; reloads the style sheets.
    void setTheme(int theme)
    {
        if (mApplet->darkTheme() != theme)
            mApplet->toggleTheme();
    }

private:
    DrovikApplet *mApplet = nullptr;
};

// A local address where nothing listens any more, so that a request to it
// fails at once; empty when no port could be had.
inline QUrl closedServerUrl()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return QUrl();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort()));
}

// Starts the applet's account store in the home's "data" folder with
// ann@example.com current on a closed port; false when that fails.
inline bool startAccountsOnClosedServer(const UiTestEnv &env)
{
    AccountManager *accounts = env.applet()->accountManager();
    if (!QDir().mkpath(env.path(QStringLiteral("data"))) || accounts->start(env.path(QStringLiteral("data"))) != 0)
        return false;
    const QUrl closed = closedServerUrl();
    if (closed.isEmpty())
        return false;
    accounts->setCurrentAccount(Account(closed, QStringLiteral("ann@example.com"), QStringLiteral("token")));
    return true;
}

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

// Shows the widget, lets it paint and saves its picture as
// <name>-<light|dark>.png in `folder`; a blank picture fails.
inline void saveShot(QWidget *widget, const QString &folder, const QString &name)
{
    if (!widget->isVisible())
        widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget));
    QTest::qWait(50);
    const QImage image = widget->grab().toImage();
    QVERIFY2(distinctColours(image) > 3, qPrintable(name));
    const QString theme = gApplet->darkTheme() ? QStringLiteral("dark") : QStringLiteral("light");
    QVERIFY(image.save(QDir(folder).filePath(name + QLatin1Char('-') + theme + QStringLiteral(".png"))));
    const QStringList unreadable = text_contrast::unreadableTexts(widget);
    QVERIFY2(unreadable.isEmpty(), qPrintable(name + QStringLiteral(": ") + unreadable.join(QStringLiteral("; "))));
}
