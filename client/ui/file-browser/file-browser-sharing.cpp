// Sharing entries of the browser window (the share dialogs belong to the
// sharing area and are reached through the command channels' hooks) and
// syncing one of its folders on this computer.
#include "client/core/applet.h"
#include "client/daemon-link/channel-hooks.h"
#include "client/daemon-link/rpc-client.h"
#include "client/filebrowser/data-manager.h"
#include "client/services/repo-service.h"
#include "client/ui/file-browser/browser-peers.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/utils/paths.h"

namespace {

// The entry as the share dialogs name it; folders end in "/" for links.
ShellItem shellItem(const QString &repoId, const QString &path, bool isDir, bool trailingSlash)
{
    ShellItem item;
    item.repoId = repoId;
    item.pathInRepo = trailingSlash && isDir && !path.endsWith(QLatin1Char('/')) ? path + QLatin1Char('/') : path;
    item.isDir = isDir;
    return item;
}

} // namespace

void FileBrowserDialog::onGetDirentShare(const DrovDirent &dirent)
{
    if (dirent.isRepo()) {
        channelHooks().shareDialogs->openShareDialog(account_, shellItem(dirent.repo.id, QStringLiteral("/"), true,
                                                                          false));
        return;
    }
    const QString path = repo_dummy_ ? current_path_ : entryPath(dirent.name);
    channelHooks().shareDialogs->openShareDialog(account_, shellItem(repo_.id, path, !dirent.isFile(), false));
}

void FileBrowserDialog::onGetDirentShareToUserOrGroup(const DrovDirent &dirent, bool to_group)
{
    channelHooks().privateShareDialogs->openPrivateShare(
        account_, shellItem(repo_.id, entryPath(dirent.name), true, false), repo_.name, to_group);
}

void FileBrowserDialog::onGetDirentShareDrovik(const DrovDirent &dirent)
{
    const QString repoId = dirent.isRepo() ? dirent.repo.id : repo_.id;
    const QString path = dirent.isRepo() ? QStringLiteral("/") : entryPath(dirent.name);
    channelHooks().shareDialogs->showShareLink(account_, shellItem(repoId, path, !dirent.isFile(), true), true);
}

void FileBrowserDialog::onGetDirentUploadLink(const DrovDirent &dirent)
{
    channelHooks().shareDialogs->showUploadLink(account_,
                                                shellItem(repo_.id, entryPath(dirent.name), !dirent.isFile(), true));
}

void FileBrowserDialog::onGetSyncSubdirectory(const QString &folder_name)
{
    sync_with_existing_ = false;
    data_mgr_->createSubrepo(folder_name, repo_.id, entryPath(folder_name));
}

void FileBrowserDialog::onGetSyncWithExisting(const QString &folder_name)
{
    sync_with_existing_ = true;
    data_mgr_->createSubrepo(folder_name, repo_.id, entryPath(folder_name));
}

void FileBrowserDialog::onCreateSubrepoSuccess(const ServerRepo &repo)
{
    sub_repo_ = repo;
    DrovikRpcClient *rpc = gApplet->rpcClient();
    if (rpc && rpc->hasLocalRepo(repo.id)) {
        RepoService::instance()->saveSyncedSubfolder(repo);
        return;
    }
    // The wizard page may outlive this window: the confirmation carries the
    // library itself.
    browserPeers()->startFolderSync(repo, sync_with_existing_, this, [repo] {
        RepoService::instance()->saveSyncedSubfolder(repo);
        browserPeers()->showSetupDone();
    });
}

void FileBrowserDialog::onCreateSubrepoFailed(const ApiError &)
{
    gApplet->warningBox(tr("Create library failed!"), this);
}
