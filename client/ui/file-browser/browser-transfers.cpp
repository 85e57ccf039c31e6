/*
 * Turns requests on the folder shown into upload and download tasks and deals with how each one
 * ends. Uploads meet in one starter, which connects the finish handler, announces the task and
 * starts it; success edits the table and failure leads to a password retry or a warning. Cache
 * downloads and save-as tasks share another finish handler, which opens the first kind and leaves
 * the second where it was saved. A prompt can outlast this object, so state needed afterwards is
 * read beforehand and the object's survival is checked.
 */
#include "client/ui/file-browser/browser-transfers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <cstdio>
#include <utility>

#include "client/daemon-link/local-repo.h"
#include "client/daemon-link/rpc-client.h"
#include "client/filebrowser/auto-update-manager.h"
#include "client/filebrowser/data-manager.h"
#include "client/filebrowser/file-download-task.h"
#include "client/filebrowser/file-upload-task.h"
#include "client/filebrowser/transfer-manager.h"
#include "client/services/local-item-opener.h"
#include "client/ui/file-browser/ask-for.h"
#include "client/ui/file-browser/file-browser-controller.h"
#include "client/ui/file-browser/file-browser-open.h"
#include "client/ui/file-browser/file-table-model.h"
#include "client/utils/paths.h"
#include "client/utils/user-prompts.h"

namespace {

// The local files of a multiple upload, for the same upload started again.
const char kPathsProperty[] = "zelvoraUploadPaths";

const QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;

// Locked by someone else: the copy may be read but not changed.
bool isLockedByOther(const DrovDirent &dirent)
{
    return dirent.is_locked && !dirent.locked_by_me;
}

// Statuses listed here get a fixed wording and the rest fall back to the task's own text: 403
// reads "Permission Error!", while 500 shows errorString(). The class's tr() is borrowed so that a
// free function's strings stay in its translation context.
QString uploadFailureText(const FileUploadTask &task)
{
    switch (task.httpErrorCode()) {
    case 403:
        return BrowserTransfers::tr("Permission Error!");
    case 404:
        return BrowserTransfers::tr("Library/Folder not found.");
    case 401:
        return BrowserTransfers::tr("Authorization expired");
    case 442:
        return BrowserTransfers::tr("File size exceeds limit");
    case 447:
        return BrowserTransfers::tr("Number of file exceeds limit");
    default:
        return task.errorString();
    }
}

} // namespace

BrowserTransfers::BrowserTransfers(DataManager &data, FileBrowserController &place, UserPrompts &prompts,
                                   ReplaceQuestion askReplace, RpcSource rpc, QWidget *promptParent,
                                   QObject *parent)
    : QObject(parent), data_(data), place_(place), prompts_(prompts), ask_replace_(std::move(askReplace)),
      rpc_(std::move(rpc)), prompt_parent_(promptParent)
{
}

// ---- uploads -----------------------------------------------------------------

void BrowserTransfers::upload(const QStringList &localPaths)
{
    qInfo("[FileBrowser] upload or update %lld files", static_cast<long long>(localPaths.size()));
    if (localPaths.size() == 1)
        uploadOne(localPaths.first());
    else
        uploadFiles(localPaths);
}

void BrowserTransfers::uploadOne(const QString &localPath)
{
    qInfo("[FileBrowser] upload or update file: %s", qUtf8Printable(localPath));
    const QString name = getBaseName(localPath);
    // A folder skips the question even when its name is taken, as does a file whose name has no
    // row in the table.
    if (QFileInfo(localPath).isDir() || !place_.model()->direntByName(name)) {
        uploadFile(localPath, name, false);
        return;
    }
    // No answer means that this object went away while the question was open, so no member may be
    // touched after it.
    const auto answer = askFor(this, [&] { return ask_replace_(name); });
    if (!answer)
        return;
    switch (*answer) {
    case ReplaceFile:
        uploadFile(localPath, name, true);
        break;
    // The taken name is sent unchanged with overwrite off; the server picks the free name, which
    // is why a successful upload may need a new listing.
    case UploadAsNew:
        uploadFile(localPath, name, false);
        break;
    case CancelUpload:
        break;
    }
}

