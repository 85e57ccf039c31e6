#pragma once
// Runs the sync daemon as the client's child process: starts it with the
// client's three directories, polls it until it answers over RPC, announces
// that it is up, restarts it a bounded number of times after it ends, and
// kills it when the client stops. While the client moves the daemon's
// directories the daemon is suspended: stopped in order and not restarted
// until the move is over.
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
    using FatalHandler = std::function<void(const QString &text)>;
    using ConnectedProbe = std::function<bool()>;

    DaemonManager();
    ~DaemonManager() override;

    // The configuration, data and worktree directories passed as -c, -d, -w.
    void setDirectories(const QString &configDir, const QString &dataDir, const QString &worktreeDir);
    // Whether the applet's own RPC client is connected; a connected client
    // allows more restarts. Unset: not connected.
    void setAppletRpcConnectedProbe(ConnectedProbe probe) { mAppletRpcConnected = std::move(probe); }
    // Replaces the applet's fatal error (tests, headless runs).
    void setFatalHandler(FatalHandler handler) { mFatalHandler = std::move(handler); }

    void startDrovikDaemon();
    void stopDaemon();
    // Asks the daemon to end (SIGTERM: it closes its databases), kills it
    // when it has not ended in time, and restarts nothing until
    // resumeDaemon. True once no daemon process of ours runs.
    bool suspendDaemon(int waitMsec = 10000);
    // Starts the daemon again after suspendDaemon; nothing otherwise.
    void resumeDaemon();

    int state() const { return mState; }
    int restartCount() const { return mRestartCount; }
    QProcess *process() const { return mProcess; }
    static QString stateToStr(int state);
    // zelvora-daemon beside the applet, or $ZELVORA_DAEMON_PATH when set.
    static QString daemonProgram();
    // True when the daemon's socket takes a connection right now; never waits.
    static bool daemonSocketAccepts();

signals:
    void daemonStarted();
    void daemonRestarted();
    void daemonDead();

private slots:
    void onDaemonStarted();
    void onDaemonFinished(int exit_code, QProcess::ExitStatus exit_status);
    void onDaemonError(QProcess::ProcessError error);
    void systemShutDown();
    void checkDaemonReady();
    void restartDrovikDaemon();

private:
    struct Probe;

    void transitionState(int newState);
    void startProbe();
    void onProbeFinished(Probe *probe, bool ready);
    void daemonReady();
    void failedCheck(const char *why);
    void scheduleRestart();
    void fatal(const QString &text);
    void abandonProbe();

    QProcess *mProcess = nullptr;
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
    FatalHandler mFatalHandler;
};
