// The window's side of transfers: the local files chosen or dropped, the
// replace question, the targets of save-as, and each upload's progress.
// The transfers themselves are its BrowserTransfers'.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QStackedWidget>
#include <QToolButton>

#include "client/filebrowser/file-network-task.h"
#include "client/ui/file-browser/ask-for.h"
#include "client/ui/file-browser/browser-peers.h"
#include "client/ui/file-browser/browser-transfers.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/ui/file-browser/progress-dialog.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/menu/menu-choice.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/desktop-helpers.h"
#include "client/utils/style/theme.h"

namespace {

// The folder a dialog opens at: the given one while it exists, else home.
QString existingOrHome(const QString &folder)
{
    // QDir takes an empty path as the working directory, so without the first test an empty folder
    // would pass as an existing one.
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

// Where the last save-as went, for the next one.
QString gSaveAsFolder;

// Starts from the download folder and checks the remembered one at each call. A folder deleted
// since is replaced by home in gSaveAsFolder itself, so it is not tried again even if it comes
// back.
QString saveAsFolder()
{
    if (gSaveAsFolder.isEmpty())
        gSaveAsFolder = defaultDownloadDir();
    gSaveAsFolder = existingOrHome(gSaveAsFolder);
    return gSaveAsFolder;
}

} // namespace

// Hands BrowserTransfers the replace question as a callback, so that the box and its wording stay
// with the window. data_mgr_ and controller_ are dereferenced here and must already be set.
void FileBrowserDialog::createTransfers()
{
    const auto askReplace = [this](const QString &name) {
        // The question is HTML, so the name is escaped: an angle bracket or ampersand in it would
        // otherwise be read as markup.
        const QString question =
            QStringLiteral("<span style=\"font-size: 14px; margin-bottom: 8px;\"><span style=\"color: #42D75F\">"
                           "Information</span> ") +
            tr("File already exists") + QStringLiteral("<br/><br/>") + tr("File: %1").arg(name.toHtmlEscaped()) +
            QStringLiteral("<br/></span>") + tr("already exists, Do you like to overwrite it?");
        switch (prompts().yesNoCancel(question, this)) {
        case QMessageBox::Yes:
            return BrowserTransfers::ReplaceFile;
        case QMessageBox::No:
            return BrowserTransfers::UploadAsNew;
        // Whatever is neither yes nor no stops the upload, so a file is replaced only on an
        // explicit yes.
        default:
            return BrowserTransfers::CancelUpload;
        }
    };
    transfers_ = new BrowserTransfers(*data_mgr_, *controller_, prompts(), askReplace, services_.rpc, this, this);
    connect(transfers_, &BrowserTransfers::uploadStarted, this, &FileBrowserDialog::showUploadProgress);
    connect(transfers_, &BrowserTransfers::signedOut, this, [this] { stack_->setCurrentIndex(LOGOUT_VIEW); });
}

// ---- choosing and dropping ---------------------------------------------------

void FileBrowserDialog::uploadFileOrMkdir()
{
    // The icons are picked again at each opening, so the menu follows a theme changed since the
    // last one.
    const bool dark = themeIsDark();
    const QString upload = dark ? QStringLiteral(":/images/filebrowser/context-menu/upload-icon-darktheme.svg")
                                : QStringLiteral(":/images/filebrowser/context-menu/upload-icon.svg");
    upload_file_action_->setIcon(QIcon(upload));
    upload_directory_action_->setIcon(QIcon(upload));
    const QString mkdir = dark ? QStringLiteral(":/images/filebrowser/context-menu/new-folder-icon1-darktheme.png")
                               : QStringLiteral(":/images/filebrowser/context-menu/new-folder-icon1.png");
    mkdir_action_->setIcon(QIcon(mkdir));
    // The chosen action (each asks) runs once the menu's events have ended
    // (menu-choice.h).
    runMenuChoiceLater(upload_menu_, upload_button_->mapToGlobal(QPoint(upload_button_->width(), 0)), this,
                       [](QAction *action) { action->trigger(); });
}

void FileBrowserDialog::chooseFileToUpload()
{
    const auto paths = askFor(this, [&] {
        return localFileChooser()->openFileNames(this, tr("Select a file to upload"), QDir::homePath());
    });
    // The result may be unset or the list empty; either way no transfer starts. The unset test
    // comes first because the list can only be read when there is one.
    if (paths && !paths->isEmpty())
        transfers_->upload(*paths);
}

void FileBrowserDialog::chooseDirectoryToUpload()
{
    const auto path = askFor(this, [&] {
        return localFileChooser()->existingDirectory(this, tr("Select a directory to upload"), QDir::homePath());
    });
    // A folder goes through the same upload call as files, as a list of one path.
    if (path && !path->isEmpty())
        transfers_->upload({*path});
}

// Returns true for events it has dealt with, which keeps them from the watched object, and false
// to let that object handle them. A drag that starts in this program has a source() and is left to
// the table; one from outside has none.
bool FileBrowserDialog::handleFileDrop(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::DragEnter) {
        auto *enter = static_cast<QDragEnterEvent *>(event);
        if (enter->source())
            return false; // dragged inside this program: the table's own move
        // Proposing a copy tells the program the files come from that they stay where they are; a
        // move could lead it to remove them.
        enter->setDropAction(Qt::CopyAction);
        if (enter->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
            enter->accept();
        // Consumed even when the format was not accepted, so the watched object does not judge the
        // entry of an outside drag itself.
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        if (drop->source() || !drop->mimeData()->hasUrls())
            return false;
        QStringList paths;
        // URLs that are not local files are left out: dropping one file together with one web link
        // uploads just the file.
        for (const QUrl &url : drop->mimeData()->urls())
            if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                paths.append(url.toLocalFile());
        drop->accept();
        // Asked once the drop's handling has ended: the window may close
        // while a box is open, and the drop's own frames touch it after.
        QMetaObject::invokeMethod(
            this,
            [this, paths] {
                // Qt discards this queued call if the window is destroyed first. Read-only access
                // is read now and not at the drop, and its warning appears even when no local path
                // was left.
                if (controller_->isReadonly())
                    prompts().warning(tr("You do not have permission to upload to this folder"), this);
                else if (!paths.isEmpty())
                    transfers_->upload(paths);
            },
            Qt::QueuedConnection);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void FileBrowserDialog::onGetDirentUpdate(const DrovDirent &shown)
{
    const DrovDirent dirent = shown; // the model may change while the chooser is open
    const auto path = askFor(this, [&] {
        return localFileChooser()->openFileName(this, tr("Select a file to update %1").arg(dirent.name),
                                                QDir::homePath());
    });
    if (path && !path->isEmpty())
        transfers_->updateEntry(dirent, *path);
}

void FileBrowserDialog::showUploadProgress(FileNetworkTask *task)
{
    // The dialog is deleted when it closes or with its parent window, whichever comes first. Being
    // non-modal, it leaves the browser usable, and several uploads can each show their own.
    auto *progress = new FileBrowserProgressDialog(task, this);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setModal(false);
    progress->show();
    progress->raise();
    progress->activateWindow();
}

// ---- the targets of save-as --------------------------------------------------

void FileBrowserDialog::onDirentSaveAs(const QList<const DrovDirent *> &dirents)
{
    if (dirents.isEmpty())
        return;
    // Copies: the table may change while a question is open.
    QList<DrovDirent> entries;
    for (const DrovDirent *dirent : dirents)
        entries.append(*dirent);
    // One entry is asked for as a file name, several as a folder. For a.txt and a remembered
    // /home/me/Downloads the chooser starts at /home/me/Downloads/a.txt.
    if (entries.size() == 1) {
        const auto target = askFor(this, [&] {
            return localFileChooser()->saveFileName(this, tr("Enter name of file to save to..."),
                                                    QDir(saveAsFolder()).filePath(entries.first().name));
        });
        if (!target || target->isEmpty())
            return;
        // Remembered only after an answer, so cancelling keeps the earlier folder. A target of
        // /tmp/x/b.txt stores /tmp/x.
        gSaveAsFolder = QFileInfo(*target).absolutePath();
        transfers_->saveAs(entries.first(), *target);
        return;
    }
    const auto folder = askFor(this, [&] {
        return localFileChooser()->existingDirectory(this, tr("Enter the path of the folder you want to save to..."),
                                                     saveAsFolder());
    });
    if (!folder || folder->isEmpty())
        return;
    // The answer is already a folder and is stored whole; absolutePath, as used for a single file,
    // would cut off its last part.
    gSaveAsFolder = *folder;
    transfers_->saveInto(entries, *folder);
}

void FileBrowserDialog::onLocalVersionSaveAs(const DrovDirent &shown)
{
    const DrovDirent dirent = shown; // the model may change while the chooser is open
    // Worked out at the first call and kept while the program runs; later calls do not look up the
    // download folder again.
    static QString localVersionFolder = existingOrHome(defaultDownloadDir());
    // An empty result means there is nothing to save, so the chooser does not open.
    if (transfers_->localVersion(dirent).isEmpty())
        return;
    const auto target = askFor(this, [&] {
        return localFileChooser()->saveFileName(this, tr("Enter name of file to save to..."),
                                                QDir(localVersionFolder).filePath(dirent.name));
    });
    if (target && !target->isEmpty())
        transfers_->saveLocalVersion(dirent, *target);
}
