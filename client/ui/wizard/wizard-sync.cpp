/*
 * Checks the folder to be synchronised and starts the clone task once the library's download
 * information arrives. validateTarget leaves the accepted path in mSyncPath and
 * onDownloadRepoRequestSuccess reads it later, so a successful check must come before the request.
 * If the task starts, the page emits confirm and finishes; if not, it stays open for another try.
 */
#include "client/ui/wizard/wizard-sync.h"

#include <QFileInfo>
#include <QIcon>
#include <QPushButton>

#include "client/daemon-link/rpc-client.h"
#include "client/services/library-setup-service.h"
#include "client/services/repo-service.h"
#include "client/ui/library-setup/wizard-summary.h"
#include "client/ui/library-setup/local-libraries.h"
#include "client/ui/window-services.h"
#include "client/ui/wizard/wizard-folders.h"
#include "client/ui/wizard/wizard-page.h"
#include "client/ui/wizard/wizard-repo-list.h"

WizardSync::WizardSync(QWidget *parent, const ServerRepo *repo, bool fromLibraryTree)
    : WizardLibraryPage(parent, repo, fromLibraryTree, SyncForm)
{
    lISelectFolder->setToolTip(tr("Select folder for sync"));
    lISelectName->setToolTip(tr("Select the library to synchronize"));
    // No folder is proposed: the user names the one to keep in sync.
    updateSections();
}

bool WizardSync::validateTarget()
{
    // Cleared first, so that a refused folder does not leave an earlier accepted path behind.
    mSyncPath.clear();
    const QString folder = chosenFolder();
    const QString refused = refusedSyncFolderReason(folder);
    if (!refused.isEmpty()) {
        warn(refused);
        return false;
    }
    const QFileInfo info(folder);
    // Tested before isDir, which is also false for a missing path and would lead to the wrong
    // message.
    if (!info.exists()) {
        warn(tr("\"%1\" folder is not exist, please choose a existing folder.").arg(folder));
        return false;
    }
    if (!info.isDir()) {
        warn(tr("\"%1\" not a folder, please choose a different folder.").arg(folder));
        return false;
    }
    QString localName;
    // A folder that already belongs to a local library is refused, and localName names that
    // library in the message.
    if (findLocalRepoByPath(folder, &localName)) {
        warn(tr("Conflicting with existing library \"%1\", please choose a different folder.").arg(localName));
        return false;
    }
    mSyncPath = folder;
    return true;
}

QPixmap WizardSync::summaryPicture() const
{
    return QIcon(":/images/main-panel/library-normal.svg").pixmap(40);
}

int WizardSync::summaryKind() const
{
    return wizard_summary::Synchronize;
}

void WizardSync::onDownloadRepoRequestSuccess(const RepoDownloadInfo &info)
{
    LibrarySetupRequest request = LibrarySetupRequest::fromDownloadInfo(info);
    // The fields set from here on are this page's own: the library's name, the folder
    // validateTarget accepted and the password from the form.
    request.kind = LibrarySetupRequest::Clone;
    request.repoName = mRepo.name;
    request.folder = mSyncPath;
    request.password = password();
    QString error;
    LibrarySetupService *setup = wizardServices().librarySetup;
    // A missing service and a negative result share one failure path; without the service, error
    // stays empty.
    if (!setup || setup->start(request, &error) < 0) {
        warn(tr("Failed to add download task:\n %1").arg(cloneTaskErrorText(error, mSyncPath)));
        // The page stays open, so the inputs must work again for the user to change something and
        // retry.
        setInputsEnabled(true);
        return;
    }
    syncSelectedLibrary();
    // Emitted while this page is still on the stack: the main page answers by pushing the done
    // page on top, and finishPage then removes this one from beneath it.
    emit confirm();
    finishPage(this, QDialog::Accepted);
}

void WizardSync::syncSelectedLibrary()
{
    if (mFromLibraryTree || !mReposTab)
        return;
    // Points into the list's own storage, so it is used only within this call.
    const ServerRepo *selected = mReposTab->selectedRepo();
    DrovikRpcClient *rpc = wizardServices().rpcClient();
    if (!selected || !rpc)
        return;
    // Only a library already synced here has a local id to sync; a request
    // with an empty id is never sent.
    for (const LocalRepo &local : RepoService::instance()->localRepos()) {
        if (local.id == selected->id && !local.id.isEmpty()) {
            rpc->sync(local.id);
            return;
        }
    }
}
