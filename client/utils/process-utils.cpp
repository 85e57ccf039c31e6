/*
 * Finds processes by executable name to signal or count them, and answers small questions about
 * elevation, user names, paths and screens. The kill and running checks go through
 * findProcessByName, which hands over an open pidfd that the caller must close; signals are sent
 * to that handle, so a process id reused in the meantime cannot draw them. The functions keep no
 * state between calls, so each answer describes only the moment it was taken.
 */
#include "client/utils/process-utils.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <glib.h>

#include "platform/process.h"

#include <dirent.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// Each pass of killAllProcessesByName waits this long for the killed
// process to end; a process that will not go is given up on.
constexpr int kKillWaitMsec = 2000;
constexpr int kMaxKillPasses = 16;

// A pidfd turns readable when its process ends, so poll serves as a wait with a time limit. A
// timeout (0) and a poll error (-1) both give false.
bool waitForExit(int pidfd, int msec)
{
    pollfd fd{pidfd, POLLIN, 0};
    return poll(&fd, 1, msec) > 0;
}

} // namespace

int findProcessByName(const char *name)
{
    for (pid_t pid : drov_processes_named(name ? name : "")) {
        if (pid == getpid())
            continue;
        // The handle is taken before the name is checked again. The other way round, the id could
        // still change hands between the check and the open.
        const int pidfd = pidfd_open(pid, 0);
        // The id may have been reused between the listing and the open.
        if (pidfd >= 0 && drov_process_is_named(pid, name))
            return pidfd;
        if (pidfd >= 0)
            close(pidfd);
    }
    return -1;
}

int isProcessRunning(const char *name)
{
    const int pidfd = findProcessByName(name);
    if (pidfd < 0)
        return 0;
    close(pidfd);
    return 1;
}

int killProcessByName(const char *name)
{
    const int pidfd = findProcessByName(name);
    if (pidfd < 0)
        return -1;
    // Nothing waits for the end here, so the process may still be found for a moment after this
    // returns; killAllProcessesByName does wait.
    pidfd_send_signal(pidfd, SIGKILL, nullptr, 0);
    close(pidfd);
    return 0;
}

void killAllProcessesByName(const char *name)
{
    // Every pass searches afresh, so processes started in the meantime are caught too. With 16
    // passes of at most 2000 ms each, the waits add up to 32 seconds at worst.
    for (int pass = 0; pass < kMaxKillPasses; ++pass) {
        const int pidfd = findProcessByName(name);
        if (pidfd < 0)
            return;
        // There is nothing to wait for when the signal was refused. Such a pass still counts,
        // which keeps the loop bounded.
        if (pidfd_send_signal(pidfd, SIGKILL, nullptr, 0) == 0)
            waitForExit(pidfd, kKillWaitMsec);
        close(pidfd);
    }
    g_warning("Processes named %s are still running", name);
}

int countProcessesByName(const char *name, QList<pid_t> *pids)
{
    // The listing is used as it comes, without opening handles. With the caller and two others
    // found, the result is 3 while pids gains 2 entries.
    const std::vector<pid_t> found = drov_processes_named(name ? name : "");
    if (pids)
        for (pid_t pid : found)
            if (pid != getpid())
                pids->append(pid);
    return int(found.size());
}

int runAsAdmin(const char *program, const char *parameters, int)
{
    // Parameters stay a single argv entry even with blanks in them: "a b" reaches the program as
    // one argument. Null or empty parameters add no entry at all.
    std::vector<char *> argv{const_cast<char *>("pkexec"), const_cast<char *>(program)};
    if (parameters && *parameters)
        argv.push_back(const_cast<char *>(parameters));
    argv.push_back(nullptr);
    int status = 0;
    GError *error = nullptr;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                      nullptr, nullptr, &status, &error)) {
        g_warning("Failed to run %s elevated: %s", program, error->message);
        g_error_free(error);
        return -1;
    }
    // The status is in wait format, not an exit code, so it has to be unpacked. A program ended by
    // a signal has no exit code and gives -1.
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return -1;
}

QString getLocalPipeName(const char *prefix)
{
    const QString base = QString::fromUtf8(prefix);
    std::vector<char> buffer(16384);
    passwd entry;
    passwd *result = nullptr;
    // The strings in entry point into buffer, which must therefore outlive the use of pw_name. A
    // user without an entry leaves result null with err 0, so result is tested, not err.
    const int err = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result);
    if (!result) {
        qWarning("Failed to get user name, GLE=%lu\n", static_cast<unsigned long>(err));
        return base;
    }
    return base + QString::fromLatin1(QByteArray(result->pw_name).toBase64());
}

bool isAtLeastWindows10()
{
    return true;
}

bool configureDpiScaling()
{
    // One non-empty variable is enough; a variable that is set but empty counts as unset.
    for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                             "QT_AUTO_SCREEN_SCALE_FACTOR"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}

bool isNetworkPath(const QString &path)
{
    if (path.startsWith(QLatin1String("//")))
        return true;
    // statfs needs an existing path: climb to the nearest one that is.
    QString folder = QFileInfo(path).absoluteFilePath();
    // If /a/b exists but /a/b/c/d does not, this goes to /a/b/c and then stops at /a/b. cleanPath
    // resolves the ".." in the text itself, which works although the folder is missing, and the
    // root test ends the climb.
    while (!QFileInfo::exists(folder) && !QDir(folder).isRoot())
        folder = QDir::cleanPath(folder + QLatin1String("/.."));
    struct statfs fs;
    if (statfs(QFile::encodeName(folder).constData(), &fs) < 0)
        return false;
    // f_type is signed; without the cast, numbers with the top bit set, such as 0xff534d42, would
    // not match where that type has 32 bits.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517b:      // SMB
    case 0xff534d42:  // CIFS
    case 0xfe534d42:  // SMB2
    case 0x5346414f:  // AFS
    case 0x73757245:  // Coda
    case 0x564c:      // NCP
    case 0x00c36400:  // Ceph
    case 0x01021997:  // 9P
        return true;
    default:
        return false;
    }
}

QRect screenGeometry(int index)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (index < 0 || index >= screens.size())
        return QRect();
    return screens.at(index)->geometry();
}

void sleepMsec(int msec)
{
    QThread::msleep(static_cast<unsigned long>(msec));
}
