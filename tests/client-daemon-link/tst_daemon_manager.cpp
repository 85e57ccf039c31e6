// The daemon manager against the real daemon: start-up to ready, restart
// after a kill, the fatal path after early deaths, left-over daemons used or
// killed, the daemon's own shutdown at the end; and against fake ones that
// never answer or never open their socket.
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>

#include "client/daemon-link/daemon-manager.h"
#include "client/daemon-link/rpc-client.h"
#include "client/utils/process-utils.h"
#include "link-test-env.h"
#include "platform/rpc-path.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"

namespace {

// Runs, but never opens a socket.
const char kSocketlessDaemon[] = "#!/bin/sh\nexec sleep 60\n";

// The longest the event loop went without running a 10 ms timer.
class LoopWatch
{
public:
    LoopWatch()
    {
        mClock.start();
        QObject::connect(&mTimer, &QTimer::timeout, [this] { mLongest = qMax(mLongest, mClock.restart()); });
        mTimer.start(10);
    }
    qint64 longest() const { return mLongest; }

private:
    QTimer mTimer;
    QElapsedTimer mClock;
    qint64 mLongest = 0;
};

// Loaded CI machines pause a process now and then; a probe that blocks
// the loop pauses it for the whole probe (seconds).
constexpr qint64 kLoopPauseLimitMsec = 500;

// How long a check waits for a process to start, connect or end. It
// returns as soon as that happens; a loaded 2-core machine has taken
// over 10 s to start the Python stand-in daemon.
constexpr int kProcessWaitMsec = 30000;

} // namespace

qint64 readNumber(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toLongLong() : 0;
}

class TestDaemonManager : public QObject
{
    Q_OBJECT
private:
    LinkTestEnv *env = nullptr;
    QString daemon;
    RecordingPrompts prompts;