void BrowserTransfers::updateEntry(const DrovDirent &dirent, const QString &localPath)
{
    uploadFile(localPath, dirent.name, true);
}

void BrowserTransfers::uploadFile(const QString &localPath, const QString &name, bool overwrite)
{
    // A null task from the data manager is let through here, since startUpload ignores it.
    startUpload(data_.createUploadTask(place_.repo().id, place_.currentPath(), localPath,
                                       place_.uploadBaseCommit(localPath, name), name, overwrite));
}

// The first plain file fixes the base folder, and folders in the list neither set it nor join the
// shared task. Given /a/x, /b/y and /a/z, the task takes x and z from /a, and y is reported as
// skipped.
void BrowserTransfers::uploadFiles(const QStringList &localPaths)
{
    QString baseFolder;
    QStringList names;
    QStringList skipped;
    for (const QString &path : localPaths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            // Each folder becomes a task of its own, started at once, before the files gathered by
            // this loop.
            uploadOne(path);
            continue;
        }
        const QString folder = info.absolutePath();
        if (baseFolder.isEmpty())
            baseFolder = folder;
        if (folder == baseFolder) {
            names.append(info.fileName());
        } else {
            qWarning("upload multiple files: ignore file %s because it's not in the same directory",
                     qUtf8Printable(info.absoluteFilePath()));
            // Escaped so that a name with angle brackets still reads as a name if the prompt
            // renders its message as rich text.
            skipped.append(info.fileName().toHtmlEscaped());
        }
    }
    // With folders alone in the list there is nothing left to send, so no empty task is made.
    if (!names.isEmpty()) {
        FileUploadMultipleTask *task =
            data_.createUploadMultipleTask(place_.repo().id, place_.currentPath(), baseFolder, names, false);
        QStringList uploaded;
        for (const QString &name : names)
            uploaded.append(QDir(baseFolder).filePath(name));
        // Set before the start, because a failed upload rebuilds its list of names from this
        // property.
        if (task)
            task->setProperty(kPathsProperty, uploaded);
        startUpload(task);
    }
    if (!skipped.isEmpty())
        prompts_.warning(tr("These files were not uploaded, since they are not in the same folder as the "
                            "first file: %1")
                             .arg(skipped.join(QStringLiteral(", "))),
                         prompt_parent_);
}

void BrowserTransfers::startUpload(FileUploadTask *task)
{
    if (!task)
        return;
    // Connected before start(), so that even an upload that fails at once reaches the handler; the
    // signal comes before it too, so the window can attach its progress display in time.
    connect(task, &FileNetworkTask::finished, this, [this, task](bool success) { onUploadFinished(task, success); });
    emit uploadStarted(task);
    task->start();
}

void BrowserTransfers::onUploadFinished(FileUploadTask *task, bool success)
{
    if (success) {
        showUploaded(task);
        return;
    }
    // The password prompt is for the library now shown. If the user has moved to another library
    // meanwhile, the failure is reported instead of asking for the wrong password.
    const ServerRepo &repo = place_.repo();
    // The password prompt may outlive the window, and this with it.
    const QPointer<BrowserTransfers> alive(this);
    if (repo.encrypted && task->repoId() == repo.id && retryUploadWithPassword(task))
        return;
    if (alive)
        reportUploadFailure(task);
}

