// The applet's command line, run as a process: what a user sees for help,
// version and wrong lines, with a display and without one; modes that only
// talk to a running client (none is reachable yet).
#include <QFileInfo>
#include <QTest>

#include "client/core/command-line.h"
#include "client/core/shell-command-log.h"
#include "client/utils/registry.h"
#include "core-test-env.h"
#include "tests/support/qt-test-main.h"
#include "zelvora-version.h"

namespace {

// Modes without a running client end at once.
constexpr int kWaitMsec = 15000;

// Within its scope the applets started have no display: the variables that
// would give them one are unset (and set again afterwards).
class NoDisplay
{
public:
    // With active false nothing is saved, so the destructor has nothing to put back and the
    // environment stays as it is.
    explicit NoDisplay(bool active)
    {
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
            // Only variables that are set get saved, so one that was absent before does not come
            // back as an empty one.
            if (active && qEnvironmentVariableIsSet(name)) {
                mSaved.append({name, qgetenv(name)});
                qunsetenv(name);
            }
        }
    }
    // Runs on an early exit too: a failed QCOMPARE returns from the test function, and the next
    // row still finds its display variables.
    ~NoDisplay()
    {
        for (const auto &[name, value] : mSaved)
            qputenv(name, value);
    }

private:
    // The names point to string literals, which live as long as the program, so keeping the bare
    // pointers is enough; the values are copies.
    QList<std::pair<const char *, QByteArray>> mSaved;
};

// What was appended to the shell command log after byte offset from. A log that cannot be opened
// gives an empty tail, so a caller looking for a line in it fails with an ordinary test message.
QByteArray shellLogTail(qint64 from)
{
    QFile file(shellCommandLogPath());
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return {};
    return file.readAll();
}

} // namespace

