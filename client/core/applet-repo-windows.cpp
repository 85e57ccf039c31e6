/*
 * Opens the windows that belong to one library. Set-up pages go onto the wizard's stack and lead
 * to the done page once they confirm, while the share and download dialogs stand alone and delete
 * themselves on closing. The cloud browser and the share dialog need a valid account and library
 * and otherwise do nothing.
 */
#include "client/core/applet-repo-windows.h"

#include <QDialog>

#include "client/ui/accounts/account-view.h"
#include "client/ui/file-browser/file-browser-manager.h"
#include "client/ui/library-setup/download-repo-dialog.h"
#include "client/ui/library-setup/wizard-done.h"
#include "client/ui/sharing/share-dialog.h"
#include "client/ui/window-services.h"
#include "client/ui/wizard/wizard-download.h"
#include "client/ui/wizard/wizard-main-page.h"
#include "client/ui/wizard/wizard-page.h"
#include "client/ui/wizard/wizard-sync.h"

namespace {

// The library's page reports success with confirm(); the done page follows.
void showDone()
{
    auto *done = new wizard_done(nullptr);
    done->setAttribute(Qt::WA_DeleteOnClose);
    pushWizardPage(done, true);
    // The account view may not exist; when it does, its refresh signal tells listeners that the
    // libraries have changed.
    if (AccountView *view = AccountView::instance())
        emit view->refresh();
}

template <typename Page> void openLibraryPage(const ServerRepo &repo, QWidget *parent)
{
    // The page gets the address of the caller's library, so repo must be alive at least while the
    // page is constructed.
    auto *page = new Page(parent, &repo, true);
    page->setAttribute(Qt::WA_DeleteOnClose);
    pushWizardPage(page, true);
    // The page is the connection's context, so the link ends with it.
    QObject::connect(page, &Page::confirm, page, &showDone);
}

} // namespace

void AppletRepoWindows::startSetup(SetupFlow flow, const ServerRepo &repo, QWidget *parent)
{
    switch (flow) {
    case SetupFlow::DownloadAndSync:
        openLibraryPage<Wizard_download>(repo, parent);
        break;
    case SetupFlow::SyncExistingFolder:
        openLibraryPage<WizardSync>(repo, parent);
        break;
    // This flow starts without a fixed library, so repo and parent are not used.
    case SetupFlow::Wizard:
        Wizard_main_page::openOnStack();
        break;
    }
}

void AppletRepoWindows::openCloudBrowser(const Account &account, const ServerRepo &repo,
                                         const QString &path)
{
    if (!account.isValid() || !repo.isValid())
        return;
    FileBrowserManager::instance()->openOrActivateDialog(account, repo, path);
}

void AppletRepoWindows::openShareDialog(const Account &account, const ServerRepo &repo, QWidget *parent)
{
    if (!account.isValid() || !repo.isValid())
        return;
    // The path "/" shares the library's root folder.
    auto *dialog = new ShareDialog(mServices, account, repo.id, repo.name, QStringLiteral("/"), false,
                                   ShareDialog::MODE_BASE, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// The dialog stays hidden: it asks the server for the download information
// and hands the library to the daemon, or says why it could not.
void AppletRepoWindows::resyncInto(const Account &account, const ServerRepo &repo, const QString &worktree,
                                   QWidget *parent)
{
    auto *dialog = new DownloadRepoDialog(mServices, account, repo, QString(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMergeWithExisting(worktree);
    // Resync mode is left off for encrypted libraries; the merge folder is set for both kinds.
    if (!repo.encrypted)
        dialog->setResyncMode();
    dialog->sendDownloadRequest();
}
