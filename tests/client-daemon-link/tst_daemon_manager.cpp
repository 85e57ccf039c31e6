// The daemon manager against the real daemon: start-up to ready, restart
// after a kill, the fatal path after early deaths, left-over daemons.
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "client/daemon-link/daemon-manager.h"
#include "client/daemon-link/rpc-client.h"
#include "client/utils/process-utils.h"
#include "link-test-env.h"

class TestDaemonManager : public QObject
{
    Q_OBJECT
private:
    LinkTestEnv *env = nullptr;
    QString daemon;
    QStringList fatalTexts;

    DaemonManager *newManager(const QString &program)
    {
        qputenv("ZELVORA_DAEMON_PATH", program.toUtf8());
        auto *manager = new DaemonManager;
        manager->setDirectories(env->configDir, env->dataDir, env->worktreeDir);
        manager->setFatalHandler([this](const QString &text) { fatalTexts << text; });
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
    void init() { fatalTexts.clear(); }

    void startsDaemonAndRestartsItAfterAKill()
    {
        std::unique_ptr<DaemonManager> manager(newManager(daemon));
        QSignalSpy started(manager.get(), &DaemonManager::daemonStarted);
        QSignalSpy restarted(manager.get(), &DaemonManager::daemonRestarted);
        QSignalSpy dead(manager.get(), &DaemonManager::daemonDead);

        QElapsedTimer clock;
        clock.start();
        manager->startDrovikDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 30000);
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
        QTRY_COMPARE_WITH_TIMEOUT(dead.count(), 1, 10000);
        QCOMPARE(manager->state(), int(DaemonManager::DAEMON_DEAD));
        QTRY_COMPARE_WITH_TIMEOUT(restarted.count(), 1, 30000);
        QCOMPARE(started.count(), 1);
        QCOMPARE(manager->restartCount(), 0);
        QVERIFY(fatalTexts.isEmpty());
    }

    void twoEarlyDeathsAreFatal()
    {
        // A program that ends at once: one restart, then the fatal text.
        std::unique_ptr<DaemonManager> manager(newManager(QStringLiteral("/bin/false")));
        QSignalSpy dead(manager.get(), &DaemonManager::daemonDead);
        manager->startDrovikDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(fatalTexts.size(), 1, 20000);
        QVERIFY2(fatalTexts.first().endsWith("exited unexpectedly"), qPrintable(fatalTexts.first()));
        QCOMPARE(manager->restartCount(), 2);
        QCOMPARE(dead.count(), 0); // ended while connecting, never while up
    }

    void connectedClientAllowsMoreRestarts()
    {
        std::unique_ptr<DaemonManager> manager(newManager(QStringLiteral("/bin/false")));
        manager->setAppletRpcConnectedProbe([] { return true; });
        manager->startDrovikDaemon();
        // The second end is fatal only for an unconnected applet.
        QTRY_COMPARE_WITH_TIMEOUT(manager->restartCount(), 2, 20000);
        QVERIFY(fatalTexts.isEmpty());
    }

    void missingProgramEndsInFatalPath()
    {
        std::unique_ptr<DaemonManager> manager(newManager(env->path("no-such-daemon")));
        manager->startDrovikDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(fatalTexts.size(), 1, 20000);
    }

    void leftOverDaemonIsKilledOnFirstStart()
    {
        QProcess leftOver;
        leftOver.start(daemon, {"-c", env->path("old-config"), "-d", env->path("old-data"), "-w",
                                env->path("old")});
        QVERIFY(leftOver.waitForStarted());
        std::unique_ptr<DaemonManager> manager(newManager(daemon));
        QSignalSpy started(manager.get(), &DaemonManager::daemonStarted);
        manager->startDrovikDaemon();
        QVERIFY(leftOver.waitForFinished(5000));
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 30000);
    }

    void quitStopsRestarts()
    {
        std::unique_ptr<DaemonManager> manager(newManager(daemon));
        QSignalSpy started(manager.get(), &DaemonManager::daemonStarted);
        QSignalSpy dead(manager.get(), &DaemonManager::daemonDead);
        manager->startDrovikDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 30000);
        QVERIFY(QMetaObject::invokeMethod(manager.get(), "systemShutDown"));
        QCOMPARE(manager->state(), int(DaemonManager::DROVIK_EXITING));
        manager->process()->kill();
        QTest::qWait(2500);
        QCOMPARE(dead.count(), 0);
        QCOMPARE(manager->state(), int(DaemonManager::DROVIK_EXITING));
    }

    void stateTexts()
    {
        QCOMPARE(DaemonManager::stateToStr(0), QString("init"));
        QCOMPARE(DaemonManager::stateToStr(5), QString("drovik_exiting"));
        QCOMPARE(DaemonManager::stateToStr(6), QString());
    }
};

QTEST_GUILESS_MAIN(TestDaemonManager)
#include "tst_daemon_manager.moc"
