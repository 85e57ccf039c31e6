#pragma once
// Where cached copies of cloud files live: <cache dir>/file-cache/<library
// id>/<path in the library>, the cache dir being the XDG cache folder for
// the default data directory, else the data directory (FileCache::dataDir).
// Library ids and paths come from the server, so every id is checked to be
// a UUID, every path component to be a plain name, and the joined path must
// stay below its root; anything else gives "".
#include <QString>

// A 36-character UUID in lower or upper case hex.
bool isLibraryId(const QString &repoId);
// root joined with the components of a library path ("/a/b.txt"), or ""
// when a component is ".", "..", holds NUL, or the result leaves root.
QString safeLocalJoin(const QString &root, const QString &libraryPath);

// The folder the file cache goes into (empty without a data dir).
QString browserCacheDir(const QString &dataDir);
QString localCacheRoot(const QString &dataDir);
QString localCacheFolder(const QString &dataDir, const QString &repoId);
QString localCacheFilePath(const QString &dataDir, const QString &repoId, const QString &path);
