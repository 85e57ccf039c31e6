#pragma once
// Removal of the client's configuration directory and the daemon's data
// directory named in its zelvora.ini; worktrees stay. Only folders that are
// the client's own go: never "/", the home folder or one of its parents.
#include <QString>

// False for "/", the home folder, its parents and relative paths.
bool isRemovableUserDataDir(const QString &path);
void removeUserData();
