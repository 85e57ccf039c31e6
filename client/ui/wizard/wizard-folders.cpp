/*
 * Judges whether a folder may hold a library and returns the sentence to show when it may not; an
 * empty string means no objection. The checks run in turn and the first reason found is the one
 * returned. folderPolicyRefusal() is not part of that chain, so a caller has to ask for it
 * separately.
 */
#include "client/ui/wizard/wizard-folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include "client/api/account.h"
#include "client/services/configurator.h"
#include "client/ui/library-setup/folder-checks.h"
#include "client/ui/window-services.h"
#include "client/ui/wizard/wizard-page.h"
#include "client/utils/brand.h"

bool isMountPoint(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty for a folder that does not exist yet, so such a target counts as
    // no mount point.
    if (canonical.isEmpty())
        return false;
    const QStorageInfo storage(canonical);
    // QStorageInfo reports the root of the volume holding the path. With a drive on /mnt/disk,
    // /mnt/disk equals that root and gives true, while /mnt/disk/docs gives false.
    return storage.isValid() && QDir::cleanPath(storage.rootPath()) == canonical;
}

QString refusedSyncFolderReason(const QString &path, const QString &configDir, const QString &dataDir)
{
    const QString reason = refusedSyncTargetReason(path, configDir, dataDir);
    if (!reason.isEmpty())
        return reason;
    if (isMountPoint(path))
        return QCoreApplication::translate("WizardFolders", "The folder %1 is the top of a mounted drive and "
                                                            "cannot be synced. Please choose a folder inside it.")
            .arg(QDir::toNativeSeparators(path));
    return QString();
}

QString refusedSyncFolderReason(const QString &path)
{
    const WindowServices &services = wizardServices();
    Configurator *configurator = services.configurator;
    const QString configDir = configurator ? configurator->configDir() : QString();
    const QString dataDir = configurator ? configurator->drovikDir() : QString();
    QString reason = refusedSyncFolderReason(path, configDir, dataDir);
    // The applet's own configuration and data folders, when they differ.
    if (reason.isEmpty() && services.configDir)
        reason = refusedSyncTargetReason(path, services.configFolder(), services.dataFolder());
    return reason;
}

QString folderPolicyRefusal(const Account &account, const QString &path, const QString &worktreeDir)
{
    // With the rule off, any path passes, inside the worktree folder or not.
    if (!account.isSyncWithAnyFolderDisabled() || isPathInside(path, worktreeDir))
        return QString();
    return QCoreApplication::translate("Wizard_download",
                                       "Your organization disables putting a library outside %1 folder.")
        .arg(brandName());
}
