#pragma once
// Opening items of synced libraries, and files of the cloud file cache, on
// the desktop. A library path comes from outside (a link, a server listing,
// another window): the item must lie inside its library's folder once every
// link on its way is resolved. Programs and launchers are shown in the file
// manager, never run.
//
// The link handler of the "drovik" scheme checks its links here too.
#include <QString>

// How a checked local item reaches the desktop; replaced in tests.
class LocalOpener
{
public:
    virtual ~LocalOpener() = default;
    // Opens the file or folder with its default application.
    virtual bool openFile(const QString &path) = 0;
    // Shows the item selected in the file manager.
    virtual bool showInFileManager(const QString &path) = 0;
};

struct WorktreeItem {
    QString localPath; // canonical; empty when refused
    bool missing = false;
    bool outside = false;
};

// Where pathInLibrary ("/"-separated, leading "/" optional) of the library
// synced into worktree lies on disk, checked.
WorktreeItem resolveInWorktree(const QString &worktree, const QString &pathInLibrary);

// True for a file the desktop would run rather than open.
bool isLaunchable(const QString &localPath);

// Opens an existing file or folder with its default application, or shows
// it in the file manager when that fails or when it is a program. False
// when neither worked.
bool openOnDesktop(const QString &localPath, LocalOpener *desktop);
