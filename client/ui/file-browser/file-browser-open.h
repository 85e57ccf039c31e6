#pragma once
// Handing local copies to the desktop from the browser window, and what
// counts as an office document.
#include <QString>

// The cached copy may be edited again (it was made read-only while its file
// was locked by someone else).
void makeCachedCopyWritable(const QString &local);

// Opens the file with its default application (programs and launchers are
// shown in the file manager, never run), with the screen scale factor of
// the started application at 1.
bool openLocalFileWithDefaultScale(const QString &localPath);
// Opens pathInFolder of folder when, with every link resolved, it still
// lies inside folder; false otherwise or when nothing opened.
bool openInsideFolder(const QString &folder, const QString &pathInFolder);
// Word processing, spreadsheet and presentation files, by their suffix.
bool isOfficeDocument(const QString &name);
