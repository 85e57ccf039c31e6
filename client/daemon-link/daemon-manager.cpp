#include "client/daemon-link/daemon-manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "client/daemon-link/daemon-processes.h"
#include "client/daemon-link/rpc-client.h"
#include "client/daemon-link/running-daemon.h"
#include "client/utils/brand.h"
#include "client/utils/config-dir.h"
#include "client/utils/user-prompts.h"
#include "platform/rpc-path.h"
#include "zelvora-build-config.h"

namespace {

constexpr int kReadyCheckMsec = 1000;
constexpr int kRestartDelayMsec = 2000;
constexpr int kMaxFailedChecks = 15;
// A daemon found running answers a check at once, or is not one to use.
constexpr int kMaxFoundFailedChecks = 2;
// How long a daemon is given to end after SIGKILL.
constexpr int kKillWaitMsec = 2000;
constexpr int kRestartLimitConnected = 10;
constexpr int kRestartLimitUnconnected = 2;
// How long the manager's end waits for a probe whose daemon it just stopped.
constexpr auto kProbeDrainWait = std::chrono::milliseconds(500);

} // namespace

// What the manager and the probe's worker thread share. The worker posts its
// answer only while owner is set; the manager clears it when it stops
// waiting, so a late answer never reaches a manager that is gone.
struct DaemonManager::Probe {
    std::mutex mutex;
    std::condition_variable done;
    DaemonManager *owner = nullptr;
    bool finished = false;
    bool counted = false; // a check already failed while it ran (GUI thread)
};

DaemonManager::DaemonManager(UserPrompts &prompts) : mPrompts(prompts)
{
    mReadyTimer = new QTimer(this);
    connect(mReadyTimer, &QTimer::timeout, this, &DaemonManager::checkDaemonReady);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &DaemonManager::systemShutDown);
}

DaemonManager::~DaemonManager()
{
    // The end of a daemon we stop on the way out is no death to report.
    mState = DROVIK_EXITING;
    const std::shared_ptr<Probe> probe = mProbe;
    stopDaemon();
    // The daemon's end closes the probe's connection; let its worker
    // finish before the process goes on to end.
    if (probe) {
        std::unique_lock<std::mutex> lock(probe->mutex);
        probe->done.wait_for(lock, kProbeDrainWait, [&probe] { return probe->finished; });
    }
}

void DaemonManager::setDirectories(const QString &configDir, const QString &dataDir,
                                   const QString &worktreeDir)
{
    mConfigDir = configDir;
    mDataDir = dataDir;
    mWorktreeDir = worktreeDir;
}

QString DaemonManager::daemonProgram()
{
    const QString overridden = qEnvironmentVariable("ZELVORA_DAEMON_PATH");
    if (!overridden.isEmpty())
        return overridden;
    // Never looked up through PATH: only the daemon built or installed with
    // us runs. In the build tree it lies beside the applet; installed, in
    // its libexec folder.
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString beside = programDir.filePath(QStringLiteral("zelvora-daemon"));
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(programDir.filePath(QStringLiteral(ZELVORA_DAEMON_DIR_FROM_BINDIR "/zelvora-daemon")));
}

QString DaemonManager::stateToStr(int state)
{
    static const char *const names[] = {"init", "starting", "connecting", "connected",
                                        "dead", "drovik_exiting", "suspended"};
    if (state < DAEMON_INIT || state > DAEMON_SUSPENDED)
        return QString();
    return QString::fromLatin1(names[state]);
}

namespace {

// A connection to the daemon's socket, -1 when it takes none. Non-blocking:
// a listener with room in its queue takes the connection at once; anything
// else fails at once.
int connectDaemonSocket()
{
    char *path = zelvora_pipe_path(ZELVORA_PIPE_DAEMON);
    if (!path)
        return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    int fd = -1;
    if (strlen(path) < sizeof addr.sun_path) {
        strcpy(addr.sun_path, path);
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
            close(fd);
            fd = -1;
        }
    }
    g_free(path);
    return fd;
}

} // namespace

