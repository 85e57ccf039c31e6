#pragma once
// A daemon process this client did not start (an earlier client of the same
// data folder left it running) and took over: held through a pidfd, so a
// reused pid never stands in for it, watched for its end, and stopped the
// way the client's own daemon is.
#include <QObject>

#include <sys/types.h>

class QSocketNotifier;

class RunningDaemon : public QObject
{
    Q_OBJECT
public:
    explicit RunningDaemon(pid_t pid, QObject *parent = nullptr);
    ~RunningDaemon() override;

    // False when pid named no process of ours any more.
    bool isValid() const { return mPidFd >= 0; }
    pid_t pid() const { return mPid; }
    // SIGTERM, so that the daemon's own shutdown runs; SIGKILL (logged) when
    // it has not ended within waitMsec. True once it has ended; ended() is
    // not emitted for it.
    bool stop(int waitMsec);

signals:
    void ended();

private:
    bool waitForEnd(int msec) const;

    pid_t mPid;
    int mPidFd = -1;
    QSocketNotifier *mNotifier = nullptr;
};
