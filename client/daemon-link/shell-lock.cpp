/*
 * Runs a lock or unlock request in two halves. lockShellItem finds the library's account, stops
 * when it is missing or not pro, and sends the request; lockDone takes the answer and either warns
 * the user or passes the new state to the daemon. The accounts, dialogs, prompts and daemon client
 * come from channelHooks(), which must be filled in before the first call.
 */
#include "client/daemon-link/shell-lock.h"

#include <QCoreApplication>

#include "client/daemon-link/local-repo.h"
#include "client/daemon-link/rpc-client.h"
#include "client/utils/user-prompts.h"

namespace {

// A free function has no tr() of its own. The context name must match the one in the translation
// files, or the untranslated text is shown.
QString tr(const char *text)
{
    return QCoreApplication::translate("DrovikAppletRpcServer", text);
}

const char *opName(bool lock)
{
    return lock ? "lock" : "unlock";
}

void note(const ShellTrace &trace, const QString &line)
{
    // Without a trace the line does not reach the log either.
    if (!trace)
        return;
    trace(line);
    qWarning("[rpc server] %s", qUtf8Printable(line));
}

void lockDone(const ShellItem &item, bool lock, const ShellTrace &trace, const QString &error)
{
    const QString op = QLatin1String(opName(lock));
    if (!error.isEmpty()) {
        // One arg() call with several values replaces all places in a single pass, so a path
        // containing "%1" is not taken for a place itself.
        note(trace, QStringLiteral("%1 api request failed repo_id=%2 path=%3 error=%4")
                        .arg(op, item.repoId, item.pathInRepo, error));
        channelHooks().prompts->warning(
            QStringLiteral("%1: %2").arg(lock ? tr("Failed to lock file") : tr("Failed to unlock file"), error));
        return;
    }
    note(trace, QStringLiteral("%1 api request succeeded repo_id=%2 path=%3").arg(op, item.repoId, item.pathInRepo));
    DrovikRpcClient *daemon = channelHooks().daemonClient();
    LocalRepo repo;
    // The server has already agreed by now, so a missing daemon or library only means that its
    // lock record is not updated.
    if (daemon && daemon->getRepo(item.repoId, &repo) == 0 && repo.isValid())
        daemon->markFileLockState(item.repoId, item.pathInRepo, lock);
}

} // namespace

void lockShellItem(const ShellItem &item, bool lock, const ShellTrace &trace)
{
    const QString op = QLatin1String(opName(lock));
    note(trace, QStringLiteral("%1 request repo_id=%2 path=%3").arg(op, item.repoId, item.pathInRepo));
    const Account account = channelHooks().accounts->accountForRepo(item.repoId);
    if (!account.isValid()) {
        note(trace, QStringLiteral("%1 request failed: no account for repo_id=%2").arg(op, item.repoId));
        return;
    }
    note(trace, QStringLiteral("%1 matched account host=%2 username=%3 display_name=%4 pro=%5")
                    .arg(op, account.serverUrl.host(), account.username, account.accountInfo.name,
                         QLatin1String(account.isPro() ? "true" : "false")));
    if (!account.isPro()) {
        note(trace, QStringLiteral("%1 rejected: account is not pro repo_id=%2").arg(op, item.repoId));
        channelHooks().prompts->warning(tr("Only pro users can lock/unlock file."));
        return;
    }
    note(trace, QStringLiteral("sending %1 api request repo_id=%2 path=%3").arg(op, item.repoId, item.pathInRepo));
    // The callback holds its own copies, so it can run after lockShellItem has returned and its
    // references are gone.
    channelHooks().lockDialogs->requestLock(account, item, lock, [item, lock, trace](const QString &error) {
        lockDone(item, lock, trace, error);
    });
}
