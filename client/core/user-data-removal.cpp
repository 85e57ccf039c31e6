#include "client/core/user-data-removal.h"

#include <cstdio>

#include "client/core/own-folders.h"
#include "client/utils/config-dir.h"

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
    if (!folders.dataDir.isEmpty())
        removeOwnFolder(folders.dataDir, OwnFolder::Data);
}
