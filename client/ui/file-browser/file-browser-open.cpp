// Handing local copies to the desktop, and the window's choice between
// opening an office document locally (its BrowserTransfers' work, or the
// library list's for a search hit) or in the office view.
#include <QFile>
#include <QFileInfo>

#include "client/api/requests-search.h"
#include "client/services/local-item-opener.h"
#include "client/services/repo-service.h"
#include "client/services/service-hooks.h"
#include "client/services/settings-manager.h"
#include "client/ui/file-browser/browser-transfers.h"
#include "client/ui/file-browser/file-browser-dialog.h"
#include "client/ui/file-browser/file-browser-open.h"
#include "client/ui/settings/choose-office-dialog.h"
#include "client/ui/window-services.h"
#include "client/utils/modal-exec.h"
#include "client/widgets/search-bar.h"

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

// The user's setting, else asked each time; 0 (nothing opens) also when
// the window closed while asking.
int FileBrowserDialog::officeOpenMode(const QString &name)
{
    const int mode = services_.settings ? services_.settings->getOfficeOpenMode() : 0;
    if (mode != 0)
        return mode;
    const int chosen = execOwned(new ChooseOfficeDialog(name, services_.settings, this),
                                 [](ChooseOfficeDialog &choose, int result) {
                                     return result == QDialog::Accepted ? choose.choice() : 0;
                                 })
                           .value_or(0);
    return chosen == 1 || chosen == 2 ? chosen : 0;
}

// A copy of the entry: the model may change while the choice is asked.
void FileBrowserDialog::openOfficeFile(const DrovDirent dirent, const QString &path, int returnPage)
{
    const int mode = officeOpenMode(dirent.name);
    if (mode == 0)
        return;
    if (mode == 1) {
        openOfficeInWeb(controller_->repo(), path, returnPage);
        return;
    }
    transfers_->openLocally(dirent, path);
}

// A hit opens as its kind does: an office document as the user chose, a
// folder or another file through the library list.
void FileBrowserDialog::openSearchResult(const FileSearchResult &hit)
{
    if (isOfficeDocument(hit.name)) {
        const int mode = officeOpenMode(hit.name);
        if (mode == 0)
            return;
        if (mode == 1) {
            ServerRepo repo;
            repo.id = hit.repo_id;
            openOfficeInWeb(repo, hit.fullpath, SEARCH_VIEW);
            return;
        }
    }
    if (hit.fullpath.endsWith(QLatin1Char('/')))
        search_bar_->clear();
    RepoService::instance()->openLocalFile(hit.repo_id, hit.fullpath, nullptr);
}
