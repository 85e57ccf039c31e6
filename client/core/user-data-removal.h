#pragma once
// Removal of the client's configuration directory and the daemon's data
// directory named in its zelvora.ini, with the logs and caches the default
// layout keeps in the XDG state and cache folders; worktrees stay. Both are looked up
// before anything else is touched (clearing the settings also clears the
// stored configuration-directory override), and only the client's own
// folders and files go (own-folders.h).
#include <QString>

struct UserDataFolders {
    QString configDir; // empty when there is none
    QString dataDir;   // empty when zelvora.ini names no data directory
};

UserDataFolders findUserDataFolders();
void removeUserData(const UserDataFolders &folders);
