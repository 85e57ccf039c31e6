#pragma once
// Runs the sync daemon as the client's child process: starts it with the
// client's three directories, polls it until it answers over RPC, announces
// that it is up, restarts it a bounded number of times after it ends, and
// stops it when the client stops: SIGTERM, so that the daemon's own shutdown
// runs, and SIGKILL only when that has not ended it in time. While the client
// moves the daemon's directories the daemon is suspended: stopped in order
// and not restarted until the move is over.
//
// A daemon of the same data folder that an earlier client left running is
// used when it serves the daemon socket and answers there within a few
// checks; otherwise it is killed, as it would stand in the way of ours.
//
// The readiness probe never blocks the GUI thread: a non-blocking look at
// the daemon's socket, then the RPC call itself on a worker thread, whose
// answer comes back as a queued call. A daemon that accepts but never
// answers only fails check after check, up to the fatal error.
#include <QObject>
#include <QProcess>
#include <QString>
#include <functional>
#include <memory>

class QTimer;
class RunningDaemon;
class UserPrompts;

class DaemonManager : public QObject
{
    Q_OBJECT
public:
    enum State {
        DAEMON_INIT = 0,
        DAEMON_STARTING = 1,
        DAEMON_CONNECTING = 2,
        DAEMON_CONNECTED = 3,
        DAEMON_DEAD = 4,
        DROVIK_EXITING = 5,
        DAEMON_SUSPENDED = 6,
    };
    using ConnectedProbe = std::function<bool()>;

    // The prompts tell the daemon's fatal failures (it cannot start, or ends
    // too often).
    explicit DaemonManager(UserPrompts &prompts);
    ~DaemonManager() override;

    // The configuration, data and worktree directories passed as -c, -d, -w.
    void setDirectories(const QString &configDir, const QString &dataDir, const QString &worktreeDir);
    // Whether the applet's own RPC client is connected; a connected client
    // allows more restarts. Unset: not connected.
    void setAppletRpcConnectedProbe(ConnectedProbe probe) { mAppletRpcConnected = std::move(probe); }

    void startDrovikDaemon();
    // Asks the daemon to end and waits for it (then kills it); for the end
    // of the client.
    void stopDaemon();
    // Asks the daemon to end (SIGTERM: it closes its databases), kills it
    // when it has not ended in time, and restarts nothing until
    // resumeDaemon. True once no daemon process of ours runs.
    bool suspendDaemon(int waitMsec = kStopWaitMsec);
    // Starts the daemon again after suspendDaemon; nothing otherwise.
    void resumeDaemon();

    // How long a daemon asked to stop is given before it is killed.
    static constexpr int kStopWaitMsec = 10000;

    int state() const { return mState; }
    int restartCount() const { return mRestartCount; }
    // The daemon this client started; null while it uses one it found.
    QProcess *process() const { return mProcess; }
    // The pid of the daemon in use (started or found), 0 when none.
    qint64 daemonPid() const;
    static QString stateToStr(int state);
    // $ZELVORA_DAEMON_PATH when set, else zelvora-daemon beside the applet
    // (the build tree), else the installed one (libexec/zelvora).
    static QString daemonProgram();
    // True when the daemon's socket takes a connection right now; never waits.
    static bool daemonSocketAccepts();
    // The process listening on the daemon's socket, 0 when none; never waits.
    static pid_t daemonSocketOwner();

signals:
    void daemonStarted();
    void daemonRestarted();
    void daemonDead();

private slots:
    void onDaemonStarted();
    void onDaemonFinished(int exit_code, QProcess::ExitStatus exit_status);
    void onFoundDaemonEnded();
    void onDaemonError(QProcess::ProcessError error);
    void systemShutDown();
    void checkDaemonReady();
    void restartDrovikDaemon();

private:
    struct Probe;

    void transitionState(int newState);
    bool useRunningDaemon(const QString &program);
    void giveUpFoundDaemon();
    void dropFoundDaemon();
    void daemonEnded();
    bool endProcess(QProcess *process, int waitMsec);
    void startProbe();
    void onProbeFinished(Probe *probe, bool ready);
    void daemonReady();
    void failedCheck(const char *why);
    void scheduleRestart();
    void fatal(const QString &text);
    void abandonProbe();

    UserPrompts &mPrompts;
    QProcess *mProcess = nullptr;
    // A daemon an earlier client left running, while this one uses it.
    RunningDaemon *mFound = nullptr;
    // Only the first start looks for a daemon to use.
    bool mMayUseRunning = true;
    QTimer *mReadyTimer = nullptr;
    int mState = DAEMON_INIT;
    bool mFirstStart = true;
    int mRestartCount = 0;
    int mFailedChecks = 0;
    // The probe in flight, shared with its worker thread; null when none.
    std::shared_ptr<Probe> mProbe;
    QString mConfigDir;
    QString mDataDir;
    QString mWorktreeDir;
    ConnectedProbe mAppletRpcConnected;
};
