#pragma once
// The wizard's download page: the chosen library is downloaded into a new
// folder of its name inside the chosen folder; when that folder exists the
// user decides between merging into it (only on an explicit Yes) and a
// fresh folder beside it. The same page runs the simple set-up's download
// of the default library into the wizard folder, followed until the
// daemon's clone task ends.
#include <functional>

#include "client/daemon-link/clone-task.h"
#include "client/ui/wizard/default-library-watch.h"
#include "client/ui/wizard/library-page.h"

class DaemonQuery;
class QTimer;

// One poll of the default library's download.
struct DefaultLibraryProgress {
    bool read = false; // the daemon gave its clone tasks
    QList<CloneTask> tasks;
    QString worktree; // the library's folder once the daemon has it
};

class Wizard_download : public WizardLibraryPage
{
    Q_OBJECT
public:
    Wizard_download(QWidget *parent, const ServerRepo *repo, bool fromLibraryTree);

    // Opens a page for the default library on the main window's stack and
    // starts its flow.
    static Wizard_download *openForDefaultLibrary(const QString &repoId);
    void setupDefaultLibrary(const QString &repoId);
    // The poll interval of the default library's clone task (tests shorten it).
    void setProgressInterval(int msec) { mProgressInterval = msec; }
    // A poll, made on the reading thread; the daemon's (through the
    // thread's own connection) unless a test sets another.
    using ProgressRead = std::function<DefaultLibraryProgress(const QString &repoId)>;
    void setProgressRead(ProgressRead read) { mProgressRead = std::move(read); }
    static DefaultLibraryProgress readDaemonProgress(const QString &repoId);
    // Follows the library's clone task until it ends.
    void followDefaultLibrary(const QString &repoId);
    bool isPolling() const;

public slots:
    void onDownloadRepoRequestSuccess(const RepoDownloadInfo &info) override;
    void onDownloadRepoRequestFailed(const ApiError &error) override;
    void onDownloadRepoRequestSuccessSimple(const RepoDownloadInfo &info);
    void confirm_from_summary_simple();
    void checkDownloadProgress();

protected:
    bool validateTarget() override;
    QPixmap summaryPicture() const override;
    int summaryKind() const override;
    QString summaryFolder() const override;
    QString summaryFolderName() const override;
    bool acceptPickedFolder(const QString &path) override;

private:
    // The library's folder inside the chosen one ("" when the name cannot
    // make one there).
    QString targetFolder() const;
    // The user's answer when the target folder exists: true to go on (merge
    // or the fresh folder now in mAlternativePath), false to stop.
    bool decideExistingFolder(const QString &target, const QString &name);
    void applyProgress(const DefaultLibraryProgress &progress);
    void onDefaultLibraryDownloaded();
    void failDefaultLibrary(const QString &text);
    QString defaultLibraryWorktree() const;

    bool mMergeExisting = false;
    QString mAlternativePath;
    // The default library's flow.
    QString mDefaultRepoId;
    QTimer *mProgressTimer = nullptr;
    DaemonQuery *mProgressQuery = nullptr;
    int mProgressFlow = 0;
    ProgressRead mProgressRead = readDaemonProgress;
    QString mDefaultRepoWorktree;
    DefaultLibraryWatch mWatch;
    int mProgressInterval = 2000;
};
