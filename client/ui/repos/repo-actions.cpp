/*
 * Turns each request from a library tree into daemon calls, server requests or windows. run() is
 * the single entry: it picks a handler by action and passes it the server record, the local record
 * or neither. Daemon work is done before the handler returns, while deleting a library and leaving
 * a share finish later in slots. mDeleting ties a deletion to its later success signal; leaving a
 * share reads the library's id from the request itself. Handlers that change what the daemon holds
 * mostly end by having the view update its actions.
 */
#include "client/ui/repos/repo-actions.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include "client/api/account-manager.h"
#include "client/api/requests-shares.h"
#include "client/daemon-link/rpc-client.h"
#include "client/filebrowser/data-manager.h"
#include "client/services/auto-login-service.h"
#include "client/services/desktop-open.h"
#include "client/services/repo-service.h"
#include "client/services/service-hooks.h"
#include "client/ui/repos/repo-detail-dialog.h"
#include "client/ui/repos/repo-tree-view.h"
#include "client/ui/repos/sync-errors-dialog.h"
#include "client/ui/repos/repo-windows.h"
#include "client/ui/repos/sync-error-store.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/desktop-helpers.h"
#include "client/utils/paths.h"
#include "client/utils/sync-error-texts.h"
#include "client/utils/user-prompts.h"