bool DaemonManager::daemonSocketAccepts()
{
    const int fd = connectDaemonSocket();
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

pid_t DaemonManager::daemonSocketOwner()
{
    const int fd = connectDaemonSocket();
    if (fd < 0)
        return 0;
    // The process that listens: the kernel keeps who called listen().
    ucred cred{};
    socklen_t len = sizeof cred;
    const bool known = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0;
    close(fd);
    return known ? cred.pid : 0;
}

qint64 DaemonManager::daemonPid() const
{
    if (mFound)
        return mFound->pid();
    return mProcess ? mProcess->processId() : 0;
}

void DaemonManager::startDrovikDaemon()
{
    // A daemon given a folder that is gone would start afresh in an empty
    // one, as if the user's libraries and settings had never been.
    for (const QString &dir : {mConfigDir, mDataDir}) {
        if (!QFileInfo(dir).isDir()) {
            qWarning("not starting the daemon: the folder %s is missing", qUtf8Printable(dir));
            fatal(tr("%1 cannot start: the folder %2 is missing.").arg(brandName(), dir));
            return;
        }
    }
    const QString program = daemonProgram();
    // A daemon left over from an earlier client of this data folder holds
    // its store: it is used when it serves, and goes when it does not;
    // daemons of other folders belong to other clients.
    if (mFirstStart) {
        if (useRunningDaemon(program))
            return;
        stopDaemonsOfDataDir(program, mDataDir);
    }

    mProcess = new QProcess(this);
    connect(mProcess, &QProcess::started, this, &DaemonManager::onDaemonStarted);
    connect(mProcess, &QProcess::finished, this, &DaemonManager::onDaemonFinished);
    connect(mProcess, &QProcess::errorOccurred, this, &DaemonManager::onDaemonError);

    QStringList args = {QStringLiteral("-c"), mConfigDir, QStringLiteral("-d"), mDataDir,
                        QStringLiteral("-w"), mWorktreeDir};
    // The daemon logs into the configuration folder unless told otherwise.
    const QString logs = logsDirFor(mConfigDir);
    if (logs != QDir(mConfigDir).filePath(QStringLiteral("logs")))
        args << QStringLiteral("-l") << QDir(logs).filePath(QStringLiteral("zelvora.log"));
    mProcess->start(program, args, QIODevice::ReadWrite);
    qWarning("starting zelvora-daemon!: %s", qUtf8Printable(args.join(QLatin1Char(' '))));
    transitionState(DAEMON_STARTING);
}

bool DaemonManager::useRunningDaemon(const QString &program)
{
    if (!mMayUseRunning)
        return false;
    mMayUseRunning = false;
    const pid_t owner = daemonSocketOwner();
    if (owner <= 0 || !daemonsOfDataDir(program, mDataDir).contains(owner))
        return false;
    auto *found = new RunningDaemon(owner, this);
    if (!found->isValid()) {
        delete found;
        return false;
    }
    qWarning("[Daemon Mgr] the daemon %d of this data folder is running already; using it if it answers",
             int(owner));
    mFound = found;
    connect(found, &RunningDaemon::ended, this, &DaemonManager::onFoundDaemonEnded);
    transitionState(DAEMON_CONNECTING);
    startProbe();
    mReadyTimer->start(kReadyCheckMsec);
    return true;
}

// Once a found daemon has not answered: it goes as any left-over does, and
// ours starts.
void DaemonManager::giveUpFoundDaemon()
{
    qWarning("[Daemon Mgr] the running daemon %d does not answer; starting our own", int(mFound->pid()));
    dropFoundDaemon();
    mFailedChecks = 0;
    startDrovikDaemon();
}

void DaemonManager::dropFoundDaemon()
{
    delete mFound;
    mFound = nullptr;
}

void DaemonManager::onFoundDaemonEnded()
{
    qWarning("[Daemon Mgr] the daemon %d this client found running has ended", int(mFound->pid()));
    dropFoundDaemon();
    daemonEnded();
}

void DaemonManager::onDaemonStarted()
{
    qDebug("drovik daemon is now running, checking if the service is ready");
    mReadyTimer->start(kReadyCheckMsec);
    transitionState(DAEMON_CONNECTING);
}

void DaemonManager::checkDaemonReady()
{
    if (mProbe) {
        mProbe->counted = true;
        failedCheck("no answer yet");
    } else if (!daemonSocketAccepts()) {
        failedCheck("its socket takes no connection");
    } else {
        startProbe();
    }
}

void DaemonManager::startProbe()
{
    auto probe = std::make_shared<Probe>();
    probe->owner = this;
    mProbe = probe;
    std::thread([probe] {
        bool ready = false;
        {
            DrovikRpcClient client;
            QString value;
            ready = client.tryConnectDaemon() && client.getConfig(QStringLiteral("use_proxy"), &value) == 0;
        }
        std::lock_guard<std::mutex> lock(probe->mutex);
        probe->finished = true;
        if (DaemonManager *owner = probe->owner)
            QMetaObject::invokeMethod(
                owner, [owner, probe, ready] { owner->onProbeFinished(probe.get(), ready); }, Qt::QueuedConnection);
        probe->done.notify_all();
    }).detach();
}

void DaemonManager::onProbeFinished(Probe *probe, bool ready)
{
    if (probe != mProbe.get())
        return; // abandoned: the daemon ended or was stopped meanwhile
    mProbe.reset();
    if (mState != DAEMON_CONNECTING)
        return;
    if (ready)
        daemonReady();
    else if (!probe->counted)
        failedCheck("the call failed");
}

void DaemonManager::daemonReady()
{
    qDebug("drov daemon is ready");
    mReadyTimer->stop();
    transitionState(DAEMON_CONNECTED);
    mRestartCount = 0;
    mFailedChecks = 0;
    if (mFirstStart) {
        mFirstStart = false;
        emit daemonStarted();
    } else {
        emit daemonRestarted();
    }
}

void DaemonManager::failedCheck(const char *why)
{
    qDebug("drov daemon is not ready: %s", why);
    if (++mFailedChecks <= (mFound ? kMaxFoundFailedChecks : kMaxFailedChecks))
        return;
    mReadyTimer->stop();
    abandonProbe();
    if (mFound) {
        giveUpFoundDaemon();
        return;
    }
    qWarning("drovik rpc is not ready after %d retry, abort", mFailedChecks);
    fatal(tr("%1 client failed to initialize").arg(brandName()));
}

void DaemonManager::abandonProbe()
{
    if (!mProbe)
        return;
    {
        std::lock_guard<std::mutex> lock(mProbe->mutex);
        mProbe->owner = nullptr;
    }
    mProbe.reset();
}

void DaemonManager::onDaemonFinished(int exit_code, QProcess::ExitStatus exit_status)
{
    // On a signal Qt gives its number as the code.
    if (exit_status == QProcess::NormalExit)
        qWarning("Drovik daemon process exited with code %d", exit_code);
    else if (mState == DROVIK_EXITING || mState == DAEMON_SUSPENDED)
        qWarning("Drovik daemon process was killed (signal %d)", exit_code);
    else
        qWarning("Drovik daemon process crashed (signal %d)", exit_code);
    if (sender() != mProcess && mProcess)
        return; // an earlier process that ended after a new one was started
    daemonEnded();
}

void DaemonManager::daemonEnded()
{
    if (mState == DAEMON_SUSPENDED)
        return; // stopped on purpose; resumeDaemon starts it again
    if (mState == DAEMON_CONNECTING) {
        mReadyTimer->stop();
        abandonProbe();
        scheduleRestart();
    } else if (mState != DROVIK_EXITING) {
        transitionState(DAEMON_DEAD);
        emit daemonDead();
        scheduleRestart();
    }
}

// A program that cannot be run at all never reports started or finished;
// treat it like an early end so the restart limit ends in the fatal path.
void DaemonManager::onDaemonError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart || sender() != mProcess)
        return;
    // Said on the console too: the log may not be where the user looks.
    const QString text = QStringLiteral("Cannot start the sync daemon %1: %2. It is looked for beside the applet "
                                        "(%3), then in its installed folder, or where ZELVORA_DAEMON_PATH names "
                                        "it.")
                             .arg(mProcess->program(), mProcess->errorString(),
                                  QCoreApplication::applicationDirPath());
    qWarning("%s", qUtf8Printable(text));
    fprintf(stderr, "%s\n", qUtf8Printable(text));
    if (mState != DROVIK_EXITING && mState != DAEMON_SUSPENDED)
        scheduleRestart();
}