    QString writeScript(const char *name, const char *text)
    {
        const QString path = env->path(QString::fromLatin1(name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
            return QString();
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // A daemon of this test's data folder (named with a trailing "/"), as
    // an earlier client would have left it, once it serves its socket.
    QProcess *startLeftOver()
    {
        QDir().mkpath(env->path("old-config/logs"));
        auto *process = new QProcess;
        process->start(daemon, {"-c", env->path("old-config"), "-d", env->dataDir + "/", "-w", env->worktreeDir});
        if (!QTest::qWaitFor([] { return DaemonManager::daemonSocketAccepts(); }, 10000))
            qWarning("the left-over daemon has not opened its socket");
        return process;
    }

    DaemonManager *newManager(const QString &program)
    {
        qputenv("ZELVORA_DAEMON_PATH", program.toUtf8());
        auto *manager = new DaemonManager(prompts);
        manager->setDirectories(env->configDir, env->dataDir, env->worktreeDir);
        return manager;
    }

private slots:
    void initTestCase()
    {
        env = new LinkTestEnv;
        daemon = env->daemonCopy();
        QVERIFY2(!daemon.isEmpty(), "no daemon binary (ZELVORA_DAEMON_BINARY)");
    }
    void cleanupTestCase() { delete env; }
    void init() { prompts.takeLines(); }

    void startsDaemonAndRestartsItAfterAKill()
    {
        std::unique_ptr<DaemonManager> manager(newManager(daemon));
        QSignalSpy started(manager.get(), &DaemonManager::daemonStarted);
        QSignalSpy restarted(manager.get(), &DaemonManager::daemonRestarted);
        QSignalSpy dead(manager.get(), &DaemonManager::daemonDead);

        QElapsedTimer clock;
        clock.start();
        manager->startDrovikDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kProcessWaitMsec);
        qInfo("start-up to daemon ready: %lld ms", clock.elapsed());
        QCOMPARE(manager->state(), int(DaemonManager::DAEMON_CONNECTED));
        QCOMPARE(manager->restartCount(), 0);
        const QStringList args = manager->process()->arguments();
        QCOMPARE(args, QStringList({"-c", env->configDir, "-d", env->dataDir, "-w", env->worktreeDir}));

        // The daemon answers the probe's own call.
        DrovikRpcClient client;
        QVERIFY(client.tryConnectDaemon());
        QString value;
        QCOMPARE(client.getConfig("use_proxy", &value), 0);

        manager->process()->kill();
        QTRY_COMPARE_WITH_TIMEOUT(dead.count(), 1, kProcessWaitMsec);
        QCOMPARE(manager->state(), int(DaemonManager::DAEMON_DEAD));
        QTRY_COMPARE_WITH_TIMEOUT(restarted.count(), 1, kProcessWaitMsec);
        QCOMPARE(started.count(), 1);
        QCOMPARE(manager->restartCount(), 0);
        QVERIFY(prompts.texts("fatal").isEmpty());
    }

    void twoEarlyDeathsAreFatal()
    {
        // A program that ends at once: one restart, then the fatal text.
        std::unique_ptr<DaemonManager> manager(newManager(QStringLiteral("/bin/false")));
        QSignalSpy dead(manager.get(), &DaemonManager::daemonDead);
        manager->startDrovikDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(prompts.texts("fatal").size(), 1, kProcessWaitMsec);
        const QString text = prompts.texts("fatal").first();
        QVERIFY2(text.endsWith("exited unexpectedly"), qPrintable(text));
        QCOMPARE(manager->restartCount(), 2);
        QCOMPARE(dead.count(), 0); // ended while connecting, never while up
    }

    void connectedClientAllowsMoreRestarts()
    {
        std::unique_ptr<DaemonManager> manager(newManager(QStringLiteral("/bin/false")));
        manager->setAppletRpcConnectedProbe([] { return true; });
        manager->startDrovikDaemon();
        // The second end is fatal only for an unconnected applet.
        QTRY_COMPARE_WITH_TIMEOUT(manager->restartCount(), 2, kProcessWaitMsec);
        QVERIFY(prompts.texts("fatal").isEmpty());
    }

    void missingProgramEndsInFatalPath()
    {
        std::unique_ptr<DaemonManager> manager(newManager(env->path("no-such-daemon")));
        manager->startDrovikDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(prompts.texts("fatal").size(), 1, kProcessWaitMsec);
    }

    // The readiness probe runs off the GUI thread: a daemon that accepts
    // and never answers leaves the loop running, and the manager's end does
    // not wait on it.
    void muteDaemonLeavesTheLoopResponsive()
    {
        const QString mute = qEnvironmentVariable("MUTE_DAEMON_SCRIPT");
        char *socket = zelvora_pipe_path(ZELVORA_PIPE_DAEMON);
        qputenv("MUTE_DAEMON_SOCKET", socket);
        g_free(socket);
        const QString count = env->path("mute-connections");
        qputenv("MUTE_DAEMON_COUNT", count.toUtf8());
        QFile::remove(count);

        std::unique_ptr<DaemonManager> manager(newManager(mute));
        QSignalSpy started(manager.get(), &DaemonManager::daemonStarted);
        LoopWatch watch;
        manager->startDrovikDaemon();
        // The probe has connected; its call then hangs.
        QTRY_VERIFY_WITH_TIMEOUT(readNumber(count) >= 2, kProcessWaitMsec);
        QTest::qWait(2500);
        QCOMPARE(started.count(), 0);
        QCOMPARE(manager->state(), int(DaemonManager::DAEMON_CONNECTING));
        QVERIFY2(watch.longest() < kLoopPauseLimitMsec, qPrintable(QString::number(watch.longest())));
        qInfo("longest pause of the loop beside a mute daemon: %lld ms", watch.longest());

        QElapsedTimer clock;
        clock.start();
        manager.reset();
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    }

    // Sixteen failed checks a second apart, whatever the daemon does.
    void daemonWithoutSocketEndsInTheFatalPathInTime()
    {
        std::unique_ptr<DaemonManager> manager(newManager(writeScript("socketless-daemon", kSocketlessDaemon)));
        LoopWatch watch;
        QElapsedTimer clock;
        clock.start();
        manager->startDrovikDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(prompts.texts("fatal").size(), 1, kProcessWaitMsec);
        const qint64 elapsed = clock.elapsed();
        const QString text = prompts.texts("fatal").first();
        QVERIFY2(text.endsWith("client failed to initialize"), qPrintable(text));
        QVERIFY2(elapsed > 14000 && elapsed < 22000, qPrintable(QString::number(elapsed)));
        QVERIFY2(watch.longest() < kLoopPauseLimitMsec, qPrintable(QString::number(watch.longest())));
        qInfo("fatal path after %lld ms, longest pause of the loop %lld ms", elapsed, watch.longest());
    }

    // A daemon of this data folder that an earlier client left running is
    // used, and stopped with the client as ours is: its own shutdown runs.
    // Another client's daemon, with its own folders and runtime folder, is
    // never touched.
    void aLeftOverDaemonThatAnswersIsUsed()
    {
        std::unique_ptr<QProcess> leftOver(startLeftOver());
        QTemporaryDir otherRuntime(QStringLiteral("/tmp/zvo-XXXXXX"));
        QDir().mkpath(env->path("other-config/logs"));
        QProcess other;
        QProcessEnvironment otherEnv = QProcessEnvironment::systemEnvironment();
        otherEnv.insert("ZELVORA_RUNTIME_DIR", otherRuntime.path());
        other.setProcessEnvironment(otherEnv);
        other.start(daemon, {"-c", env->path("other-config"), "-d", env->path("other-data"), "-w", env->path("other")});
        QTRY_VERIFY_WITH_TIMEOUT(QDir(otherRuntime.path()).entryList(QDir::System).size() == 1, kProcessWaitMsec);

        std::unique_ptr<DaemonManager> manager(newManager(daemon));
        QSignalSpy started(manager.get(), &DaemonManager::daemonStarted);
        manager->startDrovikDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kProcessWaitMsec);
        QVERIFY(!manager->process());
        QCOMPARE(manager->daemonPid(), leftOver->processId());
        QCOMPARE(leftOver->state(), QProcess::Running);

        manager.reset();
        QVERIFY(leftOver->waitForFinished(1000));
        QCOMPARE(leftOver->exitStatus(), QProcess::NormalExit);
        QCOMPARE(leftOver->exitCode(), 0);
        QCOMPARE(other.state(), QProcess::Running);
        other.kill();
        other.waitForFinished();
        QVERIFY(prompts.texts("fatal").isEmpty());
    }

    // The end of a daemon in use that is no child of ours is noticed: ours
    // takes over.
    void theEndOfAUsedDaemonIsNoticed()
    {
        std::unique_ptr<QProcess> leftOver(startLeftOver());
        std::unique_ptr<DaemonManager> manager(newManager(daemon));
        QSignalSpy started(manager.get(), &DaemonManager::daemonStarted);
        QSignalSpy dead(manager.get(), &DaemonManager::daemonDead);
        QSignalSpy restarted(manager.get(), &DaemonManager::daemonRestarted);
        manager->startDrovikDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kProcessWaitMsec);
        leftOver->kill();
        QTRY_COMPARE_WITH_TIMEOUT(dead.count(), 1, kProcessWaitMsec);
        QTRY_COMPARE_WITH_TIMEOUT(restarted.count(), 1, kProcessWaitMsec);
        QVERIFY(manager->process());
        QCOMPARE(manager->daemonPid(), manager->process()->processId());
        QVERIFY(prompts.texts("fatal").isEmpty());
    }

