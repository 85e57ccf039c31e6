#pragma once
// Folder look-ups of the wizard's pages: which local library already uses a
// folder, whether a folder is a mount point, and why a folder may not be
// synchronised as it is. Paths are compared as the folders they name:
// symbolic links resolved, so a link that points out of a folder is out.
#include <QList>
#include <QString>

class Account;
class LocalRepo;

// The library in `repos` whose worktree is the folder `path` names; its
// name goes to `name`. False (name unchanged) when none is.
bool findLocalRepoIn(const QList<LocalRepo> &repos, const QString &path, QString *name);
// The same over the daemon's current list of local libraries.
bool findLocalRepoByPath(const QString &path, QString *name);

// True when a file system is mounted on the folder (the root included).
bool isMountPoint(const QString &path);

// Why the folder may not become a library's worktree as it is, ready to
// show: the root, the home folder itself, a mount point, or the client's
// configuration or data folder (or one above them). Empty when it may.
QString refusedSyncFolderReason(const QString &path, const QString &configDir, const QString &dataDir);
// The same with the client's own folders.
QString refusedSyncFolderReason(const QString &path);

// The organisation's rule that libraries stay inside the worktree folder:
// the warning when `path` breaks it for the account, else empty.
QString folderPolicyRefusal(const Account &account, const QString &path, const QString &worktreeDir);
