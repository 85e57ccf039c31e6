#pragma once
// Handing URLs, files and folders to the desktop, and folder removal.
#include <QString>
#include <QUrl>

// Each answers whether the desktop accepted the request.
bool openUrl(const QUrl &url);
bool openLocalFile(const QString &path);
// Opens the folder of a file, or the folder itself, in the file manager.
bool showInGraphicalShell(const QString &path);

// The user's download folder, looked up once per process.
QString defaultDownloadDir();

// Deletes a folder with everything in it, permanently; 0 or -1. Refuses
// roots and other very short paths.
int removeDirRecursively(const QString &path);
// A file is removed; a folder as by removeDirRecursively. 0 or -1.
int removeFileOrDirTree(const QString &path);
