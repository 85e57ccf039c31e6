#include "client/core/applet-channel-hooks.h"

#include <QGuiApplication>

#include "client/api/account-manager.h"
#include "client/core/applet.h"
#include "client/daemon-link/local-repo.h"
#include "client/services/repo-service.h"
#include "client/ui/main-window/main-window.h"

namespace {

// A request from outside must never leave a modal box where no one can
// close it: without a screen the text only goes to the log.
bool haveDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return gApplet && !platform.isEmpty() && platform != QLatin1String("offscreen")
        && platform != QLatin1String("minimal");
}

} // namespace

void AppletChannelUi::showMainWindow()
{
    if (MainWindow *window = gApplet ? gApplet->mainWindow() : nullptr)
        window->showWindow();
    else
        qInfo("[command channels] activated before the main window exists");
}

void AppletChannelUi::warningBox(const QString &text)
{
    if (haveDisplay())
        gApplet->warningBox(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

void AppletChannelUi::messageBox(const QString &text)
{
    if (haveDisplay())
        gApplet->messageBox(text);
    else
        qInfo("%s", qUtf8Printable(text));
}

AppletChannelAccounts::AppletChannelAccounts()
{
    // Made here, on the GUI thread: the channels' threads only read it.
    RepoService::instance();
}

Account AppletChannelAccounts::accountForRepo(const QString &repoId) const
{
    AccountManager *accounts = gApplet ? gApplet->accountManager() : nullptr;
    return accounts ? accounts->getAccountByRepo(repoId) : Account();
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