    // One that holds the socket but does not answer goes, within a few
    // checks, and ours starts.
    void aLeftOverDaemonThatDoesNotAnswerIsKilled()
    {
        std::unique_ptr<QProcess> leftOver(startLeftOver());
        ::kill(pid_t(leftOver->processId()), SIGSTOP);
        std::unique_ptr<DaemonManager> manager(newManager(daemon));
        QSignalSpy started(manager.get(), &DaemonManager::daemonStarted);
        QElapsedTimer clock;
        clock.start();
        manager->startDrovikDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(leftOver->state(), QProcess::NotRunning, kProcessWaitMsec);
        QCOMPARE(leftOver->exitStatus(), QProcess::CrashExit);
        qInfo("a mute left-over daemon went after %lld ms", clock.elapsed());
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kProcessWaitMsec);
        QVERIFY(manager->process());
        QVERIFY(prompts.texts("fatal").isEmpty());
    }

    // The client's end asks the daemon to stop and waits: the daemon's own
    // shutdown runs to its last line and it exits with 0.
    void endOfTheClientLetsTheDaemonShutDown()
    {
        std::unique_ptr<DaemonManager> manager(newManager(daemon));
        QSignalSpy started(manager.get(), &DaemonManager::daemonStarted);
        manager->startDrovikDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kProcessWaitMsec);
        QSignalSpy finished(manager->process(), &QProcess::finished);
        const QString log = env->configDir + "/logs/zelvora.log";
        const qint64 logged = QFileInfo(log).size();
        QTest::failOnWarning(QRegularExpression("killed|crashed|killing"));
        QTest::ignoreMessage(QtWarningMsg, "Drovik daemon process exited with code 0");
        manager.reset();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(1).value<QProcess::ExitStatus>(), QProcess::NormalExit);
        QCOMPARE(finished.first().at(0).toInt(), 0);
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly) && file.seek(logged));
        const QByteArray tail = file.readAll();
        QVERIFY2(tail.contains("zelvora daemon stopped."), tail.constData());
    }

    void quitStopsRestarts()
    {
        std::unique_ptr<DaemonManager> manager(newManager(daemon));
        QSignalSpy started(manager.get(), &DaemonManager::daemonStarted);
        QSignalSpy dead(manager.get(), &DaemonManager::daemonDead);
        manager->startDrovikDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kProcessWaitMsec);
        QVERIFY(QMetaObject::invokeMethod(manager.get(), "systemShutDown"));
        QCOMPARE(manager->state(), int(DaemonManager::DROVIK_EXITING));
        manager->process()->kill();
        QTest::qWait(2500);
        QCOMPARE(dead.count(), 0);
        QCOMPARE(manager->state(), int(DaemonManager::DROVIK_EXITING));
    }

    // Stopped while its folders move: the daemon ends by itself on
    // SIGTERM, nothing restarts it, and resuming starts it again.
    void suspendedDaemonStaysDownUntilResumed()
    {
        std::unique_ptr<DaemonManager> manager(newManager(daemon));
        QSignalSpy started(manager.get(), &DaemonManager::daemonStarted);
        QSignalSpy restarted(manager.get(), &DaemonManager::daemonRestarted);
        QSignalSpy dead(manager.get(), &DaemonManager::daemonDead);
        manager->startDrovikDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kProcessWaitMsec);
        QSignalSpy finished(manager->process(), &QProcess::finished);
        QVERIFY(manager->suspendDaemon());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(1).value<QProcess::ExitStatus>(), QProcess::NormalExit);
        QCOMPARE(finished.first().at(0).toInt(), 0);
        QVERIFY(!manager->process());
        QCOMPARE(manager->state(), int(DaemonManager::DAEMON_SUSPENDED));
        QTest::qWait(2500); // past the restart delay
        QVERIFY(!manager->process());
        QCOMPARE(dead.count(), 0);
        QVERIFY(!DaemonManager::daemonSocketAccepts());

        manager->resumeDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(restarted.count(), 1, kProcessWaitMsec);
        QVERIFY(prompts.texts("fatal").isEmpty());
    }

    void daemonDeafToSigtermIsKilled()
    {
        std::unique_ptr<DaemonManager> manager(newManager(
            writeScript("deaf-daemon", "#!/bin/sh\ntrap '' TERM\n: > \"$0.deaf\"\nexec sleep 60\n")));
        manager->startDrovikDaemon();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(env->path("deaf-daemon.deaf")), kProcessWaitMsec);
        // The child can write its mark before this loop has seen it start.
        QTRY_COMPARE_WITH_TIMEOUT(manager->state(), int(DaemonManager::DAEMON_CONNECTING), kProcessWaitMsec);
        QElapsedTimer clock;
        clock.start();
        QTest::ignoreMessage(QtWarningMsg, "[Daemon Mgr] the daemon did not stop in 300 ms, killing it");
        QTest::ignoreMessage(QtWarningMsg, "Drovik daemon process was killed (signal 9)");
        QVERIFY(manager->suspendDaemon(300));
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY(!manager->process());
    }

    // A daemon given a missing folder would start afresh in an empty one.
    void missingFolderIsNeverUsed()
    {
        std::unique_ptr<DaemonManager> manager(newManager(daemon));
        manager->setDirectories(env->configDir, env->path("gone/data"), env->worktreeDir);
        manager->startDrovikDaemon();
        QVERIFY(!manager->process());
        QCOMPARE(prompts.texts("fatal").size(), 1);
        QVERIFY2(prompts.texts("fatal").first().contains(env->path("gone/data")), qPrintable(prompts.lines().first()));
        QVERIFY(!QFileInfo::exists(env->path("gone")));
    }

    void stateTexts()
    {
        QCOMPARE(DaemonManager::stateToStr(0), QString("init"));
        QCOMPARE(DaemonManager::stateToStr(5), QString("drovik_exiting"));
        QCOMPARE(DaemonManager::stateToStr(6), QString("suspended"));
        QCOMPARE(DaemonManager::stateToStr(7), QString());
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestDaemonManager)
#include "tst_daemon_manager.moc"
