// Uploads into the folder shown (chosen, dropped, or replacing a file),
// downloads and save-as, the local version of a cached file, and the
// outcome of every transfer the window started.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QStackedWidget>
#include <QToolButton>
#include <cstdio>

#include "client/core/applet.h"
#include "client/filebrowser/data-manager.h"
#include "client/filebrowser/file-download-task.h"
#include "client/filebrowser/file-upload-task.h"
#include "client/filebrowser/transfer-manager.h"
#include "client/ui/file-browser/browser-peers.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/ui/file-browser/file-browser-open.h"
#include "client/ui/file-browser/file-table-model.h"
#include "client/ui/file-browser/progress-dialog.h"
#include "client/ui/menu/drov-menu.h"
#include "client/utils/desktop-helpers.h"
#include "client/utils/paths.h"
#include "client/utils/style/color-manager.h"

namespace {

// The folder a dialog opens at: the given one while it exists, else home.
QString existingOrHome(const QString &folder)
{
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

QString gSaveAsFolder;

const char kPathsProperty[] = "zelvoraUploadPaths";

} // namespace

QString FileBrowserDialog::saveAsFolder()
{
    if (gSaveAsFolder.isEmpty())
        gSaveAsFolder = defaultDownloadDir();
    gSaveAsFolder = existingOrHome(gSaveAsFolder);
    return gSaveAsFolder;
}

// ---- choosing and dropping ---------------------------------------------------

void FileBrowserDialog::uploadFileOrMkdir()
{
    const bool dark = gApplet->colorManager() && gApplet->colorManager()->getTheme() != 0;
    const QString upload = dark ? QStringLiteral(":/images/filebrowser/context-menu/upload-icon-darktheme.svg")
                                : QStringLiteral(":/images/filebrowser/context-menu/upload-icon.svg");
    upload_file_action_->setIcon(QIcon(upload));
    upload_directory_action_->setIcon(QIcon(upload));
    mkdir_action_->setIcon(QIcon(dark ? QStringLiteral(":/images/filebrowser/context-menu/new-folder-icon1-darktheme.png")
                                      : QStringLiteral(":/images/filebrowser/context-menu/new-folder-icon1.png")));
    upload_menu_->exec(upload_button_->mapToGlobal(QPoint(upload_button_->width(), 0)));
}

void FileBrowserDialog::chooseFileToUpload()
{
    const QStringList paths =
        localFileChooser()->openFileNames(this, tr("Select a file to upload"), QDir::homePath());
    if (!paths.isEmpty())
        uploadOrUpdateMutipleFile(paths);
}

void FileBrowserDialog::chooseDirectoryToUpload()
{
    const QString path =
        localFileChooser()->existingDirectory(this, tr("Select a directory to upload"), QDir::homePath());
    if (!path.isEmpty())
        uploadOrUpdateFile(path);
}

bool FileBrowserDialog::handleFileDrop(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::DragEnter) {
        auto *enter = static_cast<QDragEnterEvent *>(event);
        if (enter->source())
            return false; // dragged inside this program: the table's own move
        enter->setDropAction(Qt::CopyAction);
        if (enter->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
            enter->accept();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        if (drop->source() || !drop->mimeData()->hasUrls())
            return false;
        QStringList paths;
        for (const QUrl &url : drop->mimeData()->urls())
            if (url.isLocalFile() && !url.toLocalFile().isEmpty())
                paths.append(url.toLocalFile());
        drop->accept();
        if (controller_->isReadonly())
            gApplet->warningBox(tr("You do not have permission to upload to this folder"), this);
        else if (!paths.isEmpty())
            uploadOrUpdateMutipleFile(paths);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// ---- uploads -----------------------------------------------------------------

void FileBrowserDialog::uploadOrUpdateMutipleFile(const QStringList &paths)
{
    qInfo("[FileBrowser] upload or update %lld files", static_cast<long long>(paths.size()));
    if (paths.size() == 1)
        uploadOrUpdateFile(paths.first());
    else
        uploadMultipleFiles(paths, false);
}

void FileBrowserDialog::uploadOrUpdateFile(const QString &path)
{
    qInfo("[FileBrowser] upload or update file: %s", qUtf8Printable(path));
    const QString name = getBaseName(path);
    const QFileInfo info(path);
    if (info.isDir() || !controller_->model()->direntByName(name)) {
        uploadFile(path, name, false);
        return;
    }
    const QString question =
        QStringLiteral("<span style=\"font-size: 14px; margin-bottom: 8px;\"><span style=\"color: #42D75F\">"
                       "Information</span> ") +
        tr("File already exists") + QStringLiteral("<br/><br/>") + tr("File: %1").arg(name.toHtmlEscaped()) +
        QStringLiteral("<br/></span>") + tr("already exists, Do you like to overwrite it?");
    switch (gApplet->yesNoCancelBox(question, this)) {
    case QMessageBox::Yes:
        uploadFile(path, name, true);
        break;
    case QMessageBox::No:
        uploadFile(path, name, false);
        break;
    default:
        break;
    }
}

void FileBrowserDialog::uploadFile(const QString &localPath, const QString &name, bool overwrite)
{
    FileUploadTask *task = data_mgr_->createUploadTask(controller_->repo().id, controller_->currentPath(), localPath,
                                                       controller_->uploadBaseCommit(localPath, name), name, overwrite);
    if (task)
        showUploadTask(task);
}

void FileBrowserDialog::uploadMultipleFiles(const QStringList &paths, bool overwrite)
{
    if (paths.isEmpty())
        return;
    QString baseFolder;
    QStringList names;
    QStringList skipped;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            uploadOrUpdateFile(path);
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
            skipped.append(info.fileName());
        }
    }
    if (!names.isEmpty()) {
        FileUploadMultipleTask *task =
            data_mgr_->createUploadMultipleTask(controller_->repo().id, controller_->currentPath(), baseFolder, names,
                                                overwrite);
        if (task) {
            QStringList uploaded;
            for (const QString &name : names)
                uploaded.append(QDir(baseFolder).filePath(name));
            task->setProperty(kPathsProperty, uploaded);
            showUploadTask(task);
        }
    }
    if (!skipped.isEmpty()) {
        QStringList shown;
        for (const QString &name : skipped)
            shown.append(name.toHtmlEscaped());
        gApplet->warningBox(tr("These files were not uploaded, since they are not in the same folder as the "
                               "first file: %1")
                                .arg(shown.join(QStringLiteral(", "))),
                            this);
    }
}

void FileBrowserDialog::showUploadTask(FileNetworkTask *task)
{
    connect(task, &FileNetworkTask::finished, this, &FileBrowserDialog::onUploadFinished);
    auto *progress = new FileBrowserProgressDialog(task, this);
    task->start();
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setModal(false);
    progress->show();
    progress->raise();
    progress->activateWindow();
}

void FileBrowserDialog::onGetDirentUpdate(const DrovDirent &dirent)
{
    const QString path =
        localFileChooser()->openFileName(this, tr("Select a file to update %1").arg(dirent.name), QDir::homePath());
    if (!path.isEmpty())
        uploadFile(path, dirent.name, true);
}

void FileBrowserDialog::onUploadFinished(bool success)
{
    auto *task = qobject_cast<FileUploadTask *>(sender());
    if (!task)
        return;
    // The task's folder may no longer be the one shown: then the table is
    // left alone (the listing cache has been told by the data manager).
    const bool here = !controller_->listsLibraries() && task->repoId() == controller_->repo().id &&
                      controller_->isShownFolder(task->path());
    const bool isFolder = qobject_cast<FileUploadDirectoryTask *>(task) != nullptr;
    if (success) {
        if (!here)
            return;
        if (isFolder) {
            controller_->model()->insertDirent(0, DrovDirent::dir(task->name()));
            return;
        }
        auto *multiple = qobject_cast<FileUploadMultipleTask *>(task);
        const QStringList names = multiple ? multiple->names() : QStringList{task->name()};
        const QString folder = multiple ? QFileInfo(task->localFilePath()).absoluteFilePath()
                                        : QFileInfo(task->localFilePath()).absolutePath();
        for (const QString &name : names) {
            if (controller_->model()->direntByName(name) && task->useUpload()) {
                controller_->refresh();
                return;
            }
        }
        for (const QString &name : names) {
            const DrovDirent dirent = DrovDirent::file(name, QFileInfo(QDir(folder).filePath(name)).size());
            if (task->useUpload())
                controller_->model()->insertDirent(int(controller_->model()->dirents().size()), dirent);
            else if (controller_->model()->direntByName(name))
                controller_->model()->replaceDirent(name, dirent);
            else
                controller_->model()->insertDirent(int(controller_->model()->dirents().size()), dirent);
        }
        return;
    }
    if (controller_->repo().encrypted && task->repoId() == controller_->repo().id && retryWithPassword(task))
        return;
    if (isFolder && here)
        controller_->refresh(); // part of the folder may have arrived
    if (task->error() == FileNetworkTask::TaskCanceled)
        return;
    QString message;
    switch (task->httpErrorCode()) {
    case 403:
        message = tr("Permission Error!");
        break;
    case 404:
        message = tr("Library/Folder not found.");
        break;
    case 401:
        message = tr("Authorization expired");
        break;
    case 442:
        message = tr("File size exceeds limit");
        break;
    case 447:
        message = tr("Number of file exceeds limit");
        break;
    default:
        message = task->errorString();
        break;
    }
    const QString failed = task->failedPath().isEmpty() ? task->localFilePath() : task->failedPath();
    gApplet->warningBox(tr("Failed to upload file %1: %2").arg(failed, message), this);
    qWarning("failed to upload %s", qUtf8Printable(getBaseName(failed)));
    if (task->httpErrorCode() == 401)
        stack_->setCurrentIndex(LOGOUT_VIEW);
}

// A 400 of an encrypted library asks for the password and starts the same
// upload again, into the folder it was meant for.
bool FileBrowserDialog::retryWithPassword(FileUploadTask *task)
{
    if (task->httpErrorCode() != 400 || !controller_->askLibraryPassword())
        return false;
    FileUploadTask *again = nullptr;
    const QStringList paths = task->property(kPathsProperty).toStringList();
    if (auto *multiple = qobject_cast<FileUploadMultipleTask *>(task)) {
        QStringList names;
        for (const QString &path : paths)
            names.append(QFileInfo(path).fileName());
        again = data_mgr_->createUploadMultipleTask(task->repoId(), task->path(), task->localFilePath(), names,
                                                    !multiple->useUpload());
        if (again)
            again->setProperty(kPathsProperty, paths);
    } else {
        again = data_mgr_->createUploadTask(task->repoId(), task->path(), task->localFilePath(), QString(),
                                            task->name(), !task->useUpload());
    }
    if (again)
        showUploadTask(again);
    return again != nullptr;
}

// ---- downloads and save-as ---------------------------------------------------

bool FileBrowserDialog::askPasswordAndRetry(FileNetworkTask *task, bool is_file_locked)
{
    // After a cancelled prompt the failure is the user's to hear about: it
    // is not taken over silently.
    if (task->httpErrorCode() != 400 || !controller_->askLibraryPassword())
        return false;
    if (task->type() == FileNetworkTask::Download)
        downloadFile(task->path(), is_file_locked);
    else
        uploadOrUpdateFile(task->localFilePath());
    return true;
}

void FileBrowserDialog::onDownloadFinished(bool success, bool is_file_locked)
{
    auto *task = qobject_cast<FileDownloadTask *>(sender());
    if (!task)
        return;
    if (!success) {
        const ServerRepo &repo = controller_->repo();
        if (repo.encrypted && task->repoId() == repo.id && askPasswordAndRetry(task, is_file_locked))
            return;
        if (task->error() == FileNetworkTask::TaskCanceled)
            return;
        QString message = task->errorString();
        if (task->httpErrorCode() == 404)
            message = tr("File does not exist");
        else if (task->httpErrorCode() == 401)
            message = tr("Authorization expired");
        gApplet->warningBox(tr("Failed to download file: %1").arg(message), this);
        if (task->httpErrorCode() == 401)
            stack_->setCurrentIndex(LOGOUT_VIEW);
        return;
    }
    if (task->isSaveAs())
        return;
    const QString local = task->localFilePath();
    qInfo("[FileBrowser] download file success %s, size = %lld", qUtf8Printable(task->path()),
          static_cast<long long>(QFileInfo(local).size()));
    if (is_file_locked)
        QFile::setPermissions(local, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    if (!openInsideFolder(DataManager::getLocalCacheFolder(task->repoId()), task->path()))
        gApplet->warningBox(tr("Unable to open file \"%1\"").arg(getBaseName(task->path())), this);
}

void FileBrowserDialog::onDirentSaveAs(const QList<const DrovDirent *> &dirents)
{
    if (dirents.isEmpty())
        return;
    // Copies: the table may change while a question is open.
    QList<DrovDirent> entries;
    for (const DrovDirent *dirent : dirents)
        entries.append(*dirent);
    const auto startSaveAs = [this](const DrovDirent &dirent, const QString &target) {
        // The download replaces an existing target only once it has
        // arrived whole: nothing is removed beforehand.
        FileDownloadTask *task =
            data_mgr_->createSaveAsTask(controller_->repo().id, controller_->entryPath(dirent.name), target);
        if (task)
            connect(task, &FileNetworkTask::finished, this, [this](bool ok) { onDownloadFinished(ok); });
    };
    if (entries.size() == 1) {
        const DrovDirent &dirent = entries.first();
        const QString target = localFileChooser()->saveFileName(this, tr("Enter name of file to save to..."),
                                                                QDir(saveAsFolder()).filePath(dirent.name));
        if (target.isEmpty())
            return;
        gSaveAsFolder = QFileInfo(target).absolutePath();
        startSaveAs(dirent, target);
        return;
    }
    const QString folder = localFileChooser()->existingDirectory(
        this, tr("Enter the path of the folder you want to save to..."), saveAsFolder());
    if (folder.isEmpty())
        return;
    gSaveAsFolder = folder;
    for (const DrovDirent &dirent : entries) {
        if (dirent.isDir())
            continue;
        const QString target = QDir(folder).filePath(dirent.name);
        if (QFileInfo::exists(target) &&
            !gApplet->yesOrNoBox(tr("Do you want to overwrite the existing file \"%1\"?").arg(dirent.name), this,
                                 false))
            return;
        startSaveAs(dirent, target);
    }
}

// ---- the local version of a cached file --------------------------------------

void FileBrowserDialog::onDeleteLocalVersion(const DrovDirent &dirent)
{
    const QString local = controller_->cachedCopyPath(dirent.name);
    if (!local.isEmpty() && QFileInfo::exists(local))
        QFile::remove(local);
}

void FileBrowserDialog::onLocalVersionSaveAs(const DrovDirent &dirent)
{
    static QString localVersionFolder = existingOrHome(defaultDownloadDir());
    const QString local = controller_->cachedCopyPath(dirent.name);
    if (local.isEmpty() || !QFileInfo::exists(local))
        return;
    const QString target = localFileChooser()->saveFileName(this, tr("Enter name of file to save to..."),
                                                            QDir(localVersionFolder).filePath(dirent.name));
    if (target.isEmpty())
        return;
    // Copied beside the target first: the chosen file is replaced only by
    // a complete copy.
    const QString temporary = target + QStringLiteral(".zelvora-part");
    QFile::remove(temporary);
    if (!QFile::copy(local, temporary) ||
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temporary);
        gApplet->warningBox(tr("Unable to save file \"%1\"").arg(target), this);
    }
}

void FileBrowserDialog::onCancelDownload(const DrovDirent &dirent)
{
    TransferManager::instance()->cancelDownload(controller_->repo().id, controller_->entryPath(dirent.name));
}
