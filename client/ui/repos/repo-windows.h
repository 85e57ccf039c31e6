#pragma once
// Windows that library actions open but that other areas build: the set-up
// wizard and its pages, the download of a library, the share dialog and the
// cloud file browser. Their owners install an implementation with
// setRepoWindows; until then each entry says it is not available here
// (through the process's prompts: the stand-in is made before any window).
#include <QString>

#include "client/api/account.h"
#include "client/api/server-repo.h"

class QWidget;

class RepoWindows
{
public:
    enum class SetupFlow { DownloadAndSync, SyncExistingFolder, Wizard };

    virtual ~RepoWindows() = default;
    // repo is empty for SetupFlow::Wizard.
    virtual void startSetup(SetupFlow flow, const ServerRepo &repo, QWidget *parent) = 0;
    virtual void openCloudBrowser(const Account &account, const ServerRepo &repo,
                                  const QString &path) = 0;
    virtual void openShareDialog(const Account &account, const ServerRepo &repo, QWidget *parent) = 0;
    // Downloads repo again into worktree, merging with what is there.
    virtual void resyncInto(const Account &account, const ServerRepo &repo, const QString &worktree,
                            QWidget *parent) = 0;
};

RepoWindows *repoWindows();
// The stand-in, for entries whose window does not exist yet.
RepoWindows *standInRepoWindows();
// Takes no ownership; null puts the stand-in back.
void setRepoWindows(RepoWindows *windows);
