#include "client/core/running-client-commands.h"

#include <QCoreApplication>
#include <QLockFile>
#include <cstdio>

#include "client/core/settings-manager.h"
#include "client/core/shell-command-log.h"
#include "client/core/single-instance.h"
#include "client/core/uninstall-dialog.h"
#include "client/daemon-link/daemon-manager.h"
#include "client/daemon-link/daemon-processes.h"
#include "client/utils/brand.h"
#include "client/utils/registry.h"

namespace {

// A client asked to quit is given this long to let go of its lock.
constexpr int kUninstallLockWaitMsec = 5000;

// The applet's own RPC server and its client are not built yet, so there is
// never a running client to reach; every mode takes its "cannot connect"
// path. The connected calls plug in here.
bool connectRunningClient()
{
    return false;
}

} // namespace

void sendPingCommand()
{
    if (!connectRunningClient())
        printf("failed to connect to applet rpc server\n");
}

void sendExitCommand()
{
    if (!connectRunningClient())
        printf("failed to connect to applet rpc server\n");
}

bool runShellSyncNow(const QString &)
{
    if (!connectRunningClient()) {
        writeShellCommandLog(QStringLiteral("sync_now failed to connect to applet rpc server"));
        return false;
    }
    return false;
}

bool runShellLockCommand(const QString &, bool lock)
{
    const char *action = lock ? "lock" : "unlock";
    if (!connectRunningClient()) {
        writeShellCommandLog(QStringLiteral("%1 failed to connect to applet rpc server").arg(QLatin1String(action)));
        qWarning("[shell cmd] failed to connect to applet rpc server for %s", action);
        return false;
    }
    return false;
}

bool forwardOpenFileUrl(int argc, char **argv)
{
    if (argc < 2 || !QByteArray(argv[1]).startsWith("drovik://openfile"))
        return false;
    return connectRunningClient();
}

bool activateRunningInstance()
{
    return connectRunningClient();
}

bool shouldKeepConfigOnUninstall()
{
    return readPreconfigureInt(QStringLiteral("PreconfigureKeepConfigWhenUninstall")) != 0;
}

void runUninstallFlow()
{
    sendExitCommand();
    // Nothing goes from under a running client: its lock, held until the
    // flow ends, also keeps a new one from starting meanwhile.
    QLockFile lock(singleInstanceLockPath());
    if (!lock.tryLock(kUninstallLockWaitMsec)) {
        fprintf(stderr, "%s\n",
                qUtf8Printable(QObject::tr("%1 Client is still running; close it and try again. Nothing was removed.")
                                   .arg(getBrand())));
        return;
    }
    // Read before the settings are cleared: they hold the override that
    // says where the configuration directory is.
    const UserDataFolders folders = findUserDataFolders();
    stopDaemonsOfDataDir(DaemonManager::daemonProgram(), folders.dataDir);
    setAutoStart(false);
    if (shouldKeepConfigOnUninstall())
        return;
    SettingsManager::removeAllSettings();
    auto *dialog = new UninstallHelperDialog(nullptr, folders);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    QCoreApplication::exec();
}
