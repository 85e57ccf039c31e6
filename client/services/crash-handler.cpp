/*
 * Installs one handler for a set of fatal signals and prepares what it needs while the process is
 * still healthy. initialize() makes the folder and calls install(), which copies the folder and
 * version into fixed buffers, sets up a separate stack and saves the earlier signal actions, all
 * reached through gInstalled. On a crash, onCrash() writes the note with plain system calls,
 * without Qt or the heap, and raises the signal again. The destructor puts the earlier actions
 * back.
 */
#include "client/services/crash-handler.h"

#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "zelvora-version.h"

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAltStackSize = 64 * 1024;

// Everything the handler needs, made before any crash: it may only use
// calls that are safe in a signal handler.
struct Installed {
    char dir[4096] = {};
    char version[64] = {};
    struct sigaction previous[sizeof(kSignals) / sizeof(kSignals[0])] = {};
    stack_t altStack = {};
};
Installed *gInstalled = nullptr;

void writeText(int fd, const char *text)
{
    // write() may take only part of the text, so the loop goes on from where it stopped; an error
    // ends it quietly.
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t n = write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= size_t(n);
    }
}

// Decimal digits of value, async-signal-safe.
void formatNumber(long long value, char *out)
{
    // Digits come out lowest first and are copied in reverse: 407 is stored as 7, 0, 4. The do
    // loop makes zero print as "0", and the unsigned subtraction negates even the lowest long long
    // without overflow. out needs up to 21 bytes.
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    unsigned long long v = negative ? 0ULL - (unsigned long long)value : (unsigned long long)value;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        *out++ = '-';
    while (n)
        *out++ = digits[--n];
    *out = '\0';
}

// Expects a terminated buffer and cuts text that does not fit, keeping a byte for the terminator:
// with size 8, "abc" plus "123456" becomes "abc1234".
void append(char *buffer, size_t size, const char *text)
{
    const size_t used = strlen(buffer);
    size_t i = 0;
    for (; text[i] && used + i + 1 < size; ++i)
        buffer[used + i] = text[i];
    buffer[used + i] = '\0';
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

bool writeCrashNote(int sig)
{
    char number[24];
    // Room for the longest case: 4095 for the folder, 14 for the prefix, 20 for each number, 1 for
    // the dash and 4 for the suffix make 4154, plus the terminator.
    char path[4200] = {};
    append(path, sizeof(path), gInstalled->dir);
    append(path, sizeof(path), "/applet-crash-");
    formatNumber(getpid(), number);
    append(path, sizeof(path), number);
    append(path, sizeof(path), "-");
    formatNumber((long long)time(nullptr), number);
    append(path, sizeof(path), number);
    append(path, sizeof(path), ".txt");
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    writeText(fd, "zelvora-applet crashed\nsignal: ");
    formatNumber(sig, number);
    writeText(fd, number);
    writeText(fd, " (");
    writeText(fd, signalName(sig));
    writeText(fd, ")\npid: ");
    formatNumber(getpid(), number);
    writeText(fd, number);
    writeText(fd, "\ntime: ");
    formatNumber((long long)time(nullptr), number);
    writeText(fd, number);
    writeText(fd, "\nversion: ");
    writeText(fd, gInstalled->version);
    writeText(fd, "\n");
    close(fd);
    return true;
}

void onCrash(int sig)
{
    CrashHandler::crashDumpCallback(writeCrashNote(sig));
    // The handler was reset on entry: the signal now takes its default
    // course (a core dump where the system keeps them).
    raise(sig);
}

} // namespace

CrashHandler *CrashHandler::instance()
{
    // Made on the first call and destroyed at normal exit, when the destructor restores the
    // earlier signal actions.
    static std::unique_ptr<CrashHandler> handler(new CrashHandler);
    return handler.get();
}

CrashHandler::~CrashHandler()
{
    if (!gInstalled)
        return;
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i)
        sigaction(kSignals[i], &gInstalled->previous[i], nullptr);
    // The alternate stack stays: another handler may still run on it.
    gInstalled = nullptr;
}

// Makes the missing levels of dir for the owner alone: the first of them is
// usually the configuration folder itself, made here before the applet
// gets to lock it down.
static bool makeOwnerOnlyPath(const QString &dir)
{
    // Climbs to the first level that exists. With only "/home/u" present, "/home/u/a/b" gives
    // "/home/u/a" and then "/home/u/a/b": parents first, as mkdir() makes one level at a time.
    // Levels already there keep their permissions.
    QStringList missing;
    for (QString level = QDir::cleanPath(QDir(dir).absolutePath()); !QFileInfo::exists(level);
         level = QFileInfo(level).path())
        missing.prepend(level);
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const QString &level : std::as_const(missing))
        if (!QDir().mkdir(level, ownerOnly))
            return false;
    return QFileInfo(dir).isDir();
}

void CrashHandler::initialize(const QString &dumpDir)
{
    // A failure here does not stop the installation: the crash lines can still reach standard
    // error without the folder.
    if (!makeOwnerOnlyPath(dumpDir))
        fputs("[breakpad] failed to create crash directory\n", stderr);
    install(dumpDir);
}

bool CrashHandler::installed() const
{
    return gInstalled != nullptr;
}

void CrashHandler::install(const QString &dumpDir)
{
    if (gInstalled)
        return;
    auto *state = new Installed;
    // The block starts zero-filled and each copy stops a byte short of the end, so even a cut text
    // stays terminated.
    strncpy(state->dir, QDir(dumpDir).absolutePath().toLocal8Bit().constData(), sizeof(state->dir) - 1);
    strncpy(state->version, ZELVORA_VERSION, sizeof(state->version) - 1);
    // A stack overflow leaves no stack to run the handler on.
    state->altStack.ss_sp = malloc(kAltStackSize);
    state->altStack.ss_size = kAltStackSize;
    // Applies to the calling thread only. Should malloc() fail, the handler runs on the ordinary
    // stack.
    if (state->altStack.ss_sp)
        sigaltstack(&state->altStack, nullptr);
    struct sigaction action = {};
    action.sa_handler = onCrash;
    // SA_RESETHAND restores the default action before the handler runs, and SA_NODEFER leaves the
    // signal unblocked, so raise() in onCrash() takes effect at once instead of entering the
    // handler again.
    action.sa_flags = SA_RESETHAND | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i)
        sigaction(kSignals[i], &action, &state->previous[i]);
    gInstalled = state;
    fputs("[breakpad] initialized\n", stderr);
}

bool CrashHandler::crashDumpCallback(bool succeeded)
{
    writeText(STDERR_FILENO, "[breakpad] crash detected\n");
    writeText(STDERR_FILENO, succeeded ? "[breakpad] minidump generated\n" : "Failed to generate minidump.\n");
    return succeeded;
}
