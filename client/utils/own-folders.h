#pragma once
// Which folders and files are the client's own, for everything that
// deletes them or fills them: the folders that are never the client's
// ("/", the home folder, the folders that hold it), the marker files that
// show a configuration or data folder is the client's, and the entries the
// client and its daemon keep inside them. Paths are compared canonically,
// so a symbolic link cannot pass for another folder.
#include <QString>
#include <QStringList>

// The canonical path when the entry exists (links resolved), else the
// cleaned absolute one.
QString canonicalOrClean(const QString &path);
// True when outer is inner or one of the folders above it.
bool folderHolds(const QString &outer, const QString &inner);
// "/", the home folder, or a folder that holds the home folder.
bool isProtectedFolder(const QString &path);

// A link or file is unlinked; a real folder goes with what is in it
// (links inside are unlinked, never followed). True when it is gone.
bool removeWithoutFollowing(const QString &path);

enum class OwnFolder { Config, Data };

// Entries of the configuration or data folder that the client or its
// daemon write; "logs/applet.log" names a file in a sub-folder.
const QStringList &ownEntries(OwnFolder kind);
// The folder holds a file only the client makes: "zelvora.ini" (or its
// legacy name) in a configuration folder, the daemon's "repo.db" or
// "config.db" in a data folder.
bool hasOwnMarker(const QString &dir, OwnFolder kind);
// Every entry of dir is one the client keeps there (an empty folder too).
bool holdsOnlyOwnEntries(const QString &dir, OwnFolder kind);

// Removes the client's folder dir without ever following a link: a link
// at dir is removed itself; a folder without the marker, or a protected
// one, is refused. A folder holding only the client's entries goes whole;
// in a shared one (the user's Documents, say) only the client's entries go.
// 0, or -1 with the reason logged.
int removeOwnFolder(const QString &dir, OwnFolder kind);
