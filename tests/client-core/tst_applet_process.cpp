// The real zelvora-applet against the real daemon: first run, daemon
// start-up and readiness, the pushed client id, a daemon restart after a
// kill, a second instance that activates the first, the daemon's own clean
// shutdown when the applet ends on SIGTERM, and the daemon a crashed applet
// left, which the next one uses; and against a daemon that never answers or
// cannot be started.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <csignal>
#include <memory>

#include "client/daemon-link/rpc-client.h"
#include "core-test-env.h"
#include "platform/rpc-path.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/read-file.h"

namespace {

const char kSecret[] = "s3cr3t-preconfigured-token";
// How long a check waits for a process to start, connect or end. It
// returns as soon as that happens; a loaded 2-core machine has taken
// over 10 s to start the Python stand-in daemon.
constexpr int kProcessWaitMsec = 30000;

constexpr QFile::Permissions kOthersOrGroup = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
    | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// An applet whose daemon takes connections and never answers; the socket is
// the one this environment's applet looks at.
QProcess *appletBesideMuteDaemon(const CoreTestEnv &env)
{
    char *socket = zelvora_pipe_path(ZELVORA_PIPE_DAEMON);
    qputenv("MUTE_DAEMON_SOCKET", socket);
    g_free(socket);
    qputenv("MUTE_DAEMON_COUNT", env.path("mute-connections").toUtf8());
    return env.applet({}, qEnvironmentVariable("MUTE_DAEMON_SCRIPT"));
}

QString daemonConfig(const QString &key)
{
    DrovikRpcClient client;
    QString value;
    if (!client.tryConnectDaemon() || client.getConfig(key, &value) < 0)
        return QStringLiteral("<no answer>");
    return value;
}

// The daemon's log ends with the line of its own clean shutdown.
bool daemonStoppedCleanly(const QString &logsDir)
{
    return readFile(logsDir + "/zelvora.log").trimmed().endsWith("zelvora daemon stopped.");
}

// One listing per check: the set of daemons can change between two reads.
bool replacedBySingleDaemon(const QString &daemon, pid_t old)
{
    const QList<pid_t> pids = daemonPids(daemon);
    return pids.size() == 1 && pids.first() != old;
}

} // namespace

class TestAppletProcess : public QObject
{
    Q_OBJECT
private slots:
    void runsDaemonFromFirstStartToQuit()
    {
        CoreTestEnv env;
        const QString daemon = env.daemonCopy();
        QVERIFY(!daemon.isEmpty());
        // A preconfigured account, whose token must never reach the console
        // or the log, though the lines around its use do.
        QFile ini(env.home() + "/zelvora.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[preconfigure]\nPreconfigureUsername=ann@example.org\n"
                             "PreconfigureServerAddr=https://files.example.org\nPreconfigureUserToken=")
                  + kSecret + "\nPreconfigureBlockSize=abc\n");
        ini.close();

        const QString configDir = env.xdgConfigDir();
        const QString dataDir = env.xdgDataDir();
        const QString log = env.xdgLogsDir() + "/applet.log";

        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QProcess> applet(env.applet({}));
        QVERIFY(applet->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("daemon ready"), kProcessWaitMsec);
        qInfo("start-up to daemon ready: %lld ms", clock.elapsed());

        // First run: directories and zelvora.ini naming the data directory.
        QCOMPARE(readFile(configDir + "/zelvora.ini"), dataDir.toUtf8());
        QVERIFY(QFileInfo(env.home() + "/zelvora").isDir());
        const QByteArray id = readFile(dataDir + "/id");
        QVERIFY2(QRegularExpression("^[0-9a-f]{40}$").match(QString::fromLatin1(id)).hasMatch(), id.constData());
        for (const QString &file : {dataDir + "/system-proxy.txt", log, configDir + "/zelvora.ini", configDir})
            QCOMPARE(QFileInfo(file).permissions() & kOthersOrGroup, QFile::Permissions());

        // The daemon holds the client's identity once the applet is up.
        QTRY_COMPARE_WITH_TIMEOUT(daemonConfig("client_id"), QString::fromLatin1(id), kProcessWaitMsec);
        QVERIFY(!daemonConfig("client_name").isEmpty());
        QCOMPARE(daemonPids(daemon).size(), 1);
        // Updates come from the distribution: no update check was armed.
        QVERIFY(!readFile(dataDir + "/autoupdate-cache.db").contains("UpdateTime"));

        // A second client does not run beside this one: it activates it.
        std::unique_ptr<QProcess> second(env.applet({}));
        QVERIFY(second->waitForFinished(15000));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(second->readAllStandardOutput().contains("Activated running instance of drovik client"));

