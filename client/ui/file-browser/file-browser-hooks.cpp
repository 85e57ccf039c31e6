/*
 * Turns calls from the services and command channels into FileBrowserManager::openOrActivateDialog
 * or a library password prompt. The two classes are thin adapters without fields of their own;
 * installFileBrowserHooks stores their addresses in the two hook tables. Where the caller names no
 * account, the manager's current one is used.
 */
#include "client/ui/file-browser/file-browser-hooks.h"

#include "client/daemon-link/channel-hooks.h"
#include "client/services/repo-service.h"
#include "client/services/service-hooks.h"
#include "client/ui/file-browser/browser-peers.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/ui/file-browser/file-browser-manager.h"
#include "client/utils/paths.h"
#include "client/utils/user-prompts.h"

namespace {

class BrowserCloudDialogs : public CloudDialogs
{
public:
    void openFolder(const Account &account, const ServerRepo &repo, const QString &path) override
    {
        FileBrowserManager::instance()->openOrActivateDialog(account, repo, path);
    }
    bool askLibraryPassword(const ServerRepo &repo, QWidget *parent) override
    {
        QString password;
        // What lands in password ends with this call; the caller gets only the yes or no.
        return browserPeers()->askLibraryPassword(FileBrowserManager::instance()->currentAccount(), repo, parent,
                                                  &password);
    }
};

// An item of a library that is not synced here: its folder in the browser.
class BrowserForChannels : public FileBrowser
{
public:
    void openCloudItem(const QString &repoId, const QString &path) override
    {
        const ServerRepo repo = RepoService::instance()->getRepo(repoId);
        if (!repo.isValid()) {
            channelHooks().prompts->warning(
                QObject::tr("Unable to open file \"%1\" from nonexistent library \"%2\"").arg(path, repoId));
            return;
        }
        // A folder opens in the browser; a file opens from its folder.
        FileBrowserManager *manager = FileBrowserManager::instance();
        // The trailing slash alone tells a folder from a file: "/docs/" opens itself,
        // "/docs/a.txt" opens its parent and leaves "a.txt" to openWhenListed.
        if (path.endsWith(QLatin1Char('/'))) {
            manager->openOrActivateDialog(manager->currentAccount(), repo, path);
            return;
        }
        if (FileBrowserDialog *dialog =
                manager->openOrActivateDialog(manager->currentAccount(), repo, getParentPath(path)))
            dialog->controller()->openWhenListed(getBaseName(path));
    }
};

} // namespace

void installFileBrowserHooks()
{
    // The hooks keep bare pointers, so these objects must outlive this call; static ones do.
    static BrowserCloudDialogs dialogs;
    static BrowserForChannels channels;
    serviceHooks().cloudDialogs = &dialogs;
    channelHooks().fileBrowser = &channels;
}
