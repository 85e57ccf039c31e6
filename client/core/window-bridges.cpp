// The constructors the cloud file browser still calls without handing in
// what the window uses: they take it from the applet. Each goes once the
// browser's windows pass the account store, settings and prompts they are
// handed.
#include "client/api/account-manager.h"
#include "client/core/applet.h"
#include "client/ui/repos/repo-password-dialog.h"
#include "client/ui/settings/choose-office-dialog.h"
#include "client/ui/tabs/logout-view.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"

namespace {

AccountManager *bridgedAccounts()
{
    return gApplet ? gApplet->accountManager() : nullptr;
}

UserPrompts &bridgedPrompts()
{
    return gApplet && gApplet->windowServices().prompts ? *gApplet->windowServices().prompts : userPrompts();
}

} // namespace

LogoutView::LogoutView(QWidget *parent) : LogoutView(bridgedAccounts(), parent) {}

ChooseOfficeDialog::ChooseOfficeDialog(const QString &filePath, QWidget *parent)
    : ChooseOfficeDialog(filePath, gApplet ? gApplet->settingsManager() : nullptr, parent)
{
}

SetRepoPasswordDialog::SetRepoPasswordDialog(const ServerRepo &repo, QWidget *parent)
    : SetRepoPasswordDialog(repo, bridgedAccounts() ? bridgedAccounts()->currentAccount() : Account(),
                            bridgedPrompts(), parent)
{
}