// linkArgument() calls the parser inside this process; the other tests start the applet through
// runApplet() and judge its exit status and output. The columns of each _data function must match
// the QFETCH names and types of the test that shares its name.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    // The installed desktop entry starts the client with the link as its
    // one argument; -f names it too; other arguments are no link.
    void linkArgument_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("link");
        // The escapes %2F and %20 are there on purpose: the link must come out of the parser byte
        // for byte, not decoded.
        const QByteArray link = "drovik://openfile?repo_id=r1&path=%2Fa%20b.txt";
        QTest::newRow("desktop entry's argument") << QStringList{link} << link;
        QTest::newRow("-f") << QStringList{"-f", link} << link;
        // The bare link comes last on this line, and the value of -f is still the one kept.
        QTest::newRow("-f wins") << QStringList{"-f", "drovik://openfile?repo_id=r2", link}
                                 << QByteArray("drovik://openfile?repo_id=r2");
        QTest::newRow("no link") << QStringList{"notes.txt"} << QByteArray();
        // Beside a mode a bare link is not taken up: openFileUrl stays empty.
        QTest::newRow("with a mode") << QStringList{"--ping", link} << QByteArray();
    }
    void linkArgument()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, link);
        // words owns the bytes and argv only points into them, so words must stay unchanged until
        // the parser is done. Its first entry is the program name, as in main(): the row "-f" has
        // two arguments and passes a count of 3.
        QList<QByteArray> words{"zelvora-applet"};
        for (const QString &arg : args)
            words << arg.toUtf8();
        QList<char *> argv;
        for (QByteArray &word : words)
            argv << word.data();
        const CommandLine line = parseCommandLine(int(argv.size()), argv.data());
        QCOMPARE(line.openFileUrl, link);
    }

    void commandModes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("output");
        // This message is expected on standard output, and for -P and -K with status 0: finding no
        // client is no failure for these two modes.
        const QByteArray noClient = "failed to connect to applet rpc server\n";
        QTest::newRow("-P") << QStringList{"-P"} << 0 << noClient;
        QTest::newRow("-K") << QStringList{"-K"} << 0 << noClient;
        // Covers values given as separate words before the mode; the next row has an option with
        // its value joined by = after it.
        QTest::newRow("options before a mode") << QStringList{"-c", "/tmp/x", "--stdout", "-d", "/tmp/y", "-P"} << 0
                                               << noClient;
        QTest::newRow("options after a mode") << QStringList{"--ping", "-D", "--config-dir=/tmp/x"} << 0 << noClient;
        // The shell modes report the missing client by status 1. Their empty output column means
        // "not compared" here, unlike in answers(), where an empty column demands empty output.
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
        if (!output.isEmpty())
            QCOMPARE(run.out, output);
        // Checked for the shell rows too, whose output is not compared otherwise.
        QVERIFY(!run.out.contains("response:"));
    }

    // Each line with a display and without one: the exit status, what goes
    // to standard output (exactly, or how it starts) and what to standard
    // error ("" for nothing at all).
    void answers_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        const QByteArray usage = "Usage: ";
        // The literals are joined at compile time, so ZELVORA_VERSION has to be a string literal
        // itself.
        const QByteArray version = "zelvora-applet " ZELVORA_VERSION "\n";
        const QByteArray noClient = "failed to connect to applet rpc server\n";
        // Each row in this loop is added twice, the second time with ", no display" after its
        // name: 14 command lines make 28 rows.
        for (const bool display : {true, false}) {
            const auto row = [display](const char *name) {
                // Returns a pointer because a plain auto return type would drop the reference and
                // try to copy the QTestData; the callers dereference it to stream their columns.
                return &QTest::newRow(qPrintable(QString::fromLatin1(name) + (display ? "" : ", no display")));
            };
            *row("--help") << QStringList{"--help"} << display << 0 << usage << QByteArray();
            *row("-h") << QStringList{"-h", "-c", "/tmp/x"} << display << 0 << usage << QByteArray();
            *row("help wins over a mode") << QStringList{"--stop", "--help"} << display << 0 << usage << QByteArray();
            *row("--version") << QStringList{"--version"} << display << 0 << version << QByteArray();
            *row("-v") << QStringList{"-v"} << display << 0 << version << QByteArray();
            *row("unknown option") << QStringList{"--bogus"} << display << 2 << QByteArray() << QByteArray("'--bogus'");
            *row("unknown short option") << QStringList{"-l", "--ping"} << display << 2 << QByteArray()
                                         << QByteArray("'l'");
            *row("missing value") << QStringList{"--config-dir"} << display << 2 << QByteArray()
                                  << QByteArray("'--config-dir'");
            *row("value where none goes") << QStringList{"--version=1"} << display << 2 << QByteArray()
                                          << QByteArray("'--version'");
            *row("wrong after a mode") << QStringList{"--ping", "--bogus"} << display << 2 << QByteArray()
                                       << QByteArray("'--bogus'");
            *row("wrong after help") << QStringList{"--help", "--bogus"} << display << 2 << QByteArray()
                                     << QByteArray("'--bogus'");
            *row("two modes") << QStringList{"--ping", "--stop"} << display << 2 << QByteArray()
                              << QByteArray("only one of --ping, --stop");
            *row("--ping") << QStringList{"--ping"} << display << 0 << noClient << QByteArray();
            *row("--stop") << QStringList{"--stop"} << display << 0 << noClient << QByteArray();
        }
        // Stands outside the loop because an empty command line asks for the client itself, and
        // only the refusal is tested. It ends with status 1, not the 2 of a wrong line.
        QTest::newRow("the client, no display") << QStringList() << false << 1 << QByteArray()
                                                << QByteArray(": no display to show the client on");
    }
    void answers()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, display);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        CoreTestEnv env;
        // Must come before runApplet(), and needs a name: an unnamed temporary would put the
        // variables back before the applet starts.
        const NoDisplay noDisplay(!display);
        const AppletRun run = runApplet(env, args, kWaitMsec);
        QCOMPARE(run.status, status);
        // This text has to stay equal to usage in answers_data(). If only one of them changes, the
        // help rows are compared exactly with the short prefix and fail.
        if (out == "Usage: ")
            QVERIFY2(run.out.startsWith(out), run.out.constData());
        else
            QCOMPARE(run.out, out);
        if (err.isEmpty()) {
            QCOMPARE(run.err, QByteArray());
        } else {
            QVERIFY2(run.err.contains(err), run.err.constData());
            // Status 2 marks a wrong command line, and each of those must end by pointing to
            // --help. The missing display, with status 1, is not held to that.
            if (status == 2)
                QVERIFY2(run.err.endsWith(" --help' for more information.\n"), run.err.constData());
        }
        // Nothing was set up: no configuration, no log, no daemon.
        const QStringList made = QDir(env.home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Hidden entries are listed as well, so even a dot folder left in the home fails the row,
        // and the message names what was made.
        QVERIFY2(made.isEmpty(), qPrintable(made.join(' ')));
    }

    void helpListsEveryOption()
    {
        CoreTestEnv env;
        const AppletRun run = runApplet(env, {"--help"}, kWaitMsec);
        QCOMPARE(run.status, 0);
        // The list is kept by hand, so a new option has to be added here. The match includes the
        // short form, the comma and the name of the value.
        for (const char *option :
             {"-c, --config-dir=DIR", "-d, --data-dir=DIR", "--stdout", "-D, --delay", "-f, --open-local-file=LINK",
              "-P, --ping", "-K, --stop", "-X, --remove-user-data", "--shell-sync-now=LIBRARY",
              "--shell-lock-file=REQUEST", "--shell-unlock-file=REQUEST", "-h, --help", "-v, --version"})
            QVERIFY2(run.out.contains(option), option);
    }

    void shellCommandsLeaveATrace_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("line");
        // The expected text begins with the space before the tag; whatever the log line has in
        // front of it is not compared.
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
        // Taken before the run, so that lines already in the log cannot satisfy the test. A log
        // that does not exist yet has size 0, and the tail is then the whole file.
        const qint64 before = QFileInfo(shellCommandLogPath()).size();
        QCOMPARE(runApplet(env, args, kWaitMsec).status, 1);
        QVERIFY2(shellLogTail(before).contains(line), shellLogTail(before).constData());
    }

    void removeUserDataKeepsAPreconfiguredConfiguration()
    {
        CoreTestEnv env;
        const QString configDir = env.xdgConfigDir();
        // The folder is made first, since its presence after the run would otherwise prove
        // nothing.
        QVERIFY(QDir().mkpath(configDir));
        // The value must be stored before the applet starts, as the applet is a process of its own
        // and sees only what was saved. The 0 from add() is checked so that a failed write is not
        // taken for a wrong removal.
        QVERIFY(RegElement(HKEY_CURRENT_USER, "SOFTWARE\\zelvora", "PreconfigureKeepConfigWhenUninstall", 1u).add()
                == 0);
        const AppletRun run = runApplet(env, {"--remove-user-data"}, kWaitMsec);
        QCOMPARE(run.status, 0);
        // Only the end is compared, which leaves room for other output before it.
        QVERIFY(run.out.endsWith("failed to connect to applet rpc server\n"));
        QVERIFY(QFileInfo(configDir).isDir());
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
