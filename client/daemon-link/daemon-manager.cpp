#include "client/daemon-link/daemon-manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "client/core/applet.h"
#include "client/daemon-link/rpc-client.h"
#include "client/utils/brand.h"
#include "client/utils/process-utils.h"

namespace {

constexpr int kReadyCheckMsec = 1000;
constexpr int kRestartDelayMsec = 2000;
constexpr int kMaxFailedChecks = 15;
constexpr int kKillWaitMsec = 50;
constexpr int kRestartLimitConnected = 10;
constexpr int kRestartLimitUnconnected = 2;

} // namespace

DaemonManager::DaemonManager()
{
    mReadyTimer = new QTimer(this);
    connect(mReadyTimer, &QTimer::timeout, this, &DaemonManager::checkDaemonReady);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &DaemonManager::systemShutDown);
}

DaemonManager::~DaemonManager()
{
    // The end of a daemon we kill on the way out is no death to report.
    mState = DROVIK_EXITING;
    stopDaemon();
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
    // Never looked up through PATH: only the daemon installed with us runs.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zelvora-daemon"));
}

QString DaemonManager::stateToStr(int state)
{
    static const char *const names[] = {"init", "starting", "connecting",
                                        "connected", "dead", "drovik_exiting"};
    if (state < DAEMON_INIT || state > DROVIK_EXITING)
        return QString();
    return QString::fromLatin1(names[state]);
}

void DaemonManager::startDrovikDaemon()
{
    const QString program = daemonProgram();
    // A daemon left over from an earlier client would hold the socket.
    if (mFirstStart)
        killAllProcessesByName(QFileInfo(program).fileName().toUtf8().constData());

    mProcess = new QProcess(this);
    connect(mProcess, &QProcess::started, this, &DaemonManager::onDaemonStarted);
    connect(mProcess, &QProcess::finished, this, &DaemonManager::onDaemonFinished);
    connect(mProcess, &QProcess::errorOccurred, this, &DaemonManager::onDaemonError);

    const QStringList args = {QStringLiteral("-c"), mConfigDir, QStringLiteral("-d"), mDataDir,
                              QStringLiteral("-w"), mWorktreeDir};
    mProcess->start(program, args, QIODevice::ReadWrite);
    qWarning("starting zelvora-daemon!: %s", qUtf8Printable(args.join(QLatin1Char(' '))));
    transitionState(DAEMON_STARTING);
}

void DaemonManager::onDaemonStarted()
{
    qDebug("drovik daemon is now running, checking if the service is ready");
    mReadyTimer->start(kReadyCheckMsec);
    transitionState(DAEMON_CONNECTING);
}

void DaemonManager::checkDaemonReady()
{
    if (isDaemonReady()) {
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
        return;
    }
    qDebug("drov daemon is not ready");
    if (++mFailedChecks > kMaxFailedChecks) {
        qWarning("drovik rpc is not ready after %d retry, abort", mFailedChecks);
        mReadyTimer->stop();
        fatal(tr("%1 client failed to initialize").arg(getBrand()));
    }
}

bool DaemonManager::isDaemonReady()
{
    DrovikRpcClient client;
    if (!client.tryConnectDaemon())
        return false;
    QString value;
    return client.getConfig(QStringLiteral("use_proxy"), &value) == 0;
}

void DaemonManager::onDaemonFinished(int exit_code, QProcess::ExitStatus exit_status)
{
    const bool crashed = exit_status == QProcess::CrashExit && mState != DROVIK_EXITING;
    qWarning("Drovik daemon process %s with code %d ", crashed ? "crashed" : "exited normally",
             exit_code);
    if (sender() != mProcess && mProcess)
        return; // an earlier process that ended after a new one was started
    if (mState == DAEMON_CONNECTING) {
        mReadyTimer->stop();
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
    qWarning("failed to start zelvora-daemon %s: %s", qUtf8Printable(daemonProgram()),
             qUtf8Printable(mProcess->errorString()));
    if (mState != DROVIK_EXITING)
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
    fatal(tr("%1 exited unexpectedly").arg(getBrand()));
}

void DaemonManager::restartDrovikDaemon()
{
    if (mState == DROVIK_EXITING)
        return;
    qWarning("Trying to restart drovik daemon");
    startDrovikDaemon();
}

void DaemonManager::systemShutDown()
{
    transitionState(DROVIK_EXITING);
}

void DaemonManager::stopDaemon()
{
    mReadyTimer->stop();
    if (!mProcess)
        return;
    qWarning("[Daemon Mgr] stopping drovik daemon");
    mProcess->kill();
    mProcess->waitForFinished(kKillWaitMsec);
    mProcess = nullptr;
}

void DaemonManager::transitionState(int newState)
{
    qDebug("daemon mgr: %s => %s", qUtf8Printable(stateToStr(mState)),
           qUtf8Printable(stateToStr(newState)));
    mState = newState;
}

void DaemonManager::fatal(const QString &text)
{
    if (mFatalHandler)
        mFatalHandler(text);
    else if (gApplet)
        gApplet->errorAndExit(text);
    else
        QCoreApplication::exit(1);
}
