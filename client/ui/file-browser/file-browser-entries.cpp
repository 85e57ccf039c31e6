// Entry operations of the browser window: new folders, rename, delete,
// lock, and copy or move by paste or by a drop onto a folder.
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>

#include "client/api/account-manager.h"
#include "client/core/applet.h"
#include "client/filebrowser/data-manager.h"
#include "client/services/repo-service.h"
#include "client/ui/file-browser/browser-toast.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/ui/file-browser/file-browser-manager.h"
#include "client/ui/file-browser/file-table-model.h"
#include "client/ui/file-browser/file-table-view.h"
#include "client/utils/paths.h"

namespace {

// A server folder path with one trailing "/", for prefix tests.
QString withSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The time the server takes before a moved folder lists its new content.
constexpr int kReloadAfterMoveMsec = 500;

} // namespace

void FileBrowserDialog::onMkdirButtonClicked()
{
    bool ok = false;
    const QString name = gApplet->getText(this, tr("Create a folder"), tr("Folder name"), QLineEdit::Normal,
                                          QString(), &ok).trimmed();
    if (!ok || name.isEmpty())
        return;
    if (name.contains(QLatin1Char('/')) || !DrovDirent::isValidName(name)) {
        gApplet->warningBox(tr("Invalid folder name!"), this);
        return;
    }
    if (table_model_->direntByName(name)) {
        gApplet->warningBox(tr("The name \"%1\" is already taken.").arg(name), this);
        return;
    }
    createDirectory(name);
}

void FileBrowserDialog::onDirectoryCreateSuccess(const QString &path)
{
    const QString name = getBaseName(path);
    if (repo_dummy_ || entryPath(name) != path)
        return; // the user has moved to another folder meanwhile
    table_model_->insertDirent(0, DrovDirent::dir(name));
}

void FileBrowserDialog::onDirectoryCreateFailed(const ApiError &)
{
    gApplet->warningBox(tr("Create folder failed"), this);
}

void FileBrowserDialog::onGetDirentLock(const DrovDirent &dirent)
{
    data_mgr_->lockFile(repo_.id, entryPath(dirent.name), !dirent.is_locked);
}

void FileBrowserDialog::onFileLockSuccess(const QString &path, bool lock)
{
    const QString name = getBaseName(path);
    if (repo_dummy_ || entryPath(name) != path)
        return;
    const DrovDirent *found = table_model_->direntByName(name);
    if (!found)
        return;
    DrovDirent dirent = *found;
    dirent.is_locked = lock;
    dirent.locked_by_me = lock;
    dirent.lock_owner = lock ? account_.username : QString();
    dirent.lock_owner_name = lock ? account_.accountInfo.name : QString();
    table_model_->replaceDirent(name, dirent);
}

void FileBrowserDialog::onFileLockFailed(const ApiError &)
{
    gApplet->warningBox(tr("Lock file failed"), this);
}

void FileBrowserDialog::onGetDirentRename(const DrovDirent &dirent, QString new_name)
{
    if (new_name.isEmpty()) {
        const QString title = dirent.isRepo() ? tr("Rename library")
                              : dirent.isDir() ? tr("Rename folder")
                                               : tr("Rename file");
        bool ok = false;
        new_name = gApplet->getText(this, title, QString(), QLineEdit::Normal, dirent.name, &ok).trimmed();
        if (!ok || new_name.isEmpty() || new_name == dirent.name)
            return;
    }
    if (!DrovDirent::isValidName(new_name) || new_name.contains(QLatin1Char('/'))) {
        gApplet->warningBox(tr("Invalid name!"), this);
        return;
    }
    if (dirent.isRepo())
        data_mgr_->renameDirent(dirent.repo.id, dirent.name, new_name, false, true);
    else
        data_mgr_->renameDirent(repo_.id, entryPath(dirent.name), new_name, dirent.isFile(), false);
    stack_->setCurrentIndex(LOADING_VIEW);
}

void FileBrowserDialog::onDirentRenameSuccess(const QString &path, const QString &new_name, bool is_lib)
{
    if (is_lib) {
        if (!repo_dummy_)
            return; // a library's new name concerns the library list only
        table_model_->renameDirent(path, new_name);
        connect(RepoService::instance(), &RepoService::refreshSuccess, this,
                &FileBrowserDialog::refreshDummyAfterDelay, Qt::UniqueConnection);
        RepoService::instance()->refresh();
        return;
    }
    const QString name = getBaseName(path);
    if (repo_dummy_ || entryPath(name) != path)
        return;
    table_model_->renameDirent(name, new_name);
    stack_->setCurrentIndex(TABLE_VIEW);
}

void FileBrowserDialog::onDirentRenameFailed(const ApiError &)
{
    if (stack_->currentIndex() == LOADING_VIEW)
        stack_->setCurrentIndex(TABLE_VIEW);
    gApplet->warningBox(tr("Rename failed"), this);
}

void FileBrowserDialog::onGetDirentRemove(const DrovDirent &dirent)
{
    if (!gApplet->yesOrNoBox(tr("Do you really want to delete library \"%1\"?").arg(dirent.name), this, false))
        return;
    data_mgr_->removeRepo(dirent.repo.id, dirent.name);
}

