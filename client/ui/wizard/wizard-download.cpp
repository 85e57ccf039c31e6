/*
 * Decides where a server library is downloaded to and hands the job to the set-up service.
 * validateTarget() works out the folder, refuses it or asks the user about it, and leaves the
 * outcome in mMergeExisting and mAlternativePath. The summary getters and
 * onDownloadRepoRequestSuccess() read that outcome, so a validation that returned true has to come
 * before them. A failed start keeps the page open for another try.
 */
#include "client/ui/wizard/wizard-download.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "client/services/library-setup-service.h"
#include "client/ui/library-setup/download-repo-dialog.h"
#include "client/ui/library-setup/folder-checks.h"
#include "client/ui/library-setup/wizard-summary.h"
#include "client/ui/library-setup/local-libraries.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/ui/wizard/wizard-folders.h"
#include "client/ui/wizard/wizard-page.h"
#include "client/utils/style/color-manager.h"

Wizard_download::Wizard_download(QWidget *parent, const ServerRepo *repo, bool fromLibraryTree)
    : WizardLibraryPage(parent, repo, fromLibraryTree, DownloadForm)
{
    lISelectFolder->setToolTip(tr("Select folder for download"));
    lISelectName->setToolTip(tr("Select the library to download"));
    // The wizard folder is proposed when it exists.
    const QString start = defaultSetupFolder(wizardServices().configurator);
    if (!start.isEmpty() && QFileInfo(start).isDir())
        setChosenFolder(start);
    updateSections();
    // With a maximum of 0 the bar has no range, so the page does not scroll until the scroll area
    // next works out its range.
    scrollArea->verticalScrollBar()->setMaximum(0);
}

bool Wizard_download::acceptPickedFolder(const QString &path)
{
    // A drive's root cannot hold the library's folder.
    for (const QFileInfo &drive : QDir::drives()) {
        // Both sides are cleaned so that spelling does not matter: "/home/.." becomes "/" and is
        // refused like the root itself.
        if (QDir::cleanPath(path) == QDir::cleanPath(drive.absoluteFilePath())) {
            const ColorManager *colors = wizardServices().colors;
            cantSyncText->setText(tr("Partitions cannot be synchronized, please select a folder"));
            cantSyncText->setStyleSheet(
                QStringLiteral("color: %1;").arg(colors ? colors->getColor(DetailNotDisplayableColor) : QString()));
            cantSyncText->show();
            return false;
        }
    }
    // Removes the message that an earlier refused pick may have left.
    cantSyncText->hide();
    return true;
}

QString Wizard_download::targetFolder() const
{
    return libraryFolderIn(chosenFolder(), mRepo.name);
}

bool Wizard_download::validateTarget()
{
    // Both results are cleared first. Otherwise a fresh folder settled for an earlier choice would
    // still win over the new target in summaryFolder() and in the request.
    mMergeExisting = false;
    mAlternativePath.clear();
    // The name is the server's: it must make one folder inside the chosen one.
    const QString target = targetFolder();
    if (target.isEmpty()) {
        warn(tr("The library name \"%1\" cannot be used as a folder name in %2.").arg(mRepo.name, chosenFolder()));
        return false;
    }
    // The check is made on the library's own folder, not on the chosen parent, since only the
    // former becomes the worktree.
    const QString refused = refusedSyncFolderReason(target);
    if (!refused.isEmpty()) {
        warn(refused);
        return false;
    }
    const QFileInfo info(target);
    // exists() follows links and is false for a dangling one. The isSymLink() test keeps such a
    // link from passing as a free name; it then fails isDir() below and is refused.
    if (!info.exists() && !info.isSymLink())
        return true;
    // Stays true for a Yes and for a No, because both answers give the service a full path instead
    // of a parent folder.
    mMergeExisting = true;
    if (!info.isDir()) {
        warn(tr("Conflicting with existing file \"%1\", please choose a different folder.").arg(target));
        return false;
    }
    QString localName;
    if (findLocalRepoByPath(target, &localName)) {
        warn(tr("Conflicting with existing library \"%1\", please choose a different folder.").arg(localName));
        return false;
    }
    return decideExistingFolder(target, mRepo.name);
}

bool Wizard_download::decideExistingFolder(const QString &target, const QString &name)
{
    // The question is rich text, so the path is escaped. Its arg() runs before the second sentence
    // is joined on, so a "%1" within the path is not taken for a placeholder.
    const QString question =
        tr("<p style=\"line-height: 1.5;\">The folder \"%1\" already exists. <br/>Are you sure to sync with it "
           "(contents will be merged)?</p>")
            .arg(target.toHtmlEscaped())
        + QStringLiteral("<br/><big>%1</big>").arg(tr("Click No to sync with a new folder instead"));
    WindowPrompts *prompts = wizardServices().prompts;
    // Without a prompt service the answer is 0, which is neither Yes nor No, so nothing is merged
    // unasked.
    const int answer = prompts ? prompts->yesNoCancel(question, this) : 0;
    if (answer == QMessageBox::No) {
        mAlternativePath = createAlternativeFolder(chosenFolder(), name);
        if (mAlternativePath.isEmpty()) {
            warn(tr("Unable to find an alternative folder name"));
            return false;
        }
        return true;
    }
    // Only an explicit Yes merges; Cancel and closing the box stop here.
    return answer == QMessageBox::Yes;
}

QPixmap Wizard_download::summaryPicture() const
{
    return QPixmap::fromImage(lRepo2->pixmap().toImage().scaledToWidth(40));
}

int Wizard_download::summaryKind() const
{
    return wizard_summary::Download;
}

// The files go into a new folder inside the chosen one.
QString Wizard_download::summaryFolder() const
{
    return mAlternativePath.isEmpty() ? targetFolder() : mAlternativePath;
}

QString Wizard_download::summaryFolderName() const
{
    return wizard_summary::newFolderName(summaryFolder());
}

void Wizard_download::onDownloadRepoRequestSuccess(const RepoDownloadInfo &info)
{
    LibrarySetupRequest request = LibrarySetupRequest::fromDownloadInfo(info);
    request.repoName = mRepo.name;
    request.password = password();
    // The daemon names the new folder after the library itself; a name that
    // had to be changed to make one folder is given as a full path instead.
    const bool clone = mMergeExisting || safeFolderName(mRepo.name) != mRepo.name;
    request.kind = clone ? LibrarySetupRequest::Clone : LibrarySetupRequest::Download;
    // With /home/u chosen and a library Docs, a plain download passes /home/u. If /home/u/Docs
    // exists and the user agrees to merge, a clone passes /home/u/Docs.
    request.folder = clone ? (mAlternativePath.isEmpty() ? targetFolder() : mAlternativePath) : chosenFolder();
    QString error;
    LibrarySetupService *setup = wizardServices().librarySetup;
    // A negative result means that no task was started. A missing service takes the same path,
    // with an empty error text.
    if (!setup || setup->start(request, &error) < 0) {
        warn(tr("Failed to add download task:\n %1").arg(cloneTaskErrorText(error, request.folder)));
        setInputsEnabled(true);
        return;
    }
    emit confirm();
    finishPage(this, QDialog::Accepted);
}
