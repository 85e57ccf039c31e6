// Entry operations of the browser: new folders, rename, delete, lock, copy
// or move by paste or by a drop onto a folder, and the library made of a
// folder.
#include <QTimer>

#include "client/filebrowser/data-manager.h"
#include "client/services/repo-service.h"
#include "client/ui/file-browser/ask-for.h"
#include "client/ui/file-browser/entry-clipboard.h"
#include "client/ui/file-browser/file-browser-controller.h"
#include "client/ui/file-browser/file-table-model.h"
#include "client/utils/paths.h"
#include "client/utils/user-prompts.h"

namespace {

// A server folder path with one trailing "/", for prefix tests.
QString withSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The time the server takes before a moved folder lists its new content.
constexpr int kReloadAfterMoveMsec = 500;

} // namespace

void FileBrowserController::connectEntryFailures()
{
    warnOnFailure(&DataManager::createDirectoryFailed, tr("Create folder failed"));
    warnOnFailure(&DataManager::lockFileFailed, tr("Lock file failed"));
    warnOnFailure(&DataManager::removeDirentFailed, tr("Remove failed"));
    warnOnFailure(&DataManager::removeDirentsFailed, tr("Remove failed"));
    warnOnFailure(&DataManager::copyDirentsFailed, tr("Copy failed"));
    warnOnFailure(&DataManager::moveDirentsFailed, tr("Move failed"));
    warnOnFailure(&DataManager::createSubrepoFailed, tr("Create library failed!"));
    connect(&data_, &DataManager::renameDirentFailed, this, &FileBrowserController::onDirentRenameFailed);
}

void FileBrowserController::warnOnFailure(void (DataManager::*failed)(const ApiError &), const QString &text)
{
    connect(&data_, failed, this, [this, text] { prompts_.warning(text, prompt_parent_); });
}

// ---- new folders and rename ---------------------------------------------------

void FileBrowserController::createFolder(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    if (trimmed.contains(QLatin1Char('/')) || !DrovDirent::isValidName(trimmed)) {
        prompts_.warning(tr("Invalid folder name!"), prompt_parent_);
        return;
    }
    if (model_->direntByName(trimmed)) {
        prompts_.warning(tr("The name \"%1\" is already taken.").arg(trimmed), prompt_parent_);
        return;
    }
    data_.createDirectory(repo_.id, entryPath(trimmed));
}

void FileBrowserController::onDirectoryCreateSuccess(const QString &path)
{
    const QString name = getBaseName(path);
    if (repo_dummy_ || entryPath(name) != path)
        return; // the user has moved to another folder meanwhile
    model_->insertDirent(0, DrovDirent::dir(name));
}

void FileBrowserController::renameEntry(const DrovDirent &dirent, const QString &newName)
{
    const QString name = newName.trimmed();
    if (name.isEmpty() || name == dirent.name)
        return;
    if (!DrovDirent::isValidName(name) || name.contains(QLatin1Char('/'))) {
        prompts_.warning(tr("Invalid name!"), prompt_parent_);
        return;
    }
    if (dirent.isRepo())
        data_.renameDirent(dirent.repo.id, dirent.name, name, false, true);
    else
        data_.renameDirent(repo_.id, entryPath(dirent.name), name, dirent.isFile(), false);
    emit renaming(true);
}

void FileBrowserController::onDirentRenameSuccess(const QString &path, const QString &new_name, bool is_lib)
{
    if (is_lib) {
        if (!repo_dummy_)
            return; // a library's new name concerns the library list only
        model_->renameDirent(path, new_name);
        connect(RepoService::instance(), &RepoService::refreshSuccess, this,
                &FileBrowserController::listLibrariesAfterDelay, Qt::UniqueConnection);
        RepoService::instance()->refresh();
        return;
    }
    const QString name = getBaseName(path);
    if (repo_dummy_ || entryPath(name) != path)
        return;
    model_->renameDirent(name, new_name);
    emit renaming(false);
}

void FileBrowserController::onDirentRenameFailed()
{
    emit renaming(false);
    prompts_.warning(tr("Rename failed"), prompt_parent_);
}

// ---- lock -----------------------------------------------------------------------

void FileBrowserController::toggleLock(const DrovDirent &dirent)
{
    data_.lockFile(repo_.id, entryPath(dirent.name), !dirent.is_locked);
}

void FileBrowserController::onFileLockSuccess(const QString &path, bool lock)
{
    const QString name = getBaseName(path);
    if (repo_dummy_ || entryPath(name) != path)
        return;
    const DrovDirent *found = model_->direntByName(name);
    if (!found)
        return;
    DrovDirent dirent = *found;
    dirent.is_locked = lock;
    dirent.locked_by_me = lock;
    dirent.lock_owner = lock ? account_.username : QString();
    dirent.lock_owner_name = lock ? account_.accountInfo.name : QString();
    model_->replaceDirent(name, dirent);
}

// ---- delete -----------------------------------------------------------------------

void FileBrowserController::removeLibrary(const DrovDirent &dirent)
{
    // The entry lives in the model, which a listing may replace while the
    // question is open.
    const QString repoId = dirent.repo.id, name = dirent.name;
    if (!askFor(this, [&] {
             return prompts_.yesOrNo(tr("Do you really want to delete library \"%1\"?").arg(name), prompt_parent_,
                                     false);
         }).value_or(false))
        return;
    data_.removeRepo(repoId, name);
}

