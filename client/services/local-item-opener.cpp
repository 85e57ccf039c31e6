/*
 * Turns a library path into a checked path on disk, and opens local items on the desktop.
 * resolveInWorktree() compares canonical paths, so links and ".." are resolved before the check;
 * openOnDesktop() asks isLaunchable() whether an item may be opened or merely shown.
 */
#include "client/services/local-item-opener.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>


namespace {

// Kinds the desktop runs when asked to open them.
const char *const kLaunchableTypes[] = {
    "application/x-executable",  "application/x-sharedlib",        "application/x-desktop",
    "application/x-shellscript", "application/x-ms-dos-executable", "application/x-msdownload",
    "application/x-msi",         "application/java-archive",        "application/vnd.appimage",
};

} // namespace

WorktreeItem resolveInWorktree(const QString &worktree, const QString &pathInLibrary)
{
    WorktreeItem item;
    QString relative = pathInLibrary;
    // QDir::filePath() returns an absolute path unchanged, so a leading slash left in place would
    // bypass the root.
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    const QString root = QFileInfo(worktree).canonicalFilePath();
    const QString target =
        root.isEmpty() ? QString() : QFileInfo(QDir(root).filePath(relative)).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so a missing worktree is
    // reported like a missing item.
    if (target.isEmpty()) {
        item.missing = true;
        return item;
    }
    // The added slash keeps siblings out: with root /d/lib, the path /d/lib2/a begins with the
    // root's text but not with /d/lib/. The root itself is allowed.
    if (target != root && !target.startsWith(root + QLatin1Char('/'))) {
        qWarning("refusing to open %s: it resolves outside %s", qUtf8Printable(pathInLibrary), qUtf8Printable(root));
        item.outside = true;
        return item;
    }
    item.localPath = target;
    return item;
}

bool isLaunchable(const QString &localPath)
{
    const QFileInfo info(localPath);
    // Folders usually carry the execute bit too, so they are sorted out before isExecutable().
    if (info.isDir())
        return false;
    if (info.isExecutable())
        return true;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    for (const char *launchable : kLaunchableTypes)
        if (type.inherits(QLatin1String(launchable)))
            return true;
    return false;
}

bool openOnDesktop(const QString &localPath, LocalOpener *desktop)
{
    if (isLaunchable(localPath)) {
        qWarning("%s is a program: showing it instead of running it", qUtf8Printable(localPath));
        return desktop->showInFileManager(localPath);
    }
    return desktop->openFile(localPath) || desktop->showInFileManager(localPath);
}
