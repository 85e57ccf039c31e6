#pragma once
// The windows the libraries tab opens for a library: the wizard's download
// and synchronise pages for one fixed library, the wizard's main page, the
// share dialog of the library root, the cloud file browser, and the quiet
// re-download of a library into its former folder.
#include "client/ui/repos/repo-windows.h"

struct WindowServices;

class AppletRepoWindows : public RepoWindows
{
public:
    explicit AppletRepoWindows(const WindowServices &services) : mServices(services) {}

    void startSetup(SetupFlow flow, const ServerRepo &repo, QWidget *parent) override;
    void openCloudBrowser(const Account &account, const ServerRepo &repo, const QString &path) override;
    void openShareDialog(const Account &account, const ServerRepo &repo, QWidget *parent) override;
    void resyncInto(const Account &account, const ServerRepo &repo, const QString &worktree,
                    QWidget *parent) override;

private:
    const WindowServices &mServices;
};
