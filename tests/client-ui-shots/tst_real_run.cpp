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
#include <QRegularExpression>
#include <functional>
#include <memory>
#include <sqlite3.h>

#include "client/utils/config-dir.h"
#include "tests/support/build-paths.h"
#include "tests/support/real-run.h"

namespace {

// Clicks the tab bar's "Accounts" tab (the fourth of five, above the footer).
bool clickAccountsTab()
{
    QByteArray shell;
    if (!xdotool({"search", "--onlyvisible", "--name", "[Zz]elvora", "getwindowgeometry", "--shell"}, &shell))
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
    QString shots = QString::fromUtf8(zelvora_test_shots_dir());

    void screenshot(const QString &name) { QVERIFY(saveScreen(shots, name)); }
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
    // Repeats `act` until the screen differs from `before`, three times at
    // the most (an input that lands while a page is still being laid out
    // is lost).
    static bool repeatUntilChanged(const QImage &before, const std::function<bool()> &act)
    {
        for (int attempt = 0; attempt < 3; attempt++) {
            if (!act())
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
    // Presses the key until the screen changes.
    static bool pressUntilChanged(const QString &key)
    {
        return repeatUntilChanged(settledScreen(), [&] { return xdotool({"key", key}); });
    }
    // Clicks the Accounts tab until the screen shows the change; a click
    // that lands while the window is still settling after the login page
    // left is lost.
    static bool showAccountsTab()
    {
        return repeatUntilChanged(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), clickAccountsTab);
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
        RealRun run;
        QVERIFY(run.server.url.isValid());
        const QString log = run.log();
        const QString db = run.env.xdgDataDir() + "/accounts.db";

        std::unique_ptr<QProcess> applet;
        QVERIFY(run.startApplet(applet));
        QVERIFY(typeLogin());
        QVERIFY(QTest::qWaitFor([&] { return storedAccounts(db) == QStringList{kUser}; }, kAppletStepMsec));
        QCOMPARE(run.server.requestsTo("/api2/auth-token/").size(), 1);
        // The first login opens the set-up wizard's start page: skipped.
        QVERIFY(run.logShows("set-up wizard shown after the first login"));
        QVERIFY(pressUntilChanged("Escape"));
        QVERIFY(showAccountsTab());
        screenshot("real-run-logged-in-light.png");
        stop(applet.get());
        qInfo("%s", qPrintable(QString::fromUtf8(readFile(log)).section('\n', -3)));

        // Second start: the account is there, the theme dark.
        QSettings().setValue("Theme/Theme", "dark");
        QFile::remove(log);
        QVERIFY(run.startApplet(applet));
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
        RealRun run(theme == "dark" ? "dark" : "default");
        QVERIFY(run.server.url.isValid());
        const QString wizardFolder = run.env.home() + "/Libraries";
        setWizardDownloadDirOverride(wizardFolder);
        const QMap<QString, QByteArray> files{{"welcome.txt", "hello"}, {"notes/todo.txt", QByteArray(70000, 't')}};
        QVERIFY(!run.seededLibrary("My data", files).isEmpty());
        const QString log = run.log();

        std::unique_ptr<QProcess> applet;
        QVERIFY(run.startApplet(applet));
        QVERIFY(typeLogin());
        QVERIFY(run.logShows("set-up wizard shown after the first login"));
        settledScreen();
        screenshot("wizard-real-start-" + theme + ".png");
        QVERIFY(pressUntilChanged("Return")); // "Select": the simple set-up
        QVERIFY(run.logShows("default library proposed for"));
        settledScreen();
        screenshot("wizard-real-summary-" + theme + ".png");
        QVERIFY(pressUntilChanged("Return")); // the summary's confirmation
        QVERIFY(run.logShows("default library downloaded into"));
        QVERIFY(QTest::qWaitFor([&] { return filesBelow(wizardFolder + "/My data") == files; }, kAppletStepMsec));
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