void DaemonManager::scheduleRestart()
{
    const bool connected = mAppletRpcConnected && mAppletRpcConnected();
    const int limit = connected ? kRestartLimitConnected : kRestartLimitUnconnected;
    if (++mRestartCount < limit) {
        QTimer::singleShot(kRestartDelayMsec, this, &DaemonManager::restartDrovikDaemon);
        return;
    }
    qWarning("reaching max tries of restarting drovik daemon, aborting");
    fatal(tr("%1 exited unexpectedly").arg(brandName()));
}

void DaemonManager::restartDrovikDaemon()
{
    if (mState == DROVIK_EXITING || mState == DAEMON_SUSPENDED)
        return;
    qWarning("Trying to restart drovik daemon");
    startDrovikDaemon();
}

void DaemonManager::systemShutDown()
{
    transitionState(DROVIK_EXITING);
}

// SIGTERM lets the daemon stop syncing and close its databases; SIGKILL
// only when that has not ended it within waitMsec. True once it has ended.
bool DaemonManager::endProcess(QProcess *process, int waitMsec)
{
    if (process->state() == QProcess::NotRunning)
        return true;
    qWarning("[Daemon Mgr] asking the daemon to stop");
    process->terminate();
    if (!process->waitForFinished(waitMsec)) {
        qWarning("[Daemon Mgr] the daemon did not stop in %d ms, killing it", waitMsec);
        process->kill();
        process->waitForFinished(kKillWaitMsec);
    }
    return process->state() == QProcess::NotRunning;
}

