#include "client/core/user-data-removal.h"

#include <QDir>
#include <cstdio>
#include <initializer_list>

#include "client/utils/config-dir.h"
#include "client/utils/own-folders.h"

namespace {

// The default layout's state and cache folders lose the client's entries,
// then go when nothing else is left: an XDG variable naming the home folder
// must not take the user's files with them.
void removeNamedEntries(const QString &dir, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const QString path = QDir(dir).filePath(QLatin1String(name));
        if (!removeWithoutFollowing(path))
            qWarning("failed to remove %s", qUtf8Printable(path));
    }
    QDir().rmdir(dir);
}

} // namespace

UserDataFolders findUserDataFolders()
{
    UserDataFolders folders;
    if (findConfigDir(&folders.configDir) == 0)
        readDataDirFromIni(folders.configDir, &folders.dataDir);
    return folders;
}

void removeUserData(const UserDataFolders &folders)
{
    if (folders.configDir.isEmpty()) {
        fputs("zelvora_config dir not found", stderr);
        return;
    }
    removeOwnFolder(folders.configDir, OwnFolder::Config);
    const QString stateDir = stateDirFor(folders.configDir);
    if (stateDir != folders.configDir)
        removeNamedEntries(stateDir, {"logs", "crash-applet"});
    if (folders.dataDir.isEmpty())
        return;
    removeOwnFolder(folders.dataDir, OwnFolder::Data);
    const QString cacheDir = cacheDirFor(folders.dataDir);
    if (cacheDir != folders.dataDir)
        removeNamedEntries(cacheDir, {"avatars", "file-cache", "file-cache-tmp"});
}
