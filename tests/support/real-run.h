#pragma once
// What the tests of the real program on a real X server (Xvfb) share: a
// private home, the stand-in server set as the site's own login server
// (plain http allowed: it has no certificate), libraries seeded on it, the
// applet started until its main window shows, a person's login typed with
// xdotool, and pictures of the screen. On a loaded machine (the tests run
// many at once, beside a compiler) one step of the applet can take tens of
// seconds, so each wait for one allows kAppletStepMsec.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <memory>

#include "tests/client-core/core-test-env.h"
#include "tests/client-ui-login/login-test-env.h"
#include "tests/support/read-file.h"

// Runs xdotool; its standard output goes to `output` when given.
inline bool xdotool(const QStringList &args, QByteArray *output = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    const bool ok = tool.waitForFinished(20000) && tool.exitCode() == 0;
    if (output)
        *output = tool.readAllStandardOutput();
    return ok;
}

// Focuses the applet's window and types the test user's login.
inline bool typeLogin()
{
    if (!xdotool({"search", "--sync", "--onlyvisible", "--name", "[Zz]elvora", "windowfocus", "--sync"}))
        return false;
    QTest::qWait(300);
    return xdotool({"type", "--delay", "15", kUser}) && xdotool({"key", "Tab"}) &&
           xdotool({"type", "--delay", "15", kPassword}) && xdotool({"key", "Return"});
}

// A picture of the whole screen, once the windows have painted, as `name`
// in `folder`.
inline bool saveScreen(const QString &folder, const QString &name)
{
    QTest::qWait(700);
    return QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name));
}

constexpr int kAppletStepMsec = 90000;

class RealRun
{
public:
    // `theme`: the "Theme/Theme" setting the applet starts with.
    explicit RealRun(const QString &theme = QStringLiteral("default"))
    {
        QCoreApplication::setOrganizationName(QStringLiteral("zelvora"));
        QCoreApplication::setApplicationName(QStringLiteral("zelvora Client"));
        // QSettings keeps the first home's folder for the whole process.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qEnvironmentVariable("XDG_CONFIG_HOME"));
        setBuiltinServers(server.url, server.url);
        allowPlainHttp(server.url);
        QSettings().setValue(QStringLiteral("Theme/Theme"), theme);
    }

    // A failed test shows what the applet logged: where it stopped.
    ~RealRun()
    {
        if (QTest::currentTestFailed())
            qInfo("applet log:\n%s", readFile(log()).constData());
    }

    QString log() const { return env.xdgLogsDir() + QStringLiteral("/applet.log"); }

    // Waits until the applet's log holds `text`.
    bool logShows(const char *text) const
    {
        return QTest::qWaitFor([&] { return readFile(log()).contains(text); }, kAppletStepMsec);
    }

    // Starts the applet into `applet` and waits until its main window shows.
    bool startApplet(std::unique_ptr<QProcess> &applet, const QStringList &args = {})
    {
        applet.reset(env.applet(args));
        return applet->waitForStarted() &&
               logShows("main window shown");
    }

    // A library of the test user holding `files` (path in the library ->
    // contents), seeded from a folder of this home; its id, empty when a
    // file could not be written.
    QString seededLibrary(const QString &name, const QMap<QString, QByteArray> &files)
    {
        const QString seed = env.path(QStringLiteral("seed"));
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString path = seed + QLatin1Char('/') + it.key();
            QFile file(path);
            if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
                file.write(it.value()) != it.value().size())
                return QString();
        }
        const QString id = server.newLibrary(name);
        server.admin("POST", QStringLiteral("libraries/") + id + QStringLiteral("/seed"), {{"folder", seed}});
        return id;
    }

    CoreTestEnv env;
    TestServer server;
};
