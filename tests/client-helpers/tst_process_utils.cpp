/*
 * Checks the process helpers against real children: sleep(1) is copied once under a unique name,
 * and tests start that copy, then look it up, count it or kill it by name. A sleeper left over
 * from one test would spoil the counts of the next, so tests end their own and wait for them. The
 * remaining slots cover the pipe name, network paths, screen geometry without a screen and the
 * scaling switches read from the environment.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

#include "client/utils/process-utils.h"
#include "helper-env.h"
#include "tests/support/qt-test-main.h"

// A copy of sleep(1) under a name no other process has.
static const QString kSleeper = QStringLiteral("ZlvHelperSleeper");

class TestProcessUtils : public QObject
{
    Q_OBJECT

private:
    // A failed start only warns here; the caller's own checks then fail. The test object is the
    // parent and frees the process.
    QProcess *startSleeper()
    {
        auto *process = new QProcess(this);
        // Thirty seconds outlast a test, yet let a forgotten sleeper end by itself.
        process->start(mDir.filePath(kSleeper), {QStringLiteral("30")});
        if (!process->waitForStarted())
            qWarning("sleeper did not start: %s", qPrintable(process->errorString()));
        return process;
    }

    QTemporaryDir mDir;

private slots:
    void initTestCase()
    {
        // A copy rather than a link, so the executable file itself bears the name.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), mDir.filePath(kSleeper)));
        QVERIFY(QFile::setPermissions(mDir.filePath(kSleeper),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void findMatchesWholeNameIgnoringCaseAndExe_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("exact") << QByteArray("ZlvHelperSleeper") << true;
        QTest::newRow("other case") << QByteArray("zlvhelpersleeper") << true;
        QTest::newRow("with .exe") << QByteArray("ZLVHELPERSLEEPER.EXE") << true;
        // This is also the name cut to 15 characters, which is what Linux keeps in a process's
        // comm field. The full name has 16, so a match on that field alone would wrongly succeed
        // here.
        QTest::newRow("prefix only") << QByteArray("ZlvHelperSleepe") << false;
        QTest::newRow("suffix only") << QByteArray("lvHelperSleeper") << false;
        QTest::newRow("longer") << QByteArray("ZlvHelperSleeper2") << false;
        // An empty name must match nothing rather than everything.
        QTest::newRow("empty") << QByteArray("") << false;
    }

    void findMatchesWholeNameIgnoringCaseAndExe()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, found);
        QProcess *sleeper = startSleeper();
        // A result of 0 or more is a descriptor the caller owns and has to close.
        const int handle = findProcessByName(name.constData());
        QCOMPARE(handle >= 0, found);
        QCOMPARE(isProcessRunning(name.constData()), found ? 1 : 0);
        if (handle >= 0)
            close(handle);
        sleeper->kill();
        // Waiting collects the killed child, so the next row does not meet it again.
        sleeper->waitForFinished();
    }

    void killOneThenNoneLeft()
    {
        QProcess *sleeper = startSleeper();
        QCOMPARE(killProcessByName("zlvhelpersleeper.exe"), 0);
        QVERIFY(sleeper->waitForFinished(5000));
        // A process ended by a signal is reported as CrashExit, which tells the kill from a sleep
        // that ran out.
        QCOMPARE(sleeper->exitStatus(), QProcess::CrashExit);
        QCOMPARE(killProcessByName("zlvhelpersleeper.exe"), -1);
    }

    void killAllEndsEveryMatch()
    {
        QList<QProcess *> sleepers{startSleeper(), startSleeper(), startSleeper()};
        QList<pid_t> pids;
        QCOMPARE(countProcessesByName("ZlvHelperSleeper", &pids), 3);
        QCOMPARE(pids.size(), 3);
        killAllProcessesByName("ZlvHelperSleeper.exe");
        // Counted before any waitForFinished(), so the kill call itself must leave no match
        // behind.
        QCOMPARE(countProcessesByName("ZlvHelperSleeper"), 0);
        for (QProcess *sleeper : sleepers)
            QVERIFY(sleeper->waitForFinished(5000));
    }

    void currentProcessCountedButNeverListed()
    {
        const QByteArray self = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
        QList<pid_t> pids;
        const int count = countProcessesByName(self.constData(), &pids);
        // At least one, since a second run of the same test program may be alive.
        QVERIFY(count >= 1);
        // The caller is part of the count but not of the list, so the count is larger by one.
        QCOMPARE(count, pids.size() + 1);
        QVERIFY(!pids.contains(getpid()));
    }

    void pipeNameIsPrefixAndBase64User()
    {
        // Points to storage of the C library: it is not freed, and a later call may overwrite it.
        const passwd *user = getpwuid(getuid());
        QVERIFY(user);
        // For a user named "user" the expected name ends in "dXNlcg==".
        const QString expected =
            QStringLiteral("drovik_client_") + QString::fromLatin1(QByteArray(user->pw_name).toBase64());
        QCOMPARE(getLocalPipeName("drovik_client_"), expected);
    }

    void networkPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("network");
        QTest::newRow("forward-slash UNC") << QStringLiteral("//server/share/folder") << true;
        QTest::newRow("local folder") << QDir::tempPath() << false;
        // A path that does not exist still gets an answer, here that of the local folder above it.
        QTest::newRow("missing below local") << QDir::tempPath() + "/no/such/folder" << false;
        QTest::newRow("relative") << QStringLiteral("some/folder") << false;
    }

    void networkPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, network);
        QCOMPARE(isNetworkPath(path), network);
    }

    void noScreenGivesNullRect()
    {
        // With no screen even index 0 is out of range and is answered like -1.
        QVERIFY(screenGeometry(0).isNull());
        QVERIFY(screenGeometry(-1).isNull());
    }

    void dpiScalingFollowsEnvironment()
    {
        EnvScope env;
        // A null array unsets the variable, whereas "" two lines below sets it to an empty value.
        // Both have to count as no scaling.
        env.set("QT_SCREEN_SCALE_FACTORS", QByteArray());
        env.set("QT_AUTO_SCREEN_SCALE_FACTOR", QByteArray());
        env.set("QT_SCALE_FACTOR", "");
        QVERIFY(!configureDpiScaling());
        // Saves the variable a second time; the scope restores in reverse order, so the original
        // value is put back last.
        env.set("QT_SCALE_FACTOR", "1.5");
        QVERIFY(configureDpiScaling());
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestProcessUtils)
#include "tst_process_utils.moc"
