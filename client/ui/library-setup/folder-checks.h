#pragma once
// Checks on the local folders that libraries are created from or synced
// into. A library name comes from the server, so it is reduced to one
// harmless folder name before it is joined to a parent folder, and the joined
// path is checked to stay inside that parent once both are canonical.
#include <QString>

// One path component made of the name: separators ("/", "\\") and NUL
// become "_", surrounding blanks are trimmed, and a name that would still
// mean "here" or "up" ("", ".", "..") becomes "_". Other dots are kept.
QString safeFolderName(const QString &name);

// True when `path` is `parent` itself or lies below it, compared as
// canonical paths (symbolic links resolved for the parts that exist).
// Folders whose names begin with a dot are ordinary folders here.
bool isPathInside(const QString &path, const QString &parent);

// The folder for a library named `name` inside `parent`: the parent joined
// with safeFolderName(name), or an empty string when the result would not
// lie strictly inside the parent.
QString libraryFolderIn(const QString &parent, const QString &name);

// The reason, ready to show, why the folder may not be synced: the root, the
// home folder itself, or the client's configuration or data folder (or a
// folder above them). An empty string when it may be synced. The two folder
// arguments may be empty when unknown.
QString refusedSyncTargetReason(const QString &path, const QString &configDir,
                                const QString &dataDir);
