/*
 * Carries out the command-line modes that act on a running client, and lets a second instance hand
 * over a link or bring the first one up. Each request opens its own connection through
 * connectRunningClient and takes a failed connect as "no client". runClientCommand picks the
 * function for a mode and gives the exit status. runUninstallFlow goes further: it asks the client
 * to quit, takes its lock, stops the daemons and leaves the rest to a dialog.
 */
#include "client/core/running-client-commands.h"

#include <QApplication>
#include <QLockFile>
#include <QUrl>
#include <cstdio>
#include <memory>

#include "client/core/command-line.h"
#include "client/core/shell-command-log.h"
#include "client/core/single-instance.h"
#include "client/core/uninstall-dialog.h"
#include "client/daemon-link/applet-rpc-server.h"
#include "client/daemon-link/daemon-manager.h"
#include "client/daemon-link/daemon-processes.h"
#include "client/services/settings-manager.h"
#include "client/utils/brand.h"
#include "client/utils/registry.h"

namespace {

// A client asked to quit is given this long to let go of its lock.
constexpr int kUninstallLockWaitMsec = 5000;

// A client of the running applet's service, or null when none answers.
std::unique_ptr<DrovikAppletRpcServer::Client> connectRunningClient()
{
    auto client = DrovikAppletRpcServer::getClient();
    if (!client->connect())
        return nullptr;
    return client;
}

const char *okText(bool ok)
{
    return ok ? "ok" : "failed";
}

} // namespace

void sendPingCommand()
{
    const auto client = connectRunningClient();
    if (!client) {
        printf("failed to connect to applet rpc server\n");
        return;
    }
    QString reply;
    if (client->ping(&reply))
        printf("response: %s\n", qUtf8Printable(reply));
    else
        printf("failed to send ping command\n");
}

void sendExitCommand()
{
    const auto client = connectRunningClient();
    if (!client) {
        printf("failed to connect to applet rpc server\n");
        return;
    }
    printf(client->exit() ? "exit command: success\n" : "exit command: failed\n");
}

// A failed connect and a failed request both give false, which becomes exit status 1; the log
// tells them apart.
bool runShellSyncNow(const QString &repoId)
{
    const auto client = connectRunningClient();
    if (!client) {
        writeShellCommandLog(QStringLiteral("sync_now failed to connect to applet rpc server"));
        return false;
    }
    const bool ok = client->syncNow(repoId);
    writeShellCommandLog(QStringLiteral("sync_now repo_id=%1 result=%2").arg(repoId, QLatin1String(okText(ok))));
    return ok;
}

bool runShellLockCommand(const QString &payload, bool lock)
{
    const char *action = lock ? "lock" : "unlock";
    const auto client = connectRunningClient();
    if (!client) {
        writeShellCommandLog(QStringLiteral("%1 failed to connect to applet rpc server").arg(QLatin1String(action)));
        qWarning("[shell cmd] failed to connect to applet rpc server for %s", action);
        return false;
    }
    // The payload goes to the client as given; nothing here parses it.
    const bool ok = lock ? client->lockFile(payload) : client->unlockFile(payload);
    writeShellCommandLog(
        QStringLiteral("%1 payload=%2 result=%3").arg(QLatin1String(action), payload, QLatin1String(okText(ok))));
    qWarning("[shell cmd] %s payload=%s result=%s", action, qUtf8Printable(payload), okText(ok));
    return ok;
}

bool forwardOpenFileUrl(const QByteArray &firstArgument)
{
    // Any other argument is turned down before a connection is tried. False also covers a missing
    // client and a failed request, after which main goes on to activateRunningInstance.
    if (!firstArgument.startsWith("drovik://openfile"))
        return false;
    const auto client = connectRunningClient();
    // Tolerant parsing accepts a link with a stray space or percent sign, which strict parsing
    // would reject.
    return client && client->openDrovikUrl(QUrl::fromEncoded(firstArgument, QUrl::TolerantMode));
}

bool activateRunningInstance()
{
    const auto client = connectRunningClient();
    return client && client->activate();
}

bool shouldKeepConfigOnUninstall()
{
    // Any nonzero value keeps the configuration.
    return readPreconfigureInt(QStringLiteral("PreconfigureKeepConfigWhenUninstall")) != 0;
}

int runUninstallFlow()
{
    // The outcome is not checked, because the lock decides: with no client it is free at once, and
    // a client that stays on keeps it past the 5000 ms wait.
    sendExitCommand();
    // Nothing goes from under a running client: its lock, held until the
    // flow ends, also keeps a new one from starting meanwhile.
    QLockFile lock(singleInstanceLockPath());
    if (!lock.tryLock(kUninstallLockWaitMsec)) {
        fprintf(stderr, "%s\n",
                qUtf8Printable(QObject::tr("%1 Client is still running; close it and try again. Nothing was removed.")
                                   .arg(brandName())));
        return 1;
    }
    // Read before the settings are cleared: they hold the override that
    // says where the configuration directory is.
    const UserDataFolders folders = findUserDataFolders();
    stopDaemonsOfDataDir(DaemonManager::daemonProgram(), folders.dataDir);
    setAutoStart(false);
    // Keeping the configuration counts as success: the daemons have been told to stop and
    // autostart is off by now, while settings and folders stay.
    if (shouldKeepConfigOnUninstall())
        return 0;
    // The dialog asks before anything goes; without it nothing does.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        fprintf(stderr, "%s\n",
                qUtf8Printable(QObject::tr("There is no display to ask on; the settings and data of %1 Client "
                                           "stay.")
                                   .arg(brandName())));
        return 1;
    }
    SettingsManager::removeAllSettings();
    auto *dialog = new UninstallHelperDialog(nullptr, folders);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // The GUI set-up turned off quitting with the last window, so this loop runs until something
    // calls quit(), with the lock still held.
    QCoreApplication::exec();
    return 0;
}

int runClientCommand(const CommandLine &options)
{
    switch (options.mode) {
    // Ping and Stop report through the printed line alone; their status is 0 either way.
    case CommandLine::Ping: sendPingCommand(); return 0;
    case CommandLine::Stop: sendExitCommand(); return 0;
    case CommandLine::RemoveUserData: return runUninstallFlow();
    case CommandLine::ShellSyncNow: return runShellSyncNow(options.modeArgument) ? 0 : 1;
    case CommandLine::ShellLockFile: return runShellLockCommand(options.modeArgument, true) ? 0 : 1;
    case CommandLine::ShellUnlockFile: return runShellLockCommand(options.modeArgument, false) ? 0 : 1;
    // The remaining modes are dealt with in main and do not reach this function.
    default: return 1;
    }
}