// The task's folder may no longer be the one shown: then the table is left
// alone (the data manager has told the listing cache).
void BrowserTransfers::showUploaded(FileUploadTask *task)
{
    // The library list is ruled out first, as there the table holds libraries and not the entries
    // of a folder.
    if (place_.listsLibraries() || task->repoId() != place_.repo().id || !place_.isShownFolder(task->path()))
        return;
    FileTableModel *model = place_.model();
    // A new folder goes in at row 0, while new files are appended at the end.
    if (qobject_cast<FileUploadDirectoryTask *>(task)) {
        model->insertDirent(0, DrovDirent::dir(task->name()));
        return;
    }
    auto *multiple = qobject_cast<FileUploadMultipleTask *>(task);
    const QStringList names = multiple ? multiple->names() : QStringList{task->name()};
    const QFileInfo local(task->localFilePath());
    // A multiple task's local path is the base folder itself, a single task's is the file. Both /a
    // of a multiple task and /a/x.txt of a single one thus give /a.
    const QString folder = multiple ? local.absoluteFilePath() : local.absolutePath();
    // A new file under a taken name gets a name from the server: only a
    // listing tells which.
    for (const QString &name : names) {
        // useUpload() is true for an upload of new files and false for a replacement. All names
        // are checked before the first row is touched, so one collision leads to a full listing
        // and not to a half-edited table.
        if (model->direntByName(name) && task->useUpload()) {
            place_.refresh();
            return;
        }
    }
    for (const QString &name : names) {
        // The size is read from the local file at this moment, not from the server.
        const DrovDirent dirent = DrovDirent::file(name, QFileInfo(QDir(folder).filePath(name)).size());
        // A replacement takes over the existing row, so the name does not appear twice.
        if (!task->useUpload() && model->direntByName(name))
            model->replaceDirent(name, dirent);
        else
            model->insertDirent(int(model->dirents().size()), dirent);
    }
}

void BrowserTransfers::reportUploadFailure(FileUploadTask *task)
{
    const bool here = !place_.listsLibraries() && task->repoId() == place_.repo().id &&
                      place_.isShownFolder(task->path());
    // Done before the cancel check below, so a cancelled folder upload also brings the table up to
    // date.
    if (here && qobject_cast<FileUploadDirectoryTask *>(task))
        place_.refresh(); // part of the folder may have arrived
    // The user stopped it, so there is nothing to tell.
    if (task->error() == FileNetworkTask::TaskCanceled)
        return;
    // When the task knows which file failed, that one is named; otherwise the task's local path
    // stands in, which for a multiple upload is the base folder.
    const QString failed = task->failedPath().isEmpty() ? task->localFilePath() : task->failedPath();
    qWarning("failed to upload %s", qUtf8Printable(getBaseName(failed)));
    // Read before the warning opens, since the task may be gone by the time the user closes it.
    const bool signedOutNow = task->httpErrorCode() == 401;
    const QString text = tr("Failed to upload file %1: %2").arg(failed, uploadFailureText(*task));
    // The sign-out is announced after the warning has been closed, and not at all if this object
    // went away meanwhile.
    if (askFor(this, [&] { prompts_.warning(text, prompt_parent_); }) && signedOutNow)
        emit signedOut();
}

// A 400 of an encrypted library asks for the password and starts the same
// upload again, into the folder it was meant for. After a cancelled prompt
// the failure is the user's to hear about.
bool BrowserTransfers::retryUploadWithPassword(FileUploadTask *task)
{
    // Any other status cannot be cured by a password, so false hands the failure back to be
    // reported.
    if (task->httpErrorCode() != 400)
        return false;
    const QPointer<BrowserTransfers> alive(this);
    // The prompt must run before the survival check, as it is what may destroy this object. False
    // covers both a cancelled prompt and a vanished object; the caller tells them apart with its
    // own pointer.
    if (!place_.askLibraryPassword() || !alive)
        return false;
    FileUploadTask *again = nullptr;
    const QStringList paths = task->property(kPathsProperty).toStringList();
    // The local path is the base folder here, so the plain file names taken from the remembered
    // paths are enough to name the same files again.
    if (auto *multiple = qobject_cast<FileUploadMultipleTask *>(task)) {
        QStringList names;
        for (const QString &path : paths)
            names.append(QFileInfo(path).fileName());
        // Negating useUpload() restores the overwrite flag: an upload of new files gives false, a
        // replacement gives true.
        again = data_.createUploadMultipleTask(task->repoId(), task->path(), task->localFilePath(), names,
                                               !multiple->useUpload());
        // Passed on to the new task, so that a further retry finds the paths as well.
        if (again)
            again->setProperty(kPathsProperty, paths);
    } else {
        again = data_.createUploadTask(task->repoId(), task->path(), task->localFilePath(), QString(), task->name(),
                                       !task->useUpload());
    }
    // The new task gets the same finish handler, so another 400 asks for the password once more.
    startUpload(again);
    // When no task could be made, false lets the caller report the first failure.
    return again != nullptr;
}

