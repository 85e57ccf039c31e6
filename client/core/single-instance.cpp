/*
 * Builds the lock file's path in the first folder Qt can name.
 */
#include "client/core/single-instance.h"

#include <QDir>
#include <QStandardPaths>

#include "client/utils/brand.h"

QString singleInstanceLockPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // The lock file cannot be created in a folder that does not exist yet.
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("%1-sync-client.lock").arg(getBrand()));
}
