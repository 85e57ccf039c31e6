// Handing local copies to the desktop, and the window's choice between
// opening an office document locally (its BrowserTransfers' work) or in
// the office view.
#include <QFile>
#include <QFileInfo>

#include "client/core/applet.h"
#include "client/core/settings-manager.h"
#include "client/services/local-item-opener.h"
#include "client/services/service-hooks.h"
#include "client/ui/file-browser/browser-transfers.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/ui/file-browser/file-browser-open.h"
#include "client/ui/settings/choose-office-dialog.h"

namespace {

const QFile::Permissions kWritable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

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

bool isOfficeDocument(const QString &name)
{
    static const QStringList suffixes{"doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt", "ods", "odp"};
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && suffixes.contains(name.mid(dot + 1).toLower());
}

void FileBrowserDialog::openFile(const DrovDirent &dirent)
{
    const QString path = controller_->entryPath(dirent.name);
    qInfo("[FileBrowser] double clicked file %s", qUtf8Printable(path));
    if (isOfficeDocument(dirent.name)) {
        openOfficeFile(dirent, path, TABLE_VIEW);
        return;
    }
    transfers_->openLocally(dirent, path);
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
    transfers_->openLocally(dirent, path);
}
