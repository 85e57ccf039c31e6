/*
 * Finds the processes that work on a given data folder and can kill them. Candidates are picked by
 * process name, each one's command line is read for its folder, and a process is kept when both
 * folders agree in canonical form. Stopping walks that same list one process at a time, so the
 * caller may be held for up to two seconds per process.
 */
#include "client/daemon-link/daemon-processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <poll.h>
#include <unistd.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

#include <glib.h>

#include "platform/process.h"

namespace {

// How long a left-over daemon is given to end after SIGKILL.
constexpr int kStrayExitWaitMsec = 2000;

// The data folder a daemon's arguments name ("-d X", "-dX", "--drovdir X"
// or "--drovdir=X"), relative ones taken from its working folder; empty
// when there is none.
QString dataDirArgument(pid_t pid)
{
    // Scanning starts after the program's own name, and the last folder option wins; a final "-d"
    // with no value is passed over.
    const std::vector<std::string> args = drov_process_args(pid);
    QString value;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if ((arg == "-d" || arg == "--drovdir") && i + 1 < args.size())
            value = QString::fromStdString(args[++i]);
        else if (arg.rfind("--drovdir=", 0) == 0)
            value = QString::fromStdString(arg.substr(10));
        else if (arg.rfind("-d", 0) == 0 && arg.size() > 2 && arg[2] != '-')
            value = QString::fromStdString(arg.substr(2));
    }
    if (value.isEmpty() || QDir::isAbsolutePath(value))
        return value;
    // When the working folder cannot be read the result is empty, so the process matches no folder
    // and is left running.
    char *cwd = drov_process_cwd(pid);
    const QString absolute = cwd ? QDir(QString::fromUtf8(cwd)).filePath(value) : QString();
    g_free(cwd);
    return absolute;
}

QString canonicalOrClean(const QString &path)
{
    // canonicalFilePath is empty for a path that does not exist; cleaning the text still makes
    // "/a/b/../c" equal to "/a/c".
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

bool killAndWait(pid_t pid)
{
    const int pidfd = pidfd_open(pid, 0);
    if (pidfd < 0)
        return false;
    bool killed = pidfd_send_signal(pidfd, SIGKILL, nullptr, 0) == 0;
    if (killed) {
        // A pidfd becomes readable when its process ends, even for one that is not our child,
        // which waitpid could not wait for. A timeout makes poll return 0, reported as not killed.
        pollfd fd{pidfd, POLLIN, 0};
        killed = poll(&fd, 1, kStrayExitWaitMsec) > 0;
    }
    close(pidfd);
    return killed;
}

} // namespace

QList<pid_t> daemonsOfDataDir(const QString &program, const QString &dataDir)
{
    QList<pid_t> found;
    if (dataDir.isEmpty())
        return found;
    const QString ours = canonicalOrClean(dataDir);
    for (pid_t pid : drov_processes_named(QFile::encodeName(QFileInfo(program).fileName()).constData())) {
        const QString theirs = pid == getpid() ? QString() : dataDirArgument(pid);
        if (!theirs.isEmpty() && canonicalOrClean(theirs) == ours)
            found << pid;
    }
    return found;
}

int stopDaemonsOfDataDir(const QString &program, const QString &dataDir)
{
    int killed = 0;
    for (pid_t pid : daemonsOfDataDir(program, dataDir)) {
        qWarning("stopping the left-over daemon %d of %s", int(pid), qUtf8Printable(canonicalOrClean(dataDir)));
        if (killAndWait(pid))
            ++killed;
    }
    return killed;
}
