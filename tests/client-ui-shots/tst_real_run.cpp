// The real program on a real X server (Xvfb): zelvora-applet with the real
// daemon and the stand-in server. A person's keystrokes (xdotool) fill the
// login page; the account lands in the store, the set-up wizard's start
// page follows and is skipped (Escape), and the main window shows the account.
// A second start, with the account stored and the dark theme, shows the
// main window at once. Pictures of both go to ui-shots/, and the start-up
// time and the longest wait of the GUI thread are printed. A new user also
// takes the wizard's simple set-up by keyboard, in both themes, down to the
// default library's files on disk.
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <memory>
#include <sqlite3.h>

#include "../client-ui-login/login-test-env.h"
#include "../client-core/core-test-env.h"
#include "client/utils/config-dir.h"

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool xdotool(const QStringList &args, QByteArray *output = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    const bool ok = tool.waitForFinished(20000) && tool.exitCode() == 0;
    if (output)
        *output = tool.readAllStandardOutput();
    return ok;
}

// Clicks the tab bar's "Accounts" tab (the fourth of five, above the footer).
bool clickAccountsTab()
{
    QByteArray shell;
    if (!xdotool({"search", "--onlyvisible", "--name", "zelvora", "getwindowgeometry", "--shell"}, &shell))
        return false;
    QHash<QString, int> g;
    for (const QString &line : QString::fromLatin1(shell).split('\n'))
        if (line.contains('='))
            g.insert(line.section('=', 0, 0), line.section('=', 1).toInt());
    const int x = g.value("X") + g.value("WIDTH") * 7 / 10;
    const int y = g.value("Y") + g.value("HEIGHT") - 80;
    return xdotool({"mousemove", QString::number(x), QString::number(y), "click", "1"});
}

QStringList storedAccounts(const QString &db)
{
    QStringList users;
    sqlite3 *handle = nullptr;
    if (sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(handle, "SELECT username, token FROM Accounts", -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                if (sqlite3_column_text(stmt, 1) && *sqlite3_column_text(stmt, 1))
                    users << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            sqlite3_finalize(stmt);
        }
    }
    sqlite3_close(handle);
    return users;
}

// Relative path to contents of every file below the folder.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

// Focuses the applet's window and types the test user's login.
bool typeLogin()
{
    if (!xdotool({"search", "--sync", "--onlyvisible", "--name", "zelvora", "windowfocus", "--sync"}))
        return false;
    QTest::qWait(300);
    return xdotool({"type", "--delay", "15", kUser}) && xdotool({"key", "Tab"}) &&
           xdotool({"type", "--delay", "15", kPassword}) && xdotool({"key", "Return"});
}

qint64 loggedNumber(const QByteArray &log, const char *pattern)
{
    const QRegularExpressionMatch match = QRegularExpression(QLatin1String(pattern)).match(QString::fromUtf8(log));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

} // namespace

class TestRealRun : public QObject
{
    Q_OBJECT
private:
    QString shots = QStringLiteral(SHOTS_DIR);

