#pragma once
// The wizard's synchronise page: the chosen library is cloned into the
// chosen folder itself, whose present contents are merged with it. Folders
// that must not become a worktree (the root, the home folder itself, a
// mount point, the client's own folders) are refused with a message.
#include "client/ui/wizard/library-page.h"

class WizardSync : public WizardLibraryPage
{
    Q_OBJECT
public:
    WizardSync(QWidget *parent, const ServerRepo *repo, bool fromLibraryTree);

public slots:
    void onDownloadRepoRequestSuccess(const RepoDownloadInfo &info) override;

protected:
    bool validateTarget() override;
    QPixmap summaryPicture() const override;
    int summaryKind() const override;
    bool showsEmptyFolderPanel() const override { return false; }

private:
    void syncSelectedLibrary();

    QString mSyncPath;
};
