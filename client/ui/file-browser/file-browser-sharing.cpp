// Sharing entries of the browser window (the share dialogs belong to the
// sharing area and are reached through the command channels' hooks) and
// syncing one of its folders on this computer.
#include "client/core/applet.h"
#include "client/daemon-link/channel-hooks.h"
#include "client/daemon-link/rpc-client.h"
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
    const FileBrowserController &place = *controller_;
    if (dirent.isRepo()) {
        channelHooks().shareDialogs->openShareDialog(place.account(),
                                                     shellItem(dirent.repo.id, QStringLiteral("/"), true, false));
        return;
    }
    const QString path = place.listsLibraries() ? place.currentPath() : place.entryPath(dirent.name);
    channelHooks().shareDialogs->openShareDialog(place.account(),
                                                 shellItem(place.repo().id, path, !dirent.isFile(), false));
}

void FileBrowserDialog::onGetDirentShareToUserOrGroup(const DrovDirent &dirent, bool to_group)
{
    const FileBrowserController &place = *controller_;
    channelHooks().privateShareDialogs->openPrivateShare(
        place.account(), shellItem(place.repo().id, place.entryPath(dirent.name), true, false), place.repo().name,
        to_group);
}

void FileBrowserDialog::onGetDirentShareDrovik(const DrovDirent &dirent)
{
    const FileBrowserController &place = *controller_;
    const QString repoId = dirent.isRepo() ? dirent.repo.id : place.repo().id;
    const QString path = dirent.isRepo() ? QStringLiteral("/") : place.entryPath(dirent.name);
    channelHooks().shareDialogs->showShareLink(place.account(), shellItem(repoId, path, !dirent.isFile(), true), true);
}

void FileBrowserDialog::onGetDirentUploadLink(const DrovDirent &dirent)
{
    const FileBrowserController &place = *controller_;
    channelHooks().shareDialogs->showUploadLink(
        place.account(), shellItem(place.repo().id, place.entryPath(dirent.name), !dirent.isFile(), true));
}

void FileBrowserDialog::onSubLibraryMade(const ServerRepo &repo, bool withExisting)
{
    DrovikRpcClient *rpc = gApplet->rpcClient();
    if (rpc && rpc->hasLocalRepo(repo.id)) {
        RepoService::instance()->saveSyncedSubfolder(repo);
        return;
    }
    // The wizard page may outlive this window: the confirmation carries the
    // library itself.
    browserPeers()->startFolderSync(repo, withExisting, this, [repo] {
        RepoService::instance()->saveSyncedSubfolder(repo);
        browserPeers()->showSetupDone();
    });
}