        // A killed daemon comes back.
        const pid_t first = daemonPids(daemon).value(0);
        ::kill(first, SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(replacedBySingleDaemon(daemon, first), kProcessWaitMsec);
        QTRY_COMPARE_WITH_TIMEOUT(daemonConfig("client_id"), QString::fromLatin1(id), kProcessWaitMsec);

        // SIGTERM ends the client normally, and the daemon with it: the
        // daemon's own shutdown runs to its end before the client is gone.
        applet->terminate();
        QVERIFY(applet->waitForFinished(15000));
        QCOMPARE(applet->exitStatus(), QProcess::NormalExit);
        QCOMPARE(applet->exitCode(), 0);
        QVERIFY(daemonPids(daemon).isEmpty());
        QVERIFY(daemonStoppedCleanly(env.xdgLogsDir()));
        QVERIFY(readFile(log).contains("Drovik daemon process exited with code 0"));
        QVERIFY(!readFile(log).contains("killing it"));

        const QByteArray console = applet->readAllStandardOutput() + applet->readAllStandardError();
        QVERIFY(readFile(log).contains("preconfigured account ann@example.org"));
        // The test's own session bus has no keyring: the token stayed in the
        // applet's files instead of reaching the developer's keyring.
        QVERIFY(readFile(log).contains("no keyring (Secret Service) answered"));
        QVERIFY(!console.contains(kSecret));
        QVERIFY(!readFile(log).contains(kSecret));
    }

    // An applet that ends without stopping its daemon (a crash) leaves it
    // running; the next one uses that daemon instead of killing it.
    void theNextAppletUsesTheDaemonACrashedOneLeft()
    {
        CoreTestEnv env;
        const QString daemon = env.daemonCopy();
        const QString log = env.xdgLogsDir() + "/applet.log";
        std::unique_ptr<QProcess> crashed(env.applet({}));
        QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("daemon ready"), kProcessWaitMsec);
        const QList<pid_t> left = daemonPids(daemon);
        QCOMPARE(left.size(), 1);
        crashed->kill();
        QVERIFY(crashed->waitForFinished(5000));

        std::unique_ptr<QProcess> next(env.applet({}));
        QTRY_COMPARE_WITH_TIMEOUT(readFile(log).count("daemon ready"), 2, kProcessWaitMsec);
        QCOMPARE(daemonPids(daemon), left);
        QVERIFY(readFile(log).contains(QByteArray("the daemon ") + QByteArray::number(left.first())
                                       + " of this data folder is running already"));

        next->terminate();
        QVERIFY(next->waitForFinished(15000));
        QCOMPARE(next->exitCode(), 0);
        QVERIFY(daemonPids(daemon).isEmpty());
        QVERIFY(daemonStoppedCleanly(env.xdgLogsDir()));
    }

    // Run from the build tree, the applet finds the daemon beside it.
    void findsTheDaemonBesideIt()
    {
        CoreTestEnv env;
        std::unique_ptr<QProcess> applet(env.applet({}, QString()));
        QVERIFY(applet->waitForStarted());
        const QString log = env.xdgLogsDir() + "/applet.log";
        QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("daemon ready"), kProcessWaitMsec);
        applet->terminate();
        QVERIFY(applet->waitForFinished(10000));
        QCOMPARE(applet->exitCode(), 0);
    }

    // A daemon that takes the connection and never answers: the applet
    // still acts on SIGTERM at once, and, left alone, ends in the fatal
    // path after its sixteen checks. Two clients, each in its own home.
    void muteDaemonNeitherFreezesNorHangsTheApplet()
    {
        CoreTestEnv first;
        std::unique_ptr<QProcess> stopped(appletBesideMuteDaemon(first));
        const QString probed = first.path("mute-connections");
        CoreTestEnv second;
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QProcess> leftAlone(appletBesideMuteDaemon(second));
        QVERIFY(stopped->waitForStarted() && leftAlone->waitForStarted());

        // Once the probe has connected (its call then hangs).
        QTRY_VERIFY_WITH_TIMEOUT(readFile(probed).toInt() >= 2, kProcessWaitMsec);
        QTest::qWait(1500);
        QElapsedTimer stopping;
        stopping.start();
        stopped->terminate();
        QVERIFY(stopped->waitForFinished(5000));
        const qint64 stopMsec = stopping.elapsed();
        QVERIFY2(stopMsec < 2000, qPrintable(QString::number(stopMsec)));
        QCOMPARE(stopped->exitStatus(), QProcess::NormalExit);
        QCOMPARE(stopped->exitCode(), 0);

        QVERIFY(leftAlone->waitForFinished(40000));
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(leftAlone->exitCode(), 1);
        QVERIFY(leftAlone->readAllStandardError().contains("Zelvora client failed to initialize"));
        QVERIFY2(elapsed > 14000 && elapsed < 25000, qPrintable(QString::number(elapsed)));
        qInfo("SIGTERM beside a mute daemon: %lld ms; fatal path after %lld ms", stopMsec, elapsed);
    }

    void endsWithStatusOneWhenTheDaemonCannotRun()
    {
        CoreTestEnv env;
        std::unique_ptr<QProcess> applet(new QProcess);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ZELVORA_DAEMON_PATH", env.path("no-such-daemon"));
        applet->setProcessEnvironment(environment);
        applet->start(qEnvironmentVariable("ZELVORA_APPLET_BINARY"), QStringList());
        QVERIFY(applet->waitForFinished(20000));
        QCOMPARE(applet->exitCode(), 1);
        // The console says why, and where the daemon was looked for.
        const QByteArray console = applet->readAllStandardError();
        QVERIFY(console.contains("Zelvora exited unexpectedly"));
        QVERIFY2(console.contains("Cannot start the sync daemon " + QFile::encodeName(env.path("no-such-daemon"))),
                 console.constData());
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestAppletProcess)
#include "tst_applet_process.moc"
