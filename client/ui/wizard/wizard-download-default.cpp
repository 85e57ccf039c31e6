// The simple set-up's flow of the download page: the user's default
// library "My data" is cloned into the wizard folder and followed until
// the daemon's clone task ends. Every failure says what happened and offers
// to try again.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

#include "client/api/account-manager.h"
#include "client/api/api-error.h"
#include "client/daemon-link/clone-task.h"
#include "client/daemon-link/local-repo.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/daemon-query.h"
#include "client/services/desktop-open.h"
#include "client/services/library-setup-service.h"
#include "client/services/repo-service.h"
#include "client/ui/library-setup/download-repo-dialog.h"
#include "client/ui/library-setup/folder-checks.h"
#include "client/ui/library-setup/local-libraries.h"
#include "client/ui/library-setup/wizard-done.h"
#include "client/ui/library-setup/wizard-summary.h"
#include "client/ui/tray/tray-icon.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/ui/wizard/wizard-download.h"
#include "client/ui/wizard/wizard-page.h"
#include "client/utils/display-texts.h"

// The page goes on the stack before the set-up starts, because the set-up either shows a warning
// or pushes the summary on top of it.
Wizard_download *Wizard_download::openForDefaultLibrary(const QString &repoId)
{
    auto *page = new Wizard_download(pageParentWindow(), nullptr, false);
    pushWizardPage(page, true);
    page->setupDefaultLibrary(repoId);
    return page;
}

void Wizard_download::setupDefaultLibrary(const QString &repoId)
{
    const QString folder = defaultSetupFolder(wizardServices().configurator);
    if (folder.isEmpty()) {
        warn(tr("There is no folder to put the default library in. Please choose one in the settings."));
        return;
    }
    // Written straight into the field, since no folder panel needs to change.
    // defaultLibraryWorktree reads it back later.
    mDirectory->setText(folder);
    AccountManager *accounts = wizardServices().accounts;
    mAccount = accounts ? accounts->currentAccount() : Account();
    // A non-empty id marks the page as running the default-library flow;
    // onDownloadRepoRequestFailed tells the two flows apart by it.
    mDefaultRepoId = repoId;
    mRepo = RepoService::instance()->getRepo(repoId);
    // If the library is not known locally yet, the summary shows the current time instead of its
    // modification time.
    const qint64 time = mRepo.isValid() ? mRepo.mtime : QDateTime::currentSecsSinceEpoch();
    mMergeExisting = false;
    mAlternativePath.clear();
    QString name = tr("My data");
    QString target = libraryFolderIn(folder, name);
    // exists() follows links and is false for one whose target is gone, so links are tested
    // separately.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        mMergeExisting = true;
        if (!decideExistingFolder(target, name))
            return;
        // An alternative path replaces the target; an empty one means the existing folder itself
        // is used.
        if (!mAlternativePath.isEmpty())
            target = mAlternativePath;
    }
    auto *summary = new wizard_summary(this, QIcon(":/images/main-panel/library-normal.svg").pixmap(40),
                                       tr("My data"), timestampToText(time), wizard_summary::newFolderName(target),
                                       wizard_summary::Download, target, nullptr);
    summary->setAttribute(Qt::WA_DeleteOnClose);
    // Connected to this flow's own slot, because the base class's confirm_from_summary would
    // request the library in mRepo, not the one in mDefaultRepoId.
    connect(summary, &wizard_summary::confirm, this, &Wizard_download::confirm_from_summary_simple);
    pushPage(summary);
    qInfo("default library proposed for %s", qUtf8Printable(target));
}

// Must lead to the same folder that setupDefaultLibrary showed in the summary, or the clone would
// land somewhere the user did not agree to.
QString Wizard_download::defaultLibraryWorktree() const
{
    if (mMergeExisting && !mAlternativePath.isEmpty())
        return mAlternativePath;
    return libraryFolderIn(chosenFolder(), tr("My data"));
}

// Runs on the user's confirmation and again for each retry from failDefaultLibrary. It reads
// mAccount and mDefaultRepoId, which setupDefaultLibrary has set.
void Wizard_download::confirm_from_summary_simple()
{
    setInputsEnabled(false);
    auto *request = new DownloadRepoRequest(mAccount, mDefaultRepoId, false);
    connect(request, &DownloadRepoRequest::success, this, &Wizard_download::onDownloadRepoRequestSuccessSimple);
    connect(request, &DownloadRepoRequest::failed, this, &Wizard_download::onDownloadRepoRequestFailed);
    connect(request, &DownloadRepoRequest::success, request, &QObject::deleteLater);
    connect(request, &DownloadRepoRequest::failed, request, &QObject::deleteLater);
    request->send();
    // The page lives on out of sight while the library downloads.
    finishPage(this, QDialog::Accepted);
}

void Wizard_download::onDownloadRepoRequestSuccessSimple(const RepoDownloadInfo &info)
{
    LibrarySetupRequest request = LibrarySetupRequest::fromDownloadInfo(info);
    request.kind = LibrarySetupRequest::Clone;
    request.folder = defaultLibraryWorktree();
    QString error;
    LibrarySetupService *setup = wizardServices().librarySetup;
    // A negative result means that no task was started. The error text, empty if there is no
    // service at all, goes into the question about trying again.
    if (!setup || setup->start(request, &error) < 0) {
        failDefaultLibrary(
            tr("Failed to download default library:\n %1").arg(cloneTaskErrorText(error, request.folder)));
        return;
    }
    followDefaultLibrary(mDefaultRepoId);
}

