/*
 * Hands URLs and paths to the desktop through one call to QDesktopServices, and deletes files and
 * folders. Deletion picks its way by type, and whole trees go through a length check first.
 */
#include "client/utils/desktop-helpers.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <glib.h>

bool openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool openLocalFile(const QString &path)
{
    return openUrl(QUrl::fromLocalFile(path));
}

bool showInGraphicalShell(const QString &path)
{
    // File managers here have no common "select this file" request, so a
    // file shows as its folder.
    const QFileInfo info(path);
    return openLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

QString defaultDownloadDir()
{
    // The lambda runs at the first call only; a download folder changed later is seen after a
    // restart.
    static const QString dir = [] {
        const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
        if (!locations.isEmpty())
            return locations.first();
        return QString::fromUtf8(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
    }();
    return dir;
}

int removeDirRecursively(const QString &path)
{
    qWarning("removing folder %s\n", path.toUtf8().constData());
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(path));
    // The path is cleaned first, so "/x/../" becomes "/" and is refused. "/ab" has three
    // characters and is refused too, while "/abc" passes.
    if (native.size() <= 3)
        return -1;
    QDir dir(native);
    if (!dir.exists())
        return -1;
    return dir.removeRecursively() ? 0 : -1;
}

int removeFileOrDirTree(const QString &path)
{
    const QFileInfo info(path);
    // isDir follows links, so the second test is needed: a link to a folder is removed as a link,
    // and the folder behind it stays.
    if (info.isDir() && !info.isSymLink())
        return removeDirRecursively(path);
    return QFile::remove(path) ? 0 : -1;
}
