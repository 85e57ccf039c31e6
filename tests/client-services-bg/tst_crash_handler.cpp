// Crashes in a child process: the handler's lines on the error stream, the
// crash note in the folder, and the signal's own end of the process.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "client/services/crash-handler.h"
#include "tests/support/qt-test-main.h"

namespace {

enum class Crash { Segv, Abort, Overflow, Folder };

volatile int gNoEnd = -1; // keeps the compiler from seeing an endless recursion

int overflow(int depth)
{
    volatile char pad[4096];
    pad[0] = char(depth);
    if (depth == gNoEnd)
        return 0;
    return overflow(depth + 1) + pad[0];
}

[[noreturn]] void crashChild(Crash how, const QString &dump)
{
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none); // no core files from the test
    CrashHandler::instance()->initialize(dump);
    // A second set-up makes its folder but installs nothing.
    CrashHandler::instance()->initialize(dump + "-again");
    switch (how) {
    case Crash::Segv:
        *static_cast<volatile int *>(nullptr) = 1;
        break;
    case Crash::Abort:
        abort();
    case Crash::Overflow:
        overflow(0);
        break;
    case Crash::Folder:
        raise(SIGBUS);
        break;
    }
    _exit(0);
}

// The child's standard error and how it ended.
QByteArray runChild(Crash how, const QString &dump, int *status)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        crashChild(how, dump);
    }
    close(fds[1]);
    QByteArray out;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        out.append(buffer, n);
    close(fds[0]);
    waitpid(pid, status, 0);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Crash)

class TestCrashHandler : public QObject
{
    Q_OBJECT
private slots:
    void crashes_data()
    {
        QTest::addColumn<Crash>("how");
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("folderMade");
        QTest::newRow("segmentation fault") << Crash::Segv << int(SIGSEGV) << true;
        QTest::newRow("abort") << Crash::Abort << int(SIGABRT) << true;
        QTest::newRow("stack overflow") << Crash::Overflow << int(SIGSEGV) << true;
        QTest::newRow("folder cannot be made") << Crash::Folder << int(SIGBUS) << false;
    }
    void crashes()
    {
        QFETCH(Crash, how);
        QFETCH(int, signal);
        QFETCH(bool, folderMade);
        QTemporaryDir root;
        // Missing levels are made; below a file nothing can be.
        const QString dump = folderMade ? root.filePath("config/more/crash-applet") : "/dev/null/crash-applet";
        int status = 0;
        const QByteArray err = runChild(how, dump, &status);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), signal);
        const QByteArray made = folderMade ? "" : "[breakpad] failed to create crash directory\n";
        const QByteArray again = folderMade ? "" : "[breakpad] failed to create crash directory\n";
        const QByteArray outcome = folderMade ? "[breakpad] minidump generated\n" : "Failed to generate minidump.\n";
        QCOMPARE(err, made + "[breakpad] initialized\n" + again + "[breakpad] crash detected\n" + outcome);
        if (!folderMade)
            return;
        QVERIFY(QDir(dump + "-again").exists());
        // The levels it made (the configuration folder among them) are the
        // owner's alone.
        for (const QString &level : {root.filePath("config"), root.filePath("config/more"), dump})
            QCOMPARE(QFileInfo(level).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                     QFile::Permissions());
        const QStringList notes = QDir(dump).entryList({"applet-crash-*.txt"}, QDir::Files);
        QCOMPARE(notes.size(), 1);
        QFile note(QDir(dump).filePath(notes[0]));
        QVERIFY(note.open(QIODevice::ReadOnly));
        const QByteArray text = note.readAll();
        QVERIFY2(text.contains("signal: " + QByteArray::number(signal) + " ("), text.constData());
        QVERIFY(text.contains("version: "));
        QCOMPARE(note.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }
};

ZELVORA_TEST_APPLESS_MAIN(TestCrashHandler)
#include "tst_crash_handler.moc"
