#include "client/ui/library-setup/init-drovik-dialog.h"

#include <QDir>
#include <QFileInfo>

#include "client/core/applet-parts.h"
#include "client/core/applet.h"
#include "client/utils/brand.h"
#include "client/utils/config-dir.h"

InitDrovikDialog::InitDrovikDialog(QObject *parent) : QObject(parent) {}

QString InitDrovikDialog::defaultParentFolder()
{
    return QDir(QDir::homePath()).absolutePath();
}

void InitDrovikDialog::onOkClicked()
{
    const QString parent = defaultParentFolder();
    if (parent.isEmpty()) {
        appletWarning(tr("Please choose a directory"));
        return;
    }
    if (!QFileInfo(parent).isDir()) {
        appletWarning(tr("The folder %1 does not exist").arg(parent));
        return;
    }
    const QDir dir(parent);
    const QString brandFolder = dir.filePath(getBrand());
    // Anything already named like the brand folder is left alone.
    if (!QFileInfo(brandFolder).exists() && !QFileInfo(brandFolder).isSymLink()
        && !QDir().mkdir(brandFolder)) {
        appletWarning(tr("Failed to create the folder %1").arg(brandFolder));
        return;
    }
    const QString dataDir = defaultDataDir();
    if (!QDir().mkpath(dataDir)) {
        appletWarning(tr("Failed to create folder %1").arg(dataDir));
        return;
    }
    emit drovikDirSet(dataDir);
}
