#include "client/daemon-link/running-daemon.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

namespace {

// How long a daemon is given to end after SIGKILL.
constexpr int kKilledExitWaitMsec = 2000;

} // namespace

RunningDaemon::RunningDaemon(pid_t pid, QObject *parent) : QObject(parent), mPid(pid)
{
    mPidFd = pidfd_open(pid, 0);
    if (mPidFd < 0)
        return;
    // A pidfd reads as ready once its process has ended.
    mNotifier = new QSocketNotifier(mPidFd, QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, [this] {
        mNotifier->setEnabled(false);
        emit ended();
    });
}

RunningDaemon::~RunningDaemon()
{
    delete mNotifier;
    if (mPidFd >= 0)
        close(mPidFd);
}

bool RunningDaemon::waitForEnd(int msec) const
{
    pollfd fd{mPidFd, POLLIN, 0};
    return poll(&fd, 1, msec) > 0;
}

bool RunningDaemon::stop(int waitMsec)
{
    if (mPidFd < 0)
        return true;
    mNotifier->setEnabled(false);
    qWarning("[Daemon Mgr] asking the daemon %d to stop", int(mPid));
    if (pidfd_send_signal(mPidFd, SIGTERM, nullptr, 0) < 0)
        return errno == ESRCH;
    if (waitForEnd(waitMsec))
        return true;
    qWarning("[Daemon Mgr] the daemon %d did not stop in %d ms, killing it", int(mPid), waitMsec);
    pidfd_send_signal(mPidFd, SIGKILL, nullptr, 0);
    return waitForEnd(kKilledExitWaitMsec);
}
