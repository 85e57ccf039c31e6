#include "client/ui/repos/repo-windows.h"

#include <QCoreApplication>

#include "client/utils/user-prompts.h"

namespace {

class StandInWindows : public RepoWindows
{
public:
    void startSetup(SetupFlow, const ServerRepo &, QWidget *parent) override { unavailable(parent); }
    void openCloudBrowser(const Account &, const ServerRepo &, const QString &) override
    {
        unavailable(nullptr);
    }
    void openShareDialog(const Account &, const ServerRepo &, QWidget *parent) override
    {
        unavailable(parent);
    }
    void resyncInto(const Account &, const ServerRepo &repo, const QString &, QWidget *parent) override
    {
        // Names the library, so the user learns which download did not happen.
        userPrompts().warning(
            QCoreApplication::translate("RepoWindows", "Failed to download library \"%1\"").arg(repo.name), parent);
    }

private:
    static void unavailable(QWidget *parent)
    {
        userPrompts().message(
            QCoreApplication::translate("RepoWindows", "This window is not available in this version."), parent);
    }
};

StandInWindows gStandIn;
RepoWindows *gWindows = &gStandIn;

} // namespace

RepoWindows *repoWindows()
{
    return gWindows;
}

RepoWindows *standInRepoWindows()
{
    return &gStandIn;
}

void setRepoWindows(RepoWindows *windows)
{
    gWindows = windows ? windows : &gStandIn;
}