// ---- opening and downloads ---------------------------------------------------

void BrowserTransfers::openLocally(const DrovDirent &dirent, const QString &path)
{
    const QString repoId = place_.repo().id;
    LocalRepo local;
    DrovikRpcClient *rpc = rpc_ ? rpc_() : nullptr;
    // A result of 0 means the library is synced here. The worktree then decides alone: a file that
    // has not arrived yet gives a warning, not a download.
    if (rpc && rpc->getRepo(repoId, &local) == 0) {
        const WorktreeItem item = resolveInWorktree(local.worktree, path);
        if (item.localPath.isEmpty() || !QFileInfo(item.localPath).isFile())
            prompts_.warning(tr("File \"%1\" haven't been synced").arg(dirent.name));
        else
            openLocalFileWithDefaultScale(item.localPath);
        return;
    }
    const QString cached = data_.getLocalCachedFile(repoId, path, dirent.id);
    // A path from the cache is not enough, as the file itself may have been removed from the disk.
    if (!cached.isEmpty() && QFileInfo(cached).isFile()) {
        qInfo("[FileBrowser] open cached file %s, size = %lld", qUtf8Printable(path),
              static_cast<long long>(QFileInfo(cached).size()));
        // Applied before opening, so the application finds the file read-only from the start.
        if (isLockedByOther(dirent))
            QFile::setPermissions(cached, kReadOnly);
        // The watch is in place before the file opens, so that it covers edits made right
        // afterwards.
        AutoUpdateManager::instance()->watchCachedFile(place_.account(), repoId, path);
        if (!openInsideFolder(DataManager::getLocalCacheFolder(repoId), path))
            prompts_.warning(tr("Unable to open file \"%1\"").arg(dirent.name), prompt_parent_);
        return;
    }
    // Opening the same file again while it is being fetched starts no second download.
    if (TransferManager::instance()->getDownloadTask(repoId, path)) {
        qInfo("[FileBrowser] file is downloading %s", qUtf8Printable(path));
        return;
    }
    qInfo("[FileBrowser] file will be downloaded %s", qUtf8Printable(path));
    const QString target = DataManager::getLocalCacheFilePath(repoId, path);
    // The copy about to be replaced may still be watched, and may be read-only from an earlier
    // lock. Both are undone before the download writes to the same path.
    AutoUpdateManager::instance()->removeWatch(target);
    makeCachedCopyWritable(target);
    download(path, isLockedByOther(dirent));
}

void BrowserTransfers::download(const QString &path, bool lockedByOther)
{
    FileDownloadTask *task = data_.createDownloadTask(place_.repo().id, path, true);
    if (!task)
        return;
    // Unlike an upload, the task needs no start() from here. The lock state is captured by value,
    // so the handler applies it as it was when the download was asked for.
    connect(task, &FileNetworkTask::finished, this,
            [this, task, lockedByOther](bool success) { onDownloadFinished(task, success, lockedByOther); });
}

void BrowserTransfers::onDownloadFinished(FileDownloadTask *task, bool success, bool lockedByOther)
{
    if (success) {
        // A save-as file stays where the user put it and is not opened.
        if (!task->isSaveAs())
            openDownloaded(task, lockedByOther);
        return;
    }
    const ServerRepo &repo = place_.repo();
    // After a cancelled prompt the failure is the user's to hear about; the
    // prompt may outlive the window, and this with it.
    const QPointer<BrowserTransfers> alive(this);
    if (repo.encrypted && task->repoId() == repo.id && task->httpErrorCode() == 400 &&
        place_.askLibraryPassword()) {
        download(task->path(), lockedByOther);
        return;
    }
    if (!alive)
        return;
    // Cancelling was the user's own choice and gets no message.
    if (task->error() == FileNetworkTask::TaskCanceled)
        return;
    QString message = task->errorString();
    if (task->httpErrorCode() == 404)
        message = tr("File does not exist");
    else if (task->httpErrorCode() == 401)
        message = tr("Authorization expired");
    const bool signedOutNow = task->httpErrorCode() == 401;
    if (askFor(this, [&] { prompts_.warning(tr("Failed to download file: %1").arg(message), prompt_parent_); }) &&
        signedOutNow)
        emit signedOut();
}

