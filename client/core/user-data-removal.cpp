#include "client/core/user-data-removal.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "client/utils/config-dir.h"
#include "client/utils/desktop-helpers.h"

bool isRemovableUserDataDir(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath().isEmpty() ? QDir::cleanPath(path) : info.canonicalFilePath();
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    if (canonical == QLatin1String("/") || canonical == home)
        return false;
    // An override could name a folder that holds the home folder.
    return !(home + QLatin1Char('/')).startsWith(canonical + QLatin1Char('/'));
}

void removeUserData()
{
    QString configDir;
    if (findConfigDir(&configDir) < 0) {
        fputs("zelvora_config dir not found", stderr);
        return;
    }
    QString dataDir;
    const bool haveData = readDataDirFromIni(configDir, &dataDir) == 0;
    for (const QString &dir : {configDir, haveData ? dataDir : QString()}) {
        if (dir.isEmpty())
            continue;
        if (isRemovableUserDataDir(dir))
            removeDirRecursively(dir);
        else
            qWarning("refusing to remove %s", qUtf8Printable(dir));
    }
}