void FileBrowserController::removeEntries(const QList<const DrovDirent *> &dirents)
{
    if (dirents.isEmpty())
        return;
    // Names first: the entries may change while the question is open.
    QStringList names;
    for (const DrovDirent *dirent : dirents)
        names.append(dirent->name);
    // The question names what goes: the item, or the first of several and how many more.
    QString question;
    if (names.size() == 1)
        question = tr("Do you really want to delete \"%1\"?").arg(names.first());
    else if (names.size() == 2)
        question = tr("Do you really want to delete \"%1\" and 1 other item?").arg(names.first());
    else
        question = tr("Do you really want to delete \"%1\" and %2 other items?")
                       .arg(names.first(), QString::number(names.size() - 1));
    if (!askFor(this, [&] { return prompts_.yesOrNo(question, prompt_parent_, false); }).value_or(false))
        return;
    data_.removeDirents(repo_.id, current_path_, names);
}

void FileBrowserController::onDirentRemoveSuccess(const QString &path, const QString &repo_id)
{
    // A library deleted: only library lists drop it, by its id, so that
    // an entry of the same name elsewhere stays; the list they are rebuilt
    // from forgets it too.
    if (repo_dummy_) {
        RepoService::instance()->forgetServerRepo(repo_id);
        for (const DrovDirent &dirent : model_->dirents()) {
            if (dirent.isRepo() && dirent.repo.id == repo_id) {
                model_->removeDirent(dirent.name);
                return;
            }
        }
        return;
    }
    if (repo_id != repo_.id || path == QLatin1String("/") || entryPath(getBaseName(path)) != path)
        return;
    model_->removeDirent(getBaseName(path));
}

void FileBrowserController::onDirentsRemoveSuccess(const QString &parent_path, const QStringList &filenames)
{
    if (repo_dummy_ || !isShownFolder(parent_path))
        return;
    for (const QString &name : filenames)
        model_->removeDirent(name);
}

// ---- copy and move ----------------------------------------------------------------

bool FileBrowserController::pasteAllowed()
{
    const EntryClipboard &clipboard = entryClipboard();
    if (clipboard.names.isEmpty() || repo_dummy_ || current_readonly_)
        return false;
    // Entries of another account cannot be pasted here: the server
    // requests go out with this window's account.
    if (!(clipboard.account == account_))
        return false;
    if (clipboard.repoId != repo_.id)
        return true;
    if (isShownFolder(clipboard.path)) {
        prompts_.warning(tr("Cannot paste files from the same folder"), prompt_parent_);
        return false;
    }
    const QString destination = withSlash(current_path_);
    for (auto it = clipboard.names.cbegin(); it != clipboard.names.cend(); ++it) {
        if (destination.startsWith(withSlash(pathJoin(clipboard.path, it.key())))) {
            prompts_.warning(tr("Cannot paste the folder to its subfolder"), prompt_parent_);
            return false;
        }
    }
    return true;
}

void FileBrowserController::paste()
{
    if (!pasteAllowed())
        return;
    const EntryClipboard &clipboard = entryClipboard();
    if (clipboard.isCopy)
        data_.copyDirents(clipboard.repoId, clipboard.path, clipboard.names, repo_.id, current_path_);
    else
        data_.moveDirents(clipboard.repoId, clipboard.path, clipboard.names, repo_.id, current_path_, false);
}

void FileBrowserController::moveInto(const QString &folderName)
{
    const EntryClipboard &clipboard = entryClipboard();
    // A folder dropped onto itself goes nowhere.
    if (clipboard.names.isEmpty() || clipboard.names.contains(folderName))
        return;
    data_.moveDirents(clipboard.repoId, clipboard.path, clipboard.names, repo_.id, entryPath(folderName), true);
}

QString FileBrowserController::movedText() const
{
    int folders = 0, files = 0;
    for (int kind : entryClipboard().names)
        (kind == 1 ? folders : files)++;
    if (files == 0)
        return tr("%n folder(s) moved", "", folders);
    if (folders == 0)
        return tr("%n file(s) moved", "", files);
    return tr("%1/%2 moved").arg(tr("%n folder(s)", "", folders), tr("%n file(s)", "", files));
}

void FileBrowserController::onDirentsMoveSuccess()
{
    EntryClipboard &clipboard = entryClipboard();
    if (data_.isMoveIntoSubfolder()) {
        emit notice(movedText());
    } else {
        FileBrowserController *source = showing(clipboard.account, clipboard.repoId, clipboard.path);
        if (source && source != this)
            source->refresh();
    }
    clipboard.names.clear();
    // Not a sleep: the window stays responsive while the server settles.
    QTimer::singleShot(kReloadAfterMoveMsec, this, &FileBrowserController::refresh);
}

// ---- the library made of a folder -------------------------------------------------

void FileBrowserController::makeSubLibrary(const QString &folderName, bool withExisting)
{
    sync_with_existing_ = withExisting;
    data_.createSubrepo(folderName, repo_.id, entryPath(folderName));
}
