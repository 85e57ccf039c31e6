/*
 * Answers the command channels by raising the main window through gApplet and by looking accounts
 * and libraries up in the account manager and the repo service.
 */
#include "client/core/applet-channel-hooks.h"

#include "client/api/account-manager.h"
#include "client/core/applet.h"
#include "client/daemon-link/local-repo.h"
#include "client/services/daemon-repo-records.h"
#include "client/services/repo-service.h"
#include "client/ui/main-window/main-window.h"

void AppletChannelUi::showMainWindow()
{
    if (MainWindow *window = gApplet ? gApplet->mainWindow() : nullptr)
        window->showWindow();
    else
        qInfo("[command channels] activated before the main window exists");
}

AppletChannelAccounts::AppletChannelAccounts(AccountManager &accounts) : mAccounts(accounts)
{
    // Made here, on the GUI thread: the channels' threads only read it.
    RepoService::instance();
}

Account AppletChannelAccounts::accountForRepo(const QString &repoId) const
{
    return mAccounts.getAccountByRepo(repoId);
}

Account AppletChannelAccounts::accountThrough(const QString &repoId, DrovikRpcClient &rpc) const
{
    // Looks the library up over the caller's own connection instead of the applet's client. The
    // records hold a reference to rpc, which is fine because they end with this call.
    DaemonRepoRecords records([&rpc] { return &rpc; });
    return mAccounts.lookupAccountByRepo(repoId, &records);
}

Account AppletChannelAccounts::accountOf(const LocalRepo &repo) const
{
    // The daemon client that read the list has looked it up already.
    return repo.account;
}

ServerRepo AppletChannelAccounts::serverRepo(const QString &repoId) const
{
    return RepoService::instance()->getRepo(repoId);
}