void BrowserTransfers::openDownloaded(FileDownloadTask *task, bool lockedByOther)
{
    const QString local = task->localFilePath();
    qInfo("[FileBrowser] download file success %s, size = %lld", qUtf8Printable(task->path()),
          static_cast<long long>(QFileInfo(local).size()));
    // Set before the file is opened, for the same reason as with a copy already cached.
    if (lockedByOther)
        QFile::setPermissions(local, kReadOnly);
    if (!openInsideFolder(DataManager::getLocalCacheFolder(task->repoId()), task->path()))
        prompts_.warning(tr("Unable to open file \"%1\"").arg(getBaseName(task->path())), prompt_parent_);
}

// ---- save-as -------------------------------------------------------------------

void BrowserTransfers::saveAs(const DrovDirent &dirent, const QString &target)
{
    startSaveAs(dirent, target);
}

void BrowserTransfers::saveInto(const QList<DrovDirent> &dirents, const QString &folder)
{
    for (const DrovDirent &dirent : dirents) {
        // A name that is not one plain name would lead out of the folder.
        if (dirent.isDir() || !DrovDirent::isValidName(dirent.name))
            continue;
        const QString target = QDir(folder).filePath(dirent.name);
        const auto overwrite = [&] {
            return prompts_.yesOrNo(tr("Do you want to overwrite the existing file \"%1\"?").arg(dirent.name),
                                    prompt_parent_, false);
        };
        // No and a vanished window both end the whole run. If the second of three files exists and
        // the answer is No, the first is already being saved, while the second and third are not.
        if (QFileInfo::exists(target) && !askFor(this, overwrite).value_or(false))
            return;
        startSaveAs(dirent, target);
    }
}

// The download replaces an existing target only once it has arrived whole:
// nothing is removed beforehand.
void BrowserTransfers::startSaveAs(const DrovDirent &dirent, const QString &target)
{
    FileDownloadTask *task = data_.createSaveAsTask(place_.repo().id, place_.entryPath(dirent.name), target);
    // The lock flag is false because the saved file is the user's own copy, whose permissions are
    // left alone.
    if (task)
        connect(task, &FileNetworkTask::finished, this,
                [this, task](bool success) { onDownloadFinished(task, success, false); });
}

// ---- the local version of a cached file --------------------------------------

void BrowserTransfers::cancelDownload(const DrovDirent &dirent)
{
    TransferManager::instance()->cancelDownload(place_.repo().id, place_.entryPath(dirent.name));
}

void BrowserTransfers::deleteLocalVersion(const DrovDirent &dirent)
{
    const QString local = localVersion(dirent);
    if (!local.isEmpty())
        QFile::remove(local);
}

// Gives an empty string both when the entry has no cache path and when no file exists there, so
// callers need just one test.
QString BrowserTransfers::localVersion(const DrovDirent &dirent) const
{
    const QString local = place_.cachedCopyPath(dirent.name);
    return !local.isEmpty() && QFileInfo::exists(local) ? local : QString();
}

void BrowserTransfers::saveLocalVersion(const DrovDirent &dirent, const QString &target)
{
    const QString local = localVersion(dirent);
    if (local.isEmpty() || target.isEmpty())
        return;
    // Copied beside the target first: the chosen file is replaced only by
    // a complete copy.
    const QString temporary = target + QStringLiteral(".zelvora-part");
    // QFile::copy refuses an existing destination, so a leftover of an earlier attempt has to go
    // first.
    QFile::remove(temporary);
    // On POSIX systems rename replaces an existing target in one step, which QFile::rename would
    // refuse. The temporary name lies in the target's own folder, so both are normally on one file
    // system.
    if (!QFile::copy(local, temporary) ||
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        // Whichever step failed, the partial copy is removed and the chosen file stays as it was.
        QFile::remove(temporary);
        prompts_.warning(tr("Unable to save file \"%1\"").arg(target), prompt_parent_);
    }
}
