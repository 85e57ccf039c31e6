/*
 * Prepares the first-run folders in one pass: it checks the home folder, makes the brand folder
 * there, then the data folder. drovikDirSet is emitted only after these steps succeed, and a
 * failed step returns early, leaving folders already made in place.
 */
#include "client/ui/library-setup/init-drovik-dialog.h"

#include <QDir>
#include <QFileInfo>

#include "client/utils/brand.h"
#include "client/utils/config-dir.h"

InitDrovikDialog::InitDrovikDialog(UserPrompts &prompts, QObject *parent) : QObject(parent), mPrompts(prompts) {}

QString InitDrovikDialog::defaultParentFolder()
{
    return QDir(QDir::homePath()).absolutePath();
}

void InitDrovikDialog::onOkClicked()
{
    const QString parent = defaultParentFolder();
    if (parent.isEmpty()) {
        mPrompts.warning(tr("Please choose a folder"));
        return;
    }
    if (!QFileInfo(parent).isDir()) {
        mPrompts.warning(tr("The folder %1 does not exist").arg(parent));
        return;
    }
    const QDir dir(parent);
    const QString brandFolder = dir.filePath(getBrand());
    // Anything already named like the brand folder is left alone.
    if (!QFileInfo(brandFolder).exists() && !QFileInfo(brandFolder).isSymLink()
        && !QDir().mkdir(brandFolder)) {
        mPrompts.warning(tr("Failed to create the folder %1").arg(brandFolder));
        return;
    }
    const QString dataDir = defaultDataDir();
    // mkpath() also succeeds when the folder is already there, so a repeated run gets through to
    // the signal.
    if (!QDir().mkpath(dataDir)) {
        mPrompts.warning(tr("Failed to create folder %1").arg(dataDir));
        return;
    }
    emit drovikDirSet(dataDir);
}
