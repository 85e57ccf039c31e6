/*
 * Takes a server library from a chosen parent folder to a sync task. The constructor proposes a
 * folder, mSubmitBtn runs validateInputs and shows a summary, and sendRequest then fetches the
 * download information, whose success handler starts the task through LibrarySetupService.
 * sendDownloadRequest goes the same way without the summary. validateInputs does more than check:
 * it leaves its decisions in useClone and alternativeFolder, which the success handler reads
 * later, so it has to run before a request is sent.
 */
#include "client/ui/library-setup/download-repo-dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "client/api/api-error.h"
#include "client/services/configurator.h"
#include "client/services/library-setup-service.h"
#include "client/ui/library-setup/clickable-widgets.h"
#include "client/ui/library-setup/folder-checks.h"
#include "client/ui/library-setup/local-libraries.h"
#include "client/ui/library-setup/wizard-summary.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/brand.h"
#include "client/utils/config-dir.h"
#include "client/utils/display-texts.h"
#include "client/utils/process-utils.h"
#include "client/utils/text-metrics.h"
#include "client/widgets/control-name.h"
#include "client/widgets/frameless.h"
#include "client/widgets/title-widget.h"

// Tries the configured override, then the configurator's worktree folder, then the folder that
// contains drovikDir. With no worktree folder and drovikDir "/home/u/data", the base is "/home/u"
// and the result is the brand folder inside it. A call may create the folder on disk.
QString defaultSetupFolder(const Configurator *configurator)
{
    const QString override = getWizardDownloadDirOverride();
    if (!override.isEmpty()) {
        if (QDir().mkpath(override))
            return QDir(override).absolutePath();
        qWarning("Failed to create configured setup folder: %s", qUtf8Printable(override));
    }
    QString base = configurator ? configurator->worktreeDir() : QString();
    if (base.isEmpty() && configurator && !configurator->drovikDir().isEmpty())
        base = QFileInfo(configurator->drovikDir()).absolutePath();
    // The base is never created here, unlike the override: a missing one means there is no
    // default.
    if (base.isEmpty() || !QDir(base).exists())
        return QString();
    const QString setup = QDir(base).filePath(getBrand());
    if (!QDir().mkpath(setup)) {
        qWarning("Failed to create default setup folder: %s", qUtf8Printable(setup));
        // The base is known to exist by now, so it still serves as a parent folder without the
        // brand folder.
        return QDir(base).absolutePath();
    }
    return setup;
}

// Without prompts the text is dropped; the checks in validateInputs still fail through their
// return value.
void DownloadRepoDialog::warn(const QString &text, QWidget *parent)
{
    if (mServices.prompts)
        mServices.prompts->warning(text, parent);
}