// Starts a new round of polling with a fresh watch. Raising mProgressFlow outdates answers still
// on their way: a poll asked in flow 1 that answers after a retry has begun flow 2 is dropped. The
// timer and query are created once and reused.
void Wizard_download::followDefaultLibrary(const QString &repoId)
{
    mDefaultRepoId = repoId;
    mWatch = DefaultLibraryWatch(mDefaultRepoId);
    mProgressFlow++;
    if (!mProgressTimer) {
        mProgressTimer = new QTimer(this);
        connect(mProgressTimer, &QTimer::timeout, this, &Wizard_download::checkDownloadProgress);
        mProgressQuery = new DaemonQuery(this);
    }
    mProgressTimer->start(mProgressInterval);
}

void Wizard_download::onDownloadRepoRequestFailed(const ApiError &error)
{
    // With no default library set, this is an ordinary download and the base class's warning is
    // enough.
    if (mDefaultRepoId.isEmpty()) {
        WizardLibraryPage::onDownloadRepoRequestFailed(error);
        return;
    }
    failDefaultLibrary(tr("Failed to get repo download information:\n%1").arg(error.toString()));
}

// Reads the clone tasks first and the library second. If the tasks cannot be read, read stays
// false, the client is dropped and applyProgress leaves the judgement to mWatch. A failed library
// lookup only leaves worktree empty, which onDefaultLibraryDownloaded copes with.
DefaultLibraryProgress Wizard_download::readDaemonProgress(const QString &repoId)
{
    DefaultLibraryProgress progress;
    DrovikRpcClient *rpc = DaemonQuery::readingClient();
    progress.read = rpc && rpc->getCloneTasks(&progress.tasks) == 0;
    if (!progress.read) {
        DaemonQuery::dropReadingClient();
        return progress;
    }
    LocalRepo repo;
    if (rpc->getRepo(repoId, &repo) == 0)
        progress.worktree = repo.worktree;
    return progress;
}

bool Wizard_download::isPolling() const
{
    // The query does not exist before followDefaultLibrary has run, hence the null test.
    return mProgressQuery && mProgressQuery->isReading();
}

void Wizard_download::checkDownloadProgress()
{
    if (!mProgressQuery)
        return;
    // The reading lambda holds copies of the function and the id and not the page itself, so the
    // read does not touch the page's members.
    mProgressQuery->ask([read = mProgressRead, id = mDefaultRepoId] { return read(id); },
                        [this, flow = mProgressFlow](const DefaultLibraryProgress &progress) {
                            // A poll that answers after its flow ended (or began again) is late.
                            if (flow == mProgressFlow && mProgressTimer->isActive())
                                applyProgress(progress);
                        });
}

void Wizard_download::applyProgress(const DefaultLibraryProgress &progress)
{
    switch (mWatch.poll(progress.read, progress.tasks)) {
    case DefaultLibraryWatch::Waiting:
        // The timer keeps running, so the next tick asks again.
        return;
    case DefaultLibraryWatch::Done:
        // Stopped before the closing steps, so that no further poll can report the same end twice.
        mProgressTimer->stop();
        mDefaultRepoWorktree = progress.worktree;
        onDefaultLibraryDownloaded();
        return;
    case DefaultLibraryWatch::Failed:
        // The timer is stopped inside failDefaultLibrary.
        failDefaultLibrary(mWatch.failureText());
        return;
    }
}

void Wizard_download::onDefaultLibraryDownloaded()
{
    qInfo("default library downloaded into %s", qUtf8Printable(mDefaultRepoWorktree));
    // The folder is opened only when the daemon reported where it is; the text below falls back on
    // the folder that was asked for.
    if (!mDefaultRepoWorktree.isEmpty())
        openFolderOrTell(mDefaultRepoWorktree, window());
    const QString text = tr("Your folder \"%1\" is set up. Put the files you want to keep in sync with the cloud "
                            "into it; you can also synchronize other local folders with the cloud.")
                             .arg(QDir::toNativeSeparators(mDefaultRepoWorktree.isEmpty() ? defaultLibraryWorktree()
                                                                                         : mDefaultRepoWorktree));
    // The done page stays until the user leaves it; the notice goes where
    // the desktop shows notifications.
    auto *done = new wizard_done(nullptr);
    done->setAttribute(Qt::WA_DeleteOnClose);
    done->setDetail(text);
    pushWizardPage(done, true);
    if (DrovikTrayIcon *tray = wizardServices().tray())
        tray->showMessage(tr("Set-up complete"), text);
    // The library list shows the new library without waiting for its timer.
    RepoService::instance()->requestRefresh(true);
}

// Handles every failure of this flow, whether in the request, at the task's start or during the
// clone. Saying yes runs the request again for the same library and folder, and a new failure
// comes back here until the user declines.
void Wizard_download::failDefaultLibrary(const QString &text)
{
    // The timer is missing if the failure came before any polling. Otherwise it stops before the
    // question, so that no poll is applied while the user is deciding.
    if (mProgressTimer)
        mProgressTimer->stop();
    setInputsEnabled(true);
    WindowPrompts *prompts = wizardServices().prompts;
    // Without a prompt service nobody can be asked, and that counts as no.
    const bool again = prompts && prompts->yesOrNo(text + QStringLiteral("\n\n") + tr("Do you want to try again?"),
                                                   pageParentWindow());
    if (!again)
        return;
    // A task that ended in an error still holds the library; it goes first.
    if (DrovikRpcClient *rpc = wizardServices().rpcClient()) {
        QString ignored;
        // The result is not needed: after a failed information request there may be no task to
        // remove.
        rpc->removeCloneTask(mDefaultRepoId, &ignored);
    }
    confirm_from_summary_simple();
}