void FileBrowserDialog::onGetDirentRemove(const QList<const DrovDirent *> &dirents)
{
    if (dirents.isEmpty())
        return;
    QStringList names;
    for (const DrovDirent *dirent : dirents)
        names.append(dirent->name);
    if (!gApplet->yesOrNoBox(tr("Do you really want to delete these items"), this, false))
        return;
    data_mgr_->removeDirents(repo_.id, current_path_, names);
}

void FileBrowserDialog::onDirentRemoveSuccess(const QString &path, const QString &repo_id)
{
    // A library deleted: only library lists drop it, by its id, so that
    // an entry of the same name elsewhere stays; the list they are rebuilt
    // from forgets it too.
    if (repo_dummy_) {
        RepoService::instance()->forgetServerRepo(repo_id);
        for (const DrovDirent &dirent : table_model_->dirents()) {
            if (dirent.isRepo() && dirent.repo.id == repo_id) {
                table_model_->removeDirent(dirent.name);
                return;
            }
        }
        return;
    }
    if (repo_id != repo_.id || path == QLatin1String("/") || entryPath(getBaseName(path)) != path)
        return;
    table_model_->removeDirent(getBaseName(path));
}

void FileBrowserDialog::onDirentRemoveFailed(const ApiError &)
{
    gApplet->warningBox(tr("Remove failed"), this);
}

void FileBrowserDialog::onDirentsRemoveSuccess(const QString &parent_path, const QStringList &filenames)
{
    if (repo_dummy_ || !isShownFolder(parent_path))
        return;
    for (const QString &name : filenames)
        table_model_->removeDirent(name);
    if (table_model_->rowCount() == 0)
        stack_->setCurrentIndex(TABLE_VIEW);
}

void FileBrowserDialog::onDirentsRemoveFailed(const ApiError &)
{
    gApplet->warningBox(tr("Remove failed"), this);
}

void FileBrowserDialog::onGetDirentsPaste()
{
    if (clipboard_names_.isEmpty() || repo_dummy_ || current_readonly_)
        return;
    // Entries of another account cannot be pasted here: the server
    // requests go out with this window's account.
    if (!(clipboard_account_ == account_))
        return;
    if (clipboard_repo_id_ == repo_.id) {
        if (isShownFolder(clipboard_path_)) {
            gApplet->warningBox(tr("Cannot paste files from the same folder"), this);
            return;
        }
        const QString destination = withSlash(current_path_);
        for (auto it = clipboard_names_.cbegin(); it != clipboard_names_.cend(); ++it) {
            if (destination.startsWith(withSlash(pathJoin(clipboard_path_, it.key())))) {
                gApplet->warningBox(tr("Cannot paste the folder to its subfolder"), this);
                return;
            }
        }
    }
    if (clipboard_is_copy_)
        data_mgr_->copyDirents(clipboard_repo_id_, clipboard_path_, clipboard_names_, repo_.id, current_path_);
    else
        data_mgr_->moveDirents(clipboard_repo_id_, clipboard_path_, clipboard_names_, repo_.id, current_path_, false);
}

void FileBrowserDialog::onItemsDropped(const QString &targetDirName)
{
    if (!table_view_->cutEntries())
        return;
    // A folder dropped onto itself goes nowhere.
    if (clipboard_names_.contains(targetDirName))
        return;
    data_mgr_->moveDirents(clipboard_repo_id_, clipboard_path_, clipboard_names_, repo_.id,
                           pathJoin(current_path_, targetDirName), true);
}

void FileBrowserDialog::onDirentsCopySuccess()
{
    forceRefresh();
}

void FileBrowserDialog::onDirentsCopyFailed(const ApiError &)
{
    gApplet->warningBox(tr("Copy failed"), this);
}

void FileBrowserDialog::onDirentsMoveSuccess()
{
    if (data_mgr_->isMoveIntoSubfolder()) {
        int folders = 0, files = 0;
        for (int kind : std::as_const(clipboard_names_))
            (kind == 1 ? folders : files)++;
        QString text;
        if (files == 0)
            text = tr("%n folder(s) moved", "", folders);
        else if (folders == 0)
            text = tr("%n file(s) moved", "", files);
        else
            text = tr("%1/%2 moved").arg(tr("%n folder(s)", "", folders), tr("%n file(s)", "", files));
        showBrowserToast(text);
        clipboard_names_.clear();
    } else {
        clipboard_names_.clear();
        FileBrowserDialog *source =
            FileBrowserManager::instance()->getDialog(clipboard_account_, clipboard_repo_id_);
        if (source && source != this && source->isShownFolder(clipboard_path_))
            source->forceRefresh();
    }
    // Not a sleep: the window stays responsive while the server settles.
    QTimer::singleShot(kReloadAfterMoveMsec, this, &FileBrowserDialog::forceRefresh);
}

void FileBrowserDialog::onDirentsMoveFailed(const ApiError &)
{
    gApplet->warningBox(tr("Move failed"), this);
}