    void screenshot(const QString &name)
    {
        QTest::qWait(700);  // let the window paint
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        QVERIFY(screen.save(QDir(shots).filePath(name)));
    }
    // Waits until two pictures of the screen in a row are the same.
    static QImage settledScreen()
    {
        QImage last = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QTest::qWait(200);
            const QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            if (now == last)
                break;
            last = now;
        }
        return last;
    }
    // Presses the key until the screen changes (a key that lands while the
    // page is still being laid out is lost).
    static bool pressUntilChanged(const QString &key)
    {
        const QImage before = settledScreen();
        for (int attempt = 0; attempt < 3; attempt++) {
            if (!xdotool({"key", key}))
                return false;
            QDeadlineTimer deadline(3000);
            while (!deadline.hasExpired()) {
                QTest::qWait(100);
                if (QGuiApplication::primaryScreen()->grabWindow(0).toImage() != before)
                    return true;
            }
        }
        return false;
    }
    // Clicks the Accounts tab until the screen shows the change; a click
    // that lands while the window is still settling after the login page
    // left is lost.
    static bool showAccountsTab()
    {
        const QImage before = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        for (int attempt = 0; attempt < 3; attempt++) {
            if (!clickAccountsTab())
                return false;
            QDeadlineTimer deadline(3000);
            while (!deadline.hasExpired()) {
                QTest::qWait(100);
                if (QGuiApplication::primaryScreen()->grabWindow(0).toImage() != before)
                    return true;
            }
        }
        return false;
    }
    static void stop(QProcess *applet)
    {
        applet->terminate();
        QVERIFY(applet->waitForFinished(20000));
        QCOMPARE(applet->exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        QVERIFY(QDir().mkpath(shots));
    }

    void logInByKeyboardThenStartWithTheAccount()
    {
        CoreTestEnv env;
        TestServer server;
        QVERIFY(server.url.isValid());
        QCoreApplication::setOrganizationName("zelvora");
        QCoreApplication::setApplicationName("zelvora Client");
        {
            // A site's own login servers, and its consent to plain http
            // (the stand-in server has no certificate).
            setBuiltinServers(server.url, server.url);
            allowPlainHttp(server.url);
            QSettings().setValue("Theme/Theme", "default");
        }
        const QString log = env.home() + "/zelvora_config/logs/applet.log";
        const QString db = env.home() + "/zelvora_data/accounts.db";

        std::unique_ptr<QProcess> applet(env.applet({}));
        QVERIFY(applet->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("main window shown"), 30000);
        QVERIFY(typeLogin());
        QTRY_COMPARE_WITH_TIMEOUT(storedAccounts(db), QStringList{kUser}, 20000);
        QCOMPARE(server.requestsTo("/api2/auth-token/").size(), 1);
        // The first login opens the set-up wizard's start page: skipped.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("set-up wizard shown after the first login"), 20000);
        QVERIFY(pressUntilChanged("Escape"));
        QVERIFY(showAccountsTab());
        screenshot("real-run-logged-in-light.png");
        stop(applet.get());
        qInfo("%s", qPrintable(QString::fromUtf8(readFile(log)).section('\n', -3)));

        // Second start: the account is there, the theme dark.
        QSettings().setValue("Theme/Theme", "dark");
        QFile::remove(log);
        applet.reset(env.applet({}));
        QVERIFY(applet->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("main window shown"), 30000);
        QVERIFY(showAccountsTab());
        screenshot("real-run-start-dark.png");
        QTest::qWait(3000);  // the tray and the footer ask the daemon meanwhile
        stop(applet.get());
        const QByteArray text = readFile(log);
        const qint64 startup = loggedNumber(text, "main window shown (\\d+) ms after the daemon answered");
        const qint64 longest = loggedNumber(text, "longest GUI-thread wait on the daemon or the network: (\\d+) ms");
        qInfo("start-up with one account: main window %lld ms after the daemon answered; longest GUI-thread wait "
              "%lld ms",
              startup, longest);
        QVERIFY(startup >= 0);
        QVERIFY(longest >= 0);
        for (const QByteArray &line : text.split('\n'))
            if (line.contains("GUI thread waited"))
                qInfo("%s", line.constData());
    }

    // A new user's first login: Enter on the start page takes the simple
    // set-up, Enter on the summary starts the download of "My data" into
    // the wizard folder, whose files end up those of the server.
    void newUserTakesTheSimpleSetUp_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void newUserTakesTheSimpleSetUp()
    {
        QFETCH(QString, theme);
        CoreTestEnv env;
        TestServer server;
        QVERIFY(server.url.isValid());
        QCoreApplication::setOrganizationName("zelvora");
        QCoreApplication::setApplicationName("zelvora Client");
        // QSettings keeps the first home's folder for the whole process.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qEnvironmentVariable("XDG_CONFIG_HOME"));
        setBuiltinServers(server.url, server.url);
        allowPlainHttp(server.url);
        QSettings().setValue("Theme/Theme", theme == "dark" ? "dark" : "default");
        const QString wizardFolder = env.home() + "/Libraries";
        setWizardDownloadDirOverride(wizardFolder);
        const QMap<QString, QByteArray> files{{"welcome.txt", "hello"}, {"notes/todo.txt", QByteArray(70000, 't')}};
        const QString seed = env.path("seed");
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QVERIFY(QDir().mkpath(QFileInfo(seed + "/" + it.key()).absolutePath()));
            QFile file(seed + "/" + it.key());
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(it.value()) == it.value().size());
        }
        const QString id = server.newLibrary("My data");
        server.admin("POST", "libraries/" + id + "/seed", {{"folder", seed}});
        const QString log = env.home() + "/zelvora_config/logs/applet.log";

        std::unique_ptr<QProcess> applet(env.applet({}));
        QVERIFY(applet->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("main window shown"), 30000);
        QVERIFY(typeLogin());
        QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("set-up wizard shown after the first login"), 30000);
        settledScreen();
        screenshot("wizard-real-start-" + theme + ".png");
        QVERIFY(pressUntilChanged("Return")); // "Select": the simple set-up
        QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("default library proposed for"), 30000);
        settledScreen();
        screenshot("wizard-real-summary-" + theme + ".png");
        QVERIFY(pressUntilChanged("Return")); // the summary's confirmation
        QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("default library downloaded into"), 90000);
        QTRY_VERIFY_WITH_TIMEOUT(filesBelow(wizardFolder + "/My data") == files, 60000);
        screenshot("wizard-real-done-" + theme + ".png");
        stop(applet.get());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestRealRun test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_real_run.moc"
