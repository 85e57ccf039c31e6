// The applet's command line, run as a process: modes that only talk to a
// running client (none is reachable yet), wrong options, and the order in
// which options are handled.
#include <QFileInfo>
#include <QTest>

#include "client/core/shell-command-log.h"
#include "client/utils/registry.h"
#include "core-test-env.h"
#include "tests/support/qt-test-main.h"

namespace {

// Modes without a running client end at once.
constexpr int kWaitMsec = 15000;

QByteArray shellLogTail(qint64 from)
{
    QFile file(shellCommandLogPath());
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return {};
    return file.readAll();
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void commandModes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("output");
        const QByteArray noClient = "failed to connect to applet rpc server\n";
        QTest::newRow("ping") << QStringList{"--ping"} << 0 << noClient;
        QTest::newRow("-P") << QStringList{"-P"} << 0 << noClient;
        QTest::newRow("stop") << QStringList{"--stop"} << 0 << noClient;
        QTest::newRow("-K") << QStringList{"-K"} << 0 << noClient;
        QTest::newRow("options before a mode") << QStringList{"-c", "/tmp/x", "--stdout", "-d", "/tmp/y", "-P"} << 0
                                               << noClient;
        QTest::newRow("a mode ends the scan") << QStringList{"--ping", "--bogus"} << 0 << noClient;
        QTest::newRow("-l is no option") << QStringList{"-l", "--ping"} << 1 << QByteArray();
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 1 << QByteArray();
        QTest::newRow("missing argument") << QStringList{"--config-dir"} << 1 << QByteArray();
        QTest::newRow("shell sync") << QStringList{"--shell-sync-now", "repo"} << 1 << QByteArray();
        QTest::newRow("shell lock") << QStringList{"--shell-lock-file", "payload"} << 1 << QByteArray();
        QTest::newRow("shell unlock") << QStringList{"--shell-unlock-file", "payload"} << 1 << QByteArray();
    }
    void commandModes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QByteArray, output);
        CoreTestEnv env;
        const AppletRun run = runApplet(env, args, kWaitMsec);
        QCOMPARE(run.status, status);
        // The language line comes first; the mode's line is the rest.
        if (!output.isEmpty())
            QVERIFY2(run.out.endsWith(output), run.out.constData());
        QVERIFY(!run.out.contains("response:"));
    }

    void shellCommandsLeaveATrace_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("sync") << QStringList{"--shell-sync-now", "r"}
                              << QByteArray(" [applet-cli] sync_now failed to connect to applet rpc server\n");
        QTest::newRow("lock") << QStringList{"--shell-lock-file", "p"}
                              << QByteArray(" [applet-cli] lock failed to connect to applet rpc server\n");
        QTest::newRow("unlock") << QStringList{"--shell-unlock-file", "p"}
                                << QByteArray(" [applet-cli] unlock failed to connect to applet rpc server\n");
    }
    void shellCommandsLeaveATrace()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, line);
        CoreTestEnv env;
        const qint64 before = QFileInfo(shellCommandLogPath()).size();
        QCOMPARE(runApplet(env, args, kWaitMsec).status, 1);
        QVERIFY2(shellLogTail(before).contains(line), shellLogTail(before).constData());
    }

    void removeUserDataKeepsAPreconfiguredConfiguration()
    {
        CoreTestEnv env;
        const QString configDir = env.home() + "/zelvora_config";
        QVERIFY(QDir().mkpath(configDir));
        QVERIFY(RegElement(HKEY_CURRENT_USER, "SOFTWARE\\zelvora", "PreconfigureKeepConfigWhenUninstall", 1u).add()
                == 0);
        const AppletRun run = runApplet(env, {"--remove-user-data"}, kWaitMsec);
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.endsWith("failed to connect to applet rpc server\n"));
        QVERIFY(QFileInfo(configDir).isDir());
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
