#include "client/ui/wizard/wizard-folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include "client/api/account.h"
#include "client/core/applet.h"
#include "client/core/configurator.h"
#include "client/daemon-link/local-repo.h"
#include "client/services/repo-service.h"
#include "client/ui/library-setup/folder-checks.h"
#include "client/utils/brand.h"

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("WizardFolders", text);
}

// The folder a path names: canonical when it exists, else cleaned absolute.
QString folderIdentity(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

bool findLocalRepoIn(const QList<LocalRepo> &repos, const QString &path, QString *name)
{
    if (path.isEmpty())
        return false;
    const QString wanted = folderIdentity(path);
    for (const LocalRepo &repo : repos) {
        if (!repo.worktree.isEmpty() && folderIdentity(repo.worktree) == wanted) {
            *name = repo.name;
            return true;
        }
    }
    return false;
}

bool findLocalRepoByPath(const QString &path, QString *name)
{
    RepoService *service = RepoService::instance();
    service->refreshLocalRepoList();
    return findLocalRepoIn(service->localRepos(), path, name);
}

bool isMountPoint(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    const QStorageInfo storage(canonical);
    return storage.isValid() && QDir::cleanPath(storage.rootPath()) == canonical;
}

QString refusedSyncFolderReason(const QString &path, const QString &configDir, const QString &dataDir)
{
    const QString reason = refusedSyncTargetReason(path, configDir, dataDir);
    if (!reason.isEmpty())
        return reason;
    if (isMountPoint(path))
        return tr("The folder %1 is the top of a mounted drive and cannot be synced. Please choose a folder "
                  "inside it.")
            .arg(QDir::toNativeSeparators(path));
    return QString();
}

QString refusedSyncFolderReason(const QString &path)
{
    Configurator *configurator = gApplet ? gApplet->configurator() : nullptr;
    const QString configDir = configurator ? configurator->configDir() : QString();
    const QString dataDir = configurator ? configurator->drovikDir() : QString();
    QString reason = refusedSyncFolderReason(path, configDir, dataDir);
    // The applet's own configuration and data folders, when they differ.
    if (reason.isEmpty() && gApplet)
        reason = refusedSyncTargetReason(path, gApplet->configDir(), gApplet->dataDir());
    return reason;
}

QString folderPolicyRefusal(const Account &account, const QString &path, const QString &worktreeDir)
{
    if (!account.isSyncWithAnyFolderDisabled() || isPathInside(path, worktreeDir))
        return QString();
    return QCoreApplication::translate("Wizard_download",
                                       "Your organization disables putting a library outside %1 folder.")
        .arg(getBrand());
}