void DaemonManager::stopDaemon()
{
    mReadyTimer->stop();
    abandonProbe();
    if (mFound) {
        mFound->stop(kStopWaitMsec);
        dropFoundDaemon();
    }
    if (!mProcess)
        return;
    endProcess(mProcess, kStopWaitMsec);
    mProcess = nullptr;
}

bool DaemonManager::suspendDaemon(int waitMsec)
{
    if (mState == DROVIK_EXITING)
        return false;
    // First: an end seen while waiting below must not count as a death.
    transitionState(DAEMON_SUSPENDED);
    mReadyTimer->stop();
    abandonProbe();
    const bool ended = mFound ? mFound->stop(waitMsec) : !mProcess || endProcess(mProcess, waitMsec);
    if (!ended) {
        qWarning("[Daemon Mgr] the daemon is still running");
        return false;
    }
    dropFoundDaemon();
    mProcess = nullptr;
    return true;
}

void DaemonManager::resumeDaemon()
{
    if (mState != DAEMON_SUSPENDED)
        return;
    if (mProcess || mFound) {
        // It would not end: see whether it still answers.
        transitionState(DAEMON_CONNECTING);
        mReadyTimer->start(kReadyCheckMsec);
        return;
    }
    startDrovikDaemon();
}

void DaemonManager::transitionState(int newState)
{
    qDebug("daemon mgr: %s => %s", qUtf8Printable(stateToStr(mState)),
           qUtf8Printable(stateToStr(newState)));
    mState = newState;
}

void DaemonManager::fatal(const QString &text)
{
    mPrompts.fatal(text);
}
