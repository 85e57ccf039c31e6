// Two real applets (offscreen, with the real daemon): the command-line modes
// and a second start reach the running one over its RPC service, a link is
// handed over, the extension socket answers, and --stop (or the uninstaller)
// ends the first applet and its daemon.
#include <QFileInfo>
#include <QTest>
#include <memory>

#include "../client-core/core-test-env.h"
#include "channel-test-env.h"
#include "client/utils/registry.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/read-file.h"

class TestChannelProcess : public QObject
{
    Q_OBJECT
private slots:
    void secondProcessesTalkToTheRunningApplet()
    {
        CoreTestEnv env;
        const QString daemon = env.daemonCopy();
        QVERIFY(!daemon.isEmpty());
        const QString log = env.xdgLogsDir() + "/applet.log";
        std::unique_ptr<QProcess> applet(env.applet({}));
        QVERIFY(applet->waitForStarted());

        // The service is up once the daemon is: ping until it answers.
        QTRY_VERIFY_WITH_TIMEOUT(runApplet(env, {"--ping"}).out.endsWith("response: pong\n"), 30000);

        // The extension socket answers from the real daemon: no libraries yet.
        // The applet opens it last in its start-up, after its RPC service and
        // the main window: on a busy machine well after the ping answers.
        char *socket = zelvora_pipe_path(ZELVORA_PIPE_SHELL_EXT);
        ExtClient ext;
        QTRY_VERIFY_WITH_TIMEOUT(ext.connectTo(QString::fromUtf8(socket)), 30000);
        g_free(socket);
        QCOMPARE(ext.ask("list-repos\t0"), QByteArray(4, '\0'));

        // A second plain start activates the first.
        AppletRun second = runApplet(env, {});
        QCOMPARE(second.status, 0);
        QVERIFY2(second.out.contains("Activated running instance of drovik client\n"), second.out.constData());
        QTRY_VERIFY(readFile(log).contains("[rpc server] Got an activate command"));

        // A link is handed over as it stands, without a separate activation.
        const QByteArray link = "drovik://openfile?repo_id=0b8a1f2e-1111-4000-8000-000000000001&path=%2Fmy%20notes%2Fa%26b.txt";
        AppletRun linked = runApplet(env, {QString::fromLatin1(link)});
        QCOMPARE(linked.status, 0);
        QVERIFY(!linked.out.contains("Activated"));
        QTRY_VERIFY(readFile(log).contains("[rpc server] opening drovik url " + link));
        const QByteArray optionLink = "drovik://openfile?repo_id=0b8a1f2e-1111-4000-8000-000000000001&path=%2Fb.txt";
        QCOMPARE(runApplet(env, {"-f", QString::fromLatin1(optionLink)}).status, 0);
        QTRY_VERIFY(readFile(log).contains("[rpc server] opening drovik url " + optionLink));

        // The shell's commands: accepted with a library id only, and traced.
        const QString id = "0b8a1f2e-1111-4000-8000-000000000001";
        QCOMPARE(runApplet(env, {"--shell-sync-now", id}).status, 0);
        QCOMPARE(runApplet(env, {"--shell-sync-now", ""}).status, 1);
        QCOMPARE(runApplet(env, {"--shell-lock-file", "{\"repo_id\": \"" + id + "\"}"}).status, 0);
        QCOMPARE(runApplet(env, {"--shell-unlock-file", "{\"repo_id\": \"short\"}"}).status, 1);
        const QByteArray trace = readFile(env.xdgLogsDir() + "/zelvora-shell-ext.log");
        QVERIFY2(trace.contains(" [applet-cli] sync_now repo_id=" + id.toUtf8() + " result=ok\n"), trace.constData());
        QVERIFY(trace.contains(" [applet-cli] unlock payload={\"repo_id\": \"short\"} result=failed\n"));

        // --stop ends the first applet normally, and its daemon with it.
        const QList<pid_t> daemons = daemonPids(daemon);
        QCOMPARE(daemons.size(), 1);
        QVERIFY(runApplet(env, {"--stop"}).out.endsWith("exit command: success\n"));
        QVERIFY(applet->waitForFinished(15000));
        QCOMPARE(applet->exitStatus(), QProcess::NormalExit);
        QCOMPARE(applet->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(daemonPids(daemon).isEmpty(), 10000);
        QVERIFY(ext.closedByServer());
        QVERIFY(runApplet(env, {"--ping"}).out.endsWith("failed to connect to applet rpc server\n"));
    }

    void theUninstallerStopsTheRunningApplet()
    {
        CoreTestEnv env;
        QVERIFY(!env.daemonCopy().isEmpty());
        // Settings stay: only the running client is stopped.
        QVERIFY(RegElement(HKEY_CURRENT_USER, "SOFTWARE\\zelvora", "PreconfigureKeepConfigWhenUninstall", 1u).add()
                == 0);
        std::unique_ptr<QProcess> applet(env.applet({}));
        QVERIFY(applet->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(runApplet(env, {"--ping"}).out.endsWith("response: pong\n"), 30000);
        const AppletRun removal = runApplet(env, {"--remove-user-data"});
        QCOMPARE(removal.status, 0);
        QVERIFY2(removal.out.endsWith("exit command: success\n"), removal.out.constData());
        QVERIFY(applet->waitForFinished(15000));
        QCOMPARE(applet->exitCode(), 0);
        QVERIFY(QFileInfo(env.xdgConfigDir()).isDir());
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestChannelProcess)
#include "tst_channel_process.moc"
