// Opening files: from the worktree of a synced library, from the local
// file cache, or after a download into it; office documents locally or in
// the office view; the cache actions of the file table.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStackedWidget>

#include "client/core/applet.h"
#include "client/core/settings-manager.h"
#include "client/daemon-link/rpc-client.h"
#include "client/daemon-link/local-repo.h"
#include "client/filebrowser/auto-update-manager.h"
#include "client/filebrowser/data-manager.h"
#include "client/filebrowser/file-download-task.h"
#include "client/filebrowser/transfer-manager.h"
#include "client/services/local-item-opener.h"
#include "client/services/service-hooks.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/ui/file-browser/file-browser-open.h"
#include "client/ui/settings/choose-office-dialog.h"
#include "client/utils/paths.h"

namespace {

const QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions kWritable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// Locked by someone else: the copy may be read but not changed.
bool lockedByOther(const DrovDirent &dirent)
{
    return dirent.is_locked && !dirent.locked_by_me;
}

} // namespace

void makeCachedCopyWritable(const QString &local)
{
    if (!local.isEmpty() && QFileInfo::exists(local) && !(QFile::permissions(local) & QFile::WriteOwner))
        QFile::setPermissions(local, kWritable);
}

bool openLocalFileWithDefaultScale(const QString &localPath)
{
    const bool wasSet = qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS");
    const QByteArray before = qgetenv("QT_SCREEN_SCALE_FACTORS");
    qputenv("QT_SCREEN_SCALE_FACTORS", "1");
    const bool opened = openOnDesktop(localPath, serviceHooks().desktop);
    if (wasSet)
        qputenv("QT_SCREEN_SCALE_FACTORS", before);
    else
        qunsetenv("QT_SCREEN_SCALE_FACTORS");
    return opened;
}

bool openInsideFolder(const QString &folder, const QString &pathInFolder)
{
    const WorktreeItem item = resolveInWorktree(folder, pathInFolder);
    if (item.localPath.isEmpty())
        return false;
    return openLocalFileWithDefaultScale(item.localPath);
}

bool FileBrowserDialog::isOfficeFile(const QString &name)
{
    static const QStringList suffixes{"doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt", "ods", "odp"};
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && suffixes.contains(name.mid(dot + 1).toLower());
}

void FileBrowserDialog::openFile(const DrovDirent &dirent)
{
    const QString path = controller_->entryPath(dirent.name);
    qInfo("[FileBrowser] double clicked file %s", qUtf8Printable(path));
    if (isOfficeFile(dirent.name)) {
        openOfficeFile(dirent, path, TABLE_VIEW);
        return;
    }
    openLocally(dirent, path);
}

void FileBrowserDialog::openLocally(const DrovDirent &dirent, const QString &path)
{
    LocalRepo local;
    DrovikRpcClient *rpc = gApplet->rpcClient();
    if (rpc && rpc->getRepo(controller_->repo().id, &local) == 0) {
        const WorktreeItem item = resolveInWorktree(local.worktree, path);
        if (item.localPath.isEmpty() || !QFileInfo(item.localPath).isFile())
            gApplet->warningBox(tr("File \"%1\" haven't been synced").arg(dirent.name));
        else
            openLocalFileWithDefaultScale(item.localPath);
        return;
    }

    const QString cached = data_mgr_->getLocalCachedFile(controller_->repo().id, path, dirent.id);
    if (!cached.isEmpty() && QFileInfo(cached).isFile()) {
        const QFileInfo info(cached);
        qInfo("[FileBrowser] open cached file %s, size = %lld", qUtf8Printable(path),
              static_cast<long long>(info.size()));
        if (lockedByOther(dirent))
            QFile::setPermissions(cached, kReadOnly);
        AutoUpdateManager::instance()->watchCachedFile(controller_->account(), controller_->repo().id, path);
        if (!openInsideFolder(DataManager::getLocalCacheFolder(controller_->repo().id), path))
            gApplet->warningBox(tr("Unable to open file \"%1\"").arg(dirent.name), this);
        return;
    }
    if (TransferManager::instance()->getDownloadTask(controller_->repo().id, path)) {
        qInfo("[FileBrowser] file is downloading %s", qUtf8Printable(path));
        return;
    }
    qInfo("[FileBrowser] file will be downloaded %s", qUtf8Printable(path));
    const QString target = DataManager::getLocalCacheFilePath(controller_->repo().id, path);
    AutoUpdateManager::instance()->removeWatch(target);
    makeCachedCopyWritable(target);
    downloadFile(path, lockedByOther(dirent));
}

void FileBrowserDialog::openOfficeFile(const DrovDirent &dirent, const QString &path, int returnPage)
{
    int mode = gApplet->settingsManager()->getOfficeOpenMode();
    if (mode == 0) {
        ChooseOfficeDialog choose(dirent.name, this);
        if (choose.exec() != QDialog::Accepted)
            return;
        mode = choose.choice();
        if (mode != 1 && mode != 2)
            return;
    }
    if (mode == 1) {
        openOfficeInWeb(controller_->repo(), path, returnPage);
        return;
    }
    openLocally(dirent, path);
}

void FileBrowserDialog::downloadFile(const QString &path, bool is_file_locked)
{
    FileDownloadTask *task = data_mgr_->createDownloadTask(controller_->repo().id, path, true);
    if (!task)
        return;
    connect(task, &FileNetworkTask::finished, this,
            [this, is_file_locked](bool success) { onDownloadFinished(success, is_file_locked); });
}