QString createAlternativeFolder(const QString &parent, const QString &name)
{
    const QString base = safeFolderName(name);
    QDir dir(parent);
    for (int i = 0; i < 19; i++) {
        const QString candidate = i == 0 ? base : QString("%1-%2").arg(base).arg(i);
        const QString path = libraryFolderIn(parent, candidate);
        // exists() follows links, so a dangling link needs its own test to count as taken. With
        // "Docs" and "Docs-1" present, i reaches 2 and "Docs-2" is tried.
        if (path.isEmpty() || QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        // mkdir() fails if something took the name since the test above, and the loop then moves
        // on to the next number.
        if (dir.mkdir(candidate))
            return QFileInfo(path).absoluteFilePath();
    }
    return QString();
}

// mServices is a reference, so the services object must outlive the page; the library, account and
// password are held by value.
DownloadRepoDialog::DownloadRepoDialog(const WindowServices &services, const Account &account,
                                       const ServerRepo &repo, const QString &password, QWidget *parent)
    : QDialog(parent), mServices(services), repo(repo), account(account), password(password)
{
    setupUi(this);
    nameInfoButton(lISelectFolder, lSelectFolder->text());
    if (repo.isSubfolder())
        setWindowTitle(tr("Sync folder \"%1\"").arg(repo.parentPath));
    else
        setWindowTitle(tr("Sync library \"%1\"").arg(repo.name));
    lFolderName2->setText(elideText(repo.name, lFolderName2->font(), 150));
    lFolderMDate2->setText(relativeTimeText(repo.mtime, false));
    connect(mSubmitBtn, &QPushButton::clicked, this, &DownloadRepoDialog::onOkBtnClicked);
    // 100 differs from QDialog's Rejected (0) and Accepted (1), so a caller can tell this button
    // from the title bar's close.
    connect(mCacnelBtn, &QPushButton::clicked, this, [this] { done(100); });
    connect(mSelectFolderBtn, &QPushButton::clicked, this, &DownloadRepoDialog::chooseDirAction);
    lISelectFolder->setToolTip(tr("Select a folder"));
    lRepo2->setPixmap(QPixmap(":/images/main-panel/library-normal.svg"));
    titlewidget->setTitle(tr("Set-up wizard"));
    connect(titlewidget, &TitleWidget::closeClicked, this, &QDialog::reject);

    QString proposed = mDirectory->text().trimmed();
    if (proposed.isEmpty())
        proposed = defaultSetupFolder(mServices.configurator);
    if (!proposed.isEmpty() && QDir(proposed).exists())
        showChosenParent(proposed);
    else
        mFolderName->hide(); // no folder yet: the chip would show the form's sample text
    setFixedHeightRounded(800, this);
}

// Keeps the full path in mDirectory for later use, while the chip shows just the last component,
// "Work" for "/home/u/Work".
void DownloadRepoDialog::showChosenParent(const QString &folder)
{
    mDirectory->setText(folder);
    mFolderName->show();
    mClearFolderBtn->setText(truncateWithEllipsis(QDir(folder).dirName(), 30));
    mClearFolderBtn->setToolTip(folder);
}

QString DownloadRepoDialog::targetFolder() const
{
    return libraryFolderIn(mDirectory->text(), repo.name);
}

// Makes validateInputs stop after the parent folder's checks, and makes the success handler pass
// this path on instead of computing one.
void DownloadRepoDialog::setMergeWithExisting(const QString &path)
{
    mergeWithExisting = true;
    skipTargetChecks = true;
    existingWorktree = path;
}

void DownloadRepoDialog::setResyncMode()
{
    resyncMode = true;
}

void DownloadRepoDialog::chooseDirAction()
{
    QString start = mDirectory->text();
    if (start.isEmpty())
        start = defaultSetupFolder(mServices.configurator);
    const QString dir = QFileDialog::getExistingDirectory(
        this, tr("Please choose a folder"), start,
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // Cancelling the chooser gives an empty string, which leaves the earlier choice in place.
    if (!dir.isEmpty())
        showChosenParent(dir);
}

void DownloadRepoDialog::clearFolder()
{
    mDirectory->setText(QString());
    mFolderName->hide();
}

void DownloadRepoDialog::setDirectoryText(const QString &path)
{
    QString text = path;
    // "/home/u/Work/" becomes "/home/u/Work"; a lone "/" becomes empty, which validateInputs takes
    // as no choice.
    if (text.endsWith('/'))
        text.chop(1);
    mDirectory->setText(text);
}

bool DownloadRepoDialog::checkFolderExists()
{
    if (QDir(mDirectory->text()).exists())
        return true;
    warn(tr("The folder does not exist"));
    return false;
}

// The parent must be given, allowed and present before the target is worked out. The question
// whose No creates a folder comes last, so input refused by the earlier checks leaves nothing new
// on disk.
bool DownloadRepoDialog::validateInputs()
{
    setDirectoryText(mDirectory->text().trimmed());
    const QString parent = mDirectory->text();
    if (parent.isEmpty()) {
        warn(tr("Please choose the folder to sync"));
        return false;
    }
    const Configurator *configurator = mServices.configurator;
    // Without a configurator the second path is empty, isPathInside returns false, and the
    // restriction refuses the parent.
    if (account.isSyncWithAnyFolderDisabled()
        && !isPathInside(parent, configurator ? configurator->worktreeDir() : QString())) {
        warn(tr("Your organization disables putting a library outside %1 folder.").arg(brandName()));
        return false;
    }
    if (!checkFolderExists())
        return false;
    if (skipTargetChecks)
        return true;
    // Drops what an earlier attempt decided; otherwise a folder created after a No would still be
    // used once another parent is picked.
    useClone = false;
    alternativeFolder.clear();

    // The name is the server's: it must make one folder inside the parent.
    const QString target = targetFolder();
    if (target.isEmpty()) {
        warn(tr("The library name \"%1\" cannot be used as a folder name in %2.").arg(repo.name, parent));
        return false;
    }
    const QString refused = refusedSyncTargetReason(target, mServices.configFolder(), mServices.dataFolder());
    if (!refused.isEmpty()) {
        warn(refused);
        return false;
    }
    const QFileInfo info(target);
    // A dangling link does not exist but is a link, so it skips this branch and is reported as a
    // conflict by the isDir() test.
    if (!info.exists() && !info.isSymLink()) {
        // The daemon makes the folder from the library name; a name that had
        // to be changed is given to it as a full path instead.
        useClone = safeFolderName(repo.name) != repo.name;
        return true;
    }
    useClone = true;
    if (!info.isDir()) {
        warn(tr("Conflicting with existing file \"%1\", please choose a different folder.").arg(target));
        return false;
    }
    QString localName;
    if (findLocalRepoByPath(target, &localName)) {
        warn(tr("Conflicting with existing library \"%1\", please choose a different folder.").arg(localName));
        return false;
    }
    const QString question =
        tr("The folder \"%1\" already exists. <br/>Are you sure to sync with it (contents will be merged)?")
            .arg(target.toHtmlEscaped())
        + QString("<br/><br/><small>%1</small>").arg(tr("Click No to sync with a new folder instead"));
    // Without prompts the answer is 0, neither Yes nor No, so an existing folder is not merged
    // unasked.
    const int answer = mServices.prompts ? mServices.prompts->yesNoCancel(question, this) : 0;
    if (answer == QMessageBox::No) {
        alternativeFolder = createAlternativeFolder(parent, repo.name);
        if (alternativeFolder.isEmpty()) {
            warn(tr("Unable to find an alternative folder name"));
            return false;
        }
        return true;
    }
    // Only an explicit Yes merges; Cancel, Escape and closing the box stop.
    return answer == QMessageBox::Yes;
}

void DownloadRepoDialog::sendDownloadRequest()
{
    if (!validateInputs())
        return;
    // Has to follow validateInputs, which may have cleared it. The success handler then sends a
    // Clone with the full folder path even if that folder does not exist yet.
    useClone = true;
    sendRequest();
}

void DownloadRepoDialog::sendRequest()
{
    auto *request = new DownloadRepoRequest(account, repo.id, repo.readonly);
    connect(request, &DownloadRepoRequest::success, this, &DownloadRepoDialog::onDownloadRepoRequestSuccess);
    connect(request, &DownloadRepoRequest::failed, this, &DownloadRepoDialog::onDownloadRepoRequestFailed);
    // The request is released on either outcome, after the page's own slot, which was connected
    // first.
    connect(request, &DownloadRepoRequest::success, request, &QObject::deleteLater);
    connect(request, &DownloadRepoRequest::failed, request, &QObject::deleteLater);
    request->send();
}

void DownloadRepoDialog::onOkBtnClicked()
{
    if (!validateInputs())
        return;
    const QString target = alternativeFolder.isEmpty() ? targetFolder() : alternativeFolder;
    // A network folder needs an explicit yes; without prompts the page stops here and sends
    // nothing.
    if (isNetworkPath(target)
        && !(mServices.prompts && mServices.prompts->yesOrCancel(
                 tr("File changes on network drives may not be synced automatically. You can set "
                    "sync intervals to enable periodic sync. Do you want to sync with this folder?"),
                 this)))
        return;
    setFixedHeightRounded(0, this);
    // The summary names the folder the files go into, not the one it is made in.
    wizard_summary summary(this, lRepo2->pixmap(), lFolderName2->text(), lFolderMDate2->text(),
                           wizard_summary::newFolderName(target), wizard_summary::Download, target, nullptr);
    // Stays false when the summary is closed without confirming. exec() returns only once the
    // summary is closed, so the value is final when it is read.
    bool confirmed = false;
    connect(&summary, &wizard_summary::confirm, this, [&confirmed] { confirmed = true; });
    summary.exec();
    if (confirmed)
        sendRequest();
    else
        setFixedHeightRounded(800, this);
}

// A Clone gets the library's own folder, a Download only the parent. With parent "/home/u/Work", a
// new "Docs" goes as a Download with "/home/u/Work", while "a/b" goes as a Clone with
// "/home/u/Work/a_b". A folder set by setMergeWithExisting wins over both.
void DownloadRepoDialog::onDownloadRepoRequestSuccess(const RepoDownloadInfo &info)
{
    LibrarySetupRequest request = LibrarySetupRequest::fromDownloadInfo(info);
    request.kind = useClone ? LibrarySetupRequest::Clone : LibrarySetupRequest::Download;
    request.repoName = repo.name;
    request.password = repo.encrypted ? password : QString();
    if (mergeWithExisting)
        request.folder = existingWorktree;
    else if (useClone)
        request.folder = alternativeFolder.isEmpty() ? targetFolder() : alternativeFolder;
    else
        request.folder = mDirectory->text();
    QString error;
    // Starts as a failure, so an empty folder or an absent setup service also ends in the warning
    // below, with the page left open.
    int ret = -1;
    LibrarySetupService *setup = mServices.librarySetup;
    if (useClone && request.folder.isEmpty())
        error = tr("The library name \"%1\" cannot be used as a folder name.").arg(repo.name);
    else if (setup)
        ret = setup->start(request, &error);
    if (ret < 0) {
        warn(tr("Failed to add download task:\n %1").arg(cloneTaskErrorText(error, request.folder)), this);
        return;
    }
    done(QDialog::Accepted);
}

void DownloadRepoDialog::onDownloadRepoRequestFailed(const ApiError &error)
{
    warn(tr("Failed to get repo download information:\n%1").arg(error.toString()), this);
}