namespace {

// Library names go into message texts that may hold markup, so a name such as "a<b" must arrive as
// "a&lt;b" to be shown literally.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// mServices is kept as a reference, so its members are read at the time of each action, not copied
// here.
RepoActions::RepoActions(RepoTreeView *view, const WindowServices &services)
    : QObject(view), mView(view), mServices(services)
{
    connect(view, &RepoTreeView::actionRequested, this, &RepoActions::run);
    // This connection is made once, at construction, and only if a data manager is present by
    // then; deleteRepo() relies on it to learn of the success.
    if (mServices.dataManager)
        connect(mServices.dataManager, &DataManager::removeDirentSuccess, this, &RepoActions::onRemoveDirentSuccess);
}

// Asked for at each use instead of being stored, and it can be null: callers test it before they
// talk to the daemon.
DrovikRpcClient *RepoActions::rpc() const
{
    return mServices.rpcClient();
}

// The process's when a test hands in none.
UserPrompts &RepoActions::prompts() const
{
    return mServices.prompts ? *mServices.prompts : userPrompts();
}

// Without an account manager this gives a default Account, so callers that need a usable one check
// isValid() first.
Account RepoActions::currentAccount() const
{
    return mServices.accounts ? mServices.accounts->currentAccount() : Account();
}

QString RepoActions::libraryWebPath(const ServerRepo &repo)
{
    // Both values go in through one arg() call, which fills the two markers in a single pass. With
    // chained calls, a "%2F" inside the encoded id would be taken for the marker %2. A name "a/b
    // c" becomes "a%2Fb%20c" and so stays one path segment.
    return QStringLiteral("/library/%1/%2/")
        .arg(QString::fromUtf8(QUrl::toPercentEncoding(repo.id)),
             QString::fromUtf8(QUrl::toPercentEncoding(repo.name)));
}

// target is used by reference during the whole call, and cases such as ShowDetails and
// SetSyncInterval run a nested event loop. The caller has to keep the record alive until run()
// returns, even if the tree is refreshed meanwhile.
void RepoActions::run(RepoAction action, const RepoTarget &target)
{
    const ServerRepo &repo = target.repo;
    const LocalRepo &local = target.local;
    switch (action) {
    case RepoAction::DownloadSync:
        repoWindows()->startSetup(RepoWindows::SetupFlow::DownloadAndSync, repo, mView);
        break;
    case RepoAction::SyncExisting:
        repoWindows()->startSetup(RepoWindows::SetupFlow::SyncExistingFolder, repo, mView);
        break;
    case RepoAction::StartWizard:
        // The wizard is not bound to the row it was started from, hence the empty library record.
        repoWindows()->startSetup(RepoWindows::SetupFlow::Wizard, ServerRepo(), mView);
        break;
    case RepoAction::OpenLocalFolder:
        if (local.isValid())
            openLocalFolder(local);
        break;
    case RepoAction::ViewOnCloud:
        viewOnWeb(repo);
        break;
    case RepoAction::OpenCloudBrowser:
        if (currentAccount().isValid())
            repoWindows()->openCloudBrowser(currentAccount(), repo, QStringLiteral("/"));
        break;
    case RepoAction::Share:
        repoWindows()->openShareDialog(currentAccount(), repo, mView);
        break;
    case RepoAction::Delete:
        deleteRepo(repo);
        break;
    case RepoAction::LeaveShare:
        leaveShare(repo);
        break;
    case RepoAction::SyncNow:
        syncNow(local);
        break;
    case RepoAction::ToggleAutoSync:
        toggleAutoSync(local);
        break;
    case RepoAction::Unsync:
        unsync(local);
        break;
    case RepoAction::Resync:
        resync(local);
        break;
    case RepoAction::SetSyncInterval:
        setSyncInterval(local);
        break;
    case RepoAction::CancelDownload:
        cancelDownload(repo);
        break;
    case RepoAction::IgnoreMetadataError:
        fixMetadata(local, false);
        break;
    case RepoAction::RecheckMetadata:
        fixMetadata(local, true);
        break;
    case RepoAction::ViewSyncErrors:
        showSyncErrors();
        break;
    case RepoAction::ShowDetails: {
        // The dialog lives on the stack, which works because exec() returns only once it is
        // closed.
        RepoDetailDialog dialog(repo, local, RepoDetailDialog::daemonRead(), mView);
        dialog.exec();
        break;
    }
    }
}

void RepoActions::openLocalFolder(const LocalRepo &local)
{
    openFolderOrTell(local.worktree, mView);
}

// The dialog is one shared instance that may already be open behind other windows: its list is
// renewed before it is shown, and raise() and activateWindow() bring it to the front.
void RepoActions::showSyncErrors()
{
    SyncErrorsDialog *dialog = SyncErrorsDialog::instance();
    dialog->updateErrors();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    mView->updateActions();
}

// The page opens through the automatic login, which also tells the user
// when no browser takes it.
void RepoActions::viewOnWeb(const ServerRepo &repo)
{
    const Account account = currentAccount();
    if (!account.isValid())
        return;
    // Servers from 4.2.0 on get the page path with id and name; older ones, such as 4.1.9, get the
    // short form with the id alone.
    if (account.isAtLeastVersion(4, 2, 0)) {
        AutoLoginService::instance()->startAutoLogin(libraryWebPath(repo));
        return;
    }
    AutoLoginService::instance()->startAutoLogin(QStringLiteral("repo/") +
                                                 QString::fromUtf8(QUrl::toPercentEncoding(repo.id)));
}

void RepoActions::deleteRepo(const ServerRepo &repo)
{
    if (!prompts().yesOrNo(tr("Do you really want to delete library \"%1\"?").arg(escaped(repo.name)),
                           mView))
        return;
    // Noted before the request goes out, so that onRemoveDirentSuccess() finds the id whenever the
    // answer comes. The library is removed like an entry of the root folder, addressed by its
    // name.
    mDeleting.append(repo.id);
    if (mServices.dataManager)
        mServices.dataManager->removeDirent(repo.id, pathJoin(QStringLiteral("/"), repo.name));
}

void RepoActions::onRemoveDirentSuccess(const QString &, const QString &repoId)
{
    // The signal can also report removals this handler did not ask for; those ids are not in the
    // list and are left alone. removeAll() also clears an id that was noted twice, so a second
    // success for it does nothing.
    if (mDeleting.removeAll(repoId) > 0)
        RepoService::instance()->forgetServerRepo(repoId);
}

void RepoActions::leaveShare(const ServerRepo &repo)
{
    if (!prompts().yesOrNo(
            tr("Are you sure you want to leave the share \"%1\"?").arg(escaped(repo.name)), mView))
        return;
    // The request outlives this method; whichever of the two slots runs deletes it.
    auto *request = new UnshareRepoRequest(currentAccount(), repo.id, repo.owner);
    connect(request, &UnshareRepoRequest::success, this, &RepoActions::onUnshareSuccess);
    connect(request, &UnshareRepoRequest::failed, this, &RepoActions::onUnshareFailed);
    request->send();
}

void RepoActions::onUnshareSuccess()
{
    RepoService::instance()->requestRefresh(true);
    auto *request = qobject_cast<UnshareRepoRequest *>(sender());
    if (!request)
        return;
    // The request is still emitting its signal here, so it may only be deleted once control is
    // back in the event loop. Its id can therefore still be read below.
    request->deleteLater();
    LocalRepo local;
    // Only a result above 0 means that the daemon has the library; 0 means it does not, and a
    // negative one is a failed call. No second question is asked, as the user already agreed in
    // leaveShare().
    if (rpc() && rpc()->lookupRepo(request->repoId(), &local) > 0)
        unsyncLocalRepo(local);
}

void RepoActions::onUnshareFailed(const ApiError &)
{
    if (auto *request = sender())
        request->deleteLater();
    prompts().warning(tr("Leaving share failed"), mView);
}

void RepoActions::syncNow(const LocalRepo &local)
{
    if (!local.isValid() || !rpc())
        return;
    rpc()->sync(local.id);
    // The row is marked after the daemon has been asked; a view without a model still gets its
    // sync.
    if (RepoTreeModel *model = mView->treeModel())
        model->markSyncInitializing(local.id);
}

void RepoActions::toggleAutoSync(const LocalRepo &local)
{
    if (!local.isValid() || !rpc())
        return;
    // The new value is the opposite of the record handed in, not of a fresh read: a record with
    // autoSync true sends false, however often it is used.
    rpc()->setRepoAutoSync(local.id, !local.autoSync);
    mView->updateActions();
}

void RepoActions::unsync(const LocalRepo &local)
{
    if (!local.isValid())
        return;
    // The arg() call binds to the last literal only, so the translated sentence before it is never
    // searched for markers.
    const QString text = QStringLiteral("<span style=\"font-size: 14px; margin-bottom: 8px;\">")
                         + tr("Are you sure to unsync the library")
                         + QStringLiteral("<span style=\"color: #42D75F\"> \"%1\"</span>?</span>")
                               .arg(escaped(local.name));
    if (mServices.prompts && mServices.prompts->yesOrCancel(text, mView))
        unsyncLocalRepo(local);
}

void RepoActions::unsyncLocalRepo(const LocalRepo &local)
{
    if (!rpc() || rpc()->destroyRepo(local.id) < 0)
        prompts().warning(tr("Failed to unsync library \"%1\"").arg(escaped(local.name)), mView);
    // A library that is a subfolder of another one is also listed as a synced subfolder by the
    // repo service, and that entry has to go too. An unlisted library gives an invalid record and
    // skips this step.
    const ServerRepo repo = RepoService::instance()->getRepo(local.id);
    if (repo.isValid() && repo.isSubfolder())
        RepoService::instance()->removeSyncedSubfolder(repo.id);
    mView->updateActions();
}

// The server's record is taken before anything is unsynced: without it the
// library could not be downloaded again.
void RepoActions::resync(const LocalRepo &local)
{
    if (!local.isValid())
        return;
    const ServerRepo repo = RepoService::instance()->getRepo(local.id);
    if (!repo.isValid()) {
        prompts().warning(tr("Failed to resync library \"%1\": the server does not list it")
                              .arg(escaped(local.name)),
                            mView);
        return;
    }
    if (!prompts().yesOrNo(tr("Are you sure to resync the library \"%1\"?").arg(escaped(repo.name)),
                           mView))
        return;
    // The old sync has to be gone before the new download is set up; if removing it fails, nothing
    // further is started.
    if (!rpc() || rpc()->destroyRepo(repo.id) < 0) {
        prompts().warning(tr("Failed to unsync library \"%1\"").arg(escaped(repo.name)), mView);
        return;
    }
    // The folder comes from the record passed in, which still holds it after the daemon has
    // dropped the library. The download thus goes back to the same place.
    repoWindows()->resyncInto(currentAccount(), repo, QFileInfo(local.worktree).absoluteFilePath(),
                              mView);
    mView->updateActions();
}

void RepoActions::setSyncInterval(const LocalRepo &local)
{
    if (!local.isValid() || !rpc())
        return;
    // Stays 0 if the property cannot be read, and toInt() also gives 0 for text that is not a
    // number.
    int current = 0;
    QString value;
    if (rpc()->getRepoProperty(local.id, QStringLiteral("sync-interval"), &value) == 0)
        current = value.toInt();
    QDialog dialog(mView);
    dialog.setWindowTitle(tr("Sync Interval"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 20, 20, 10);
    layout->setSpacing(10);
    layout->addWidget(new QLabel(tr("Sync Interval (In seconds):"), &dialog));
    auto *spin = new QSpinBox(&dialog);
    // The range must be set before the value: a spin box ends at 99 by default, so a stored 600
    // would be cut to 99.
    spin->setRange(0, 2147483647);
    spin->setSingleStep(10);
    spin->setValue(current);
    layout->addWidget(spin);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(400, 210);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int chosen = spin->value();
    // An unchanged interval is not written again, for example 600 left at 600. 0 is written even
    // if unchanged, because current is also 0 when the property could not be read.
    if (chosen != 0 && chosen == current)
        return;
    rpc()->setRepoProperty(local.id, QStringLiteral("sync-interval"), QString::number(chosen));
}

void RepoActions::cancelDownload(const ServerRepo &repo)
{
    QString error;
    // A missing client counts as a failure like a negative result, so the success message below
    // appears only after the daemon accepted the cancellation.
    if (!rpc() || rpc()->cancelCloneTask(repo.id, &error) < 0) {
        prompts().warning(tr("Failed to cancel this task:\n\n %1").arg(error), mView);
        return;
    }
    prompts().message(tr("The download has been canceled"), mView);
}

// The local store is updated even without a daemon client; the daemon's own steps are then
// skipped. The sync comes after both properties are set, so that it runs with them in place.
void RepoActions::fixMetadata(const LocalRepo &local, bool recheck)
{
    if (!local.isValid())
        return;
    SyncErrorStore *store = SyncErrorStore::instance();
    // The two branches are opposites: a recheck lifts an earlier ignore, the other path records
    // one.
    if (recheck)
        store->unignoreRepoSyncError(local.id, kMetadataSyncErrorId);
    else
        store->ignoreRepoSyncError(local.id, kMetadataSyncErrorId);
    if (rpc())
        rpc()->delRepoFileSyncErrors(local.id, kMetadataSyncErrorId);
    store->removeRepoSyncError(local.id);
    if (rpc()) {
        if (recheck)
            rpc()->setRepoProperty(local.id, QStringLiteral("check-blocks"), QStringLiteral("false"));
        rpc()->setRepoProperty(local.id, QStringLiteral("empty-enc-key"), QStringLiteral("false"));
        rpc()->sync(local.id);
    }
    mView->updateActions();
    askRestart();
}

void RepoActions::askRestart()
{
    if (prompts().yesOrNo(tr("<div style=\"text-align:center;margin-bottom:10px;\">The sync client "
                             "must be restarted.</div><div style=\"text-align:center;margin-top:"
                               "10px;\">Restart now?</div>"),
                            mView)
        && mServices.restart)
        mServices.restart(QString(), QString());
}
