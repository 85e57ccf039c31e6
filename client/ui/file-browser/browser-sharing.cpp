/*
 * Turns an entry of the browser into the repository id and path that the share dialogs expect, and
 * starts the syncing of a folder as a library of its own. The sharing methods read the current
 * place at the time of the call and go through channelHooks(), whose dialogs must be installed by
 * then. place_ is held by reference and has to outlive this object.
 */
#include "client/ui/file-browser/browser-sharing.h"

#include <QWidget>
#include <utility>

#include "client/daemon-link/channel-hooks.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/repo-service.h"
#include "client/ui/file-browser/browser-peers.h"
#include "client/ui/file-browser/file-browser-controller.h"

namespace {

// The entry as the share dialogs name it; folders end in "/" for links.
ShellItem shellItem(const QString &repoId, const QString &path, bool isDir, bool trailingSlash)
{
    ShellItem item;
    item.repoId = repoId;
    // With trailingSlash, the folder "/docs" becomes "/docs/", while "/" and files stay as they
    // are.
    item.pathInRepo = trailingSlash && isDir && !path.endsWith(QLatin1Char('/')) ? path + QLatin1Char('/') : path;
    item.isDir = isDir;
    return item;
}

} // namespace

BrowserSharing::BrowserSharing(const FileBrowserController &place, RpcSource rpc, QWidget *wizardParent,
                               QObject *parent)
    : QObject(parent), place_(place), rpc_(std::move(rpc)), wizard_parent_(wizardParent)
{
}

void BrowserSharing::share(const DrovDirent &dirent)
{
    // A library in the list is shared as its own root, with its own id; place_.repo() is not
    // consulted for it.
    if (dirent.isRepo()) {
        channelHooks().shareDialogs->openShareDialog(place_.account(),
                                                     shellItem(dirent.repo.id, QStringLiteral("/"), true, false));
        return;
    }
    const QString path = place_.listsLibraries() ? place_.currentPath() : place_.entryPath(dirent.name);
    channelHooks().shareDialogs->openShareDialog(place_.account(),
                                                 shellItem(place_.repo().id, path, !dirent.isFile(), false));
}

void BrowserSharing::shareToUserOrGroup(const DrovDirent &dirent, bool toGroup)
{
    // The item is marked as a folder whatever the entry is, so callers should pass folders only.
    channelHooks().privateShareDialogs->openPrivateShare(
        place_.account(), shellItem(place_.repo().id, place_.entryPath(dirent.name), true, false),
        place_.repo().name, toGroup);
}

void BrowserSharing::showInternalLink(const DrovDirent &dirent)
{
    const QString repoId = dirent.isRepo() ? dirent.repo.id : place_.repo().id;
    const QString path = dirent.isRepo() ? QStringLiteral("/") : place_.entryPath(dirent.name);
    channelHooks().shareDialogs->showShareLink(place_.account(), shellItem(repoId, path, !dirent.isFile(), true),
                                               true);
}

void BrowserSharing::showUploadLink(const DrovDirent &dirent)
{
    channelHooks().shareDialogs->showUploadLink(
        place_.account(), shellItem(place_.repo().id, place_.entryPath(dirent.name), !dirent.isFile(), true));
}

void BrowserSharing::syncSubLibrary(const ServerRepo &repo, bool withExisting)
{
    // Asked for at each call rather than kept. An empty source or a null client counts as "not
    // synced here" and leads to the wizard.
    DrovikRpcClient *rpc = rpc_ ? rpc_() : nullptr;
    // The library already has a local copy: it only needs recording, so no page is shown.
    if (rpc && rpc->hasLocalRepo(repo.id)) {
        RepoService::instance()->saveSyncedSubfolder(repo);
        return;
    }
    // The wizard page may outlive the window: the confirmation carries the
    // library itself.
    browserPeers()->startFolderSync(repo, withExisting, wizard_parent_, [repo] {
        // Recorded only when the user confirms; a page closed without that leaves nothing saved.
        // The peers are fetched afresh, as they may have been replaced meanwhile.
        RepoService::instance()->saveSyncedSubfolder(repo);
        browserPeers()->showSetupDone();
    });
}
