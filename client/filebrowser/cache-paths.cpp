/*
 * Turns a data directory, library id and library path into a local cache path, one step building
 * on the other. A step that refuses its input returns an empty string, which the later steps hand
 * on, so callers need to test only the final result.
 */
#include "client/filebrowser/cache-paths.h"

#include <QDir>
#include <QRegularExpression>

#include "client/utils/config-dir.h"
#include "client/utils/paths.h"

bool isLibraryId(const QString &repoId)
{
    static const QRegularExpression uuid(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return uuid.match(repoId).hasMatch();
}

QString safeLocalJoin(const QString &root, const QString &libraryPath)
{
    if (root.isEmpty())
        return QString();
    QStringList parts;
    // Empty parts are dropped, so "/a//b.txt" gives "a" and "b.txt" and the leading slash cannot
    // make the path absolute.
    for (const QString &part : libraryPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QChar(0)))
            return QString();
        parts << part;
    }
    const QString base = QDir::cleanPath(root);
    const QString joined = QDir::cleanPath(pathJoin(base, parts.join(QLatin1Char('/'))));
    // The comparison ends in a slash because a bare prefix test would accept "/c/ab" as lying
    // below "/c/a". A root of "/" already ends in one.
    if (joined != base && !joined.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/')))
        return QString();
    return joined;
}

QString browserCacheDir(const QString &dataDir)
{
    return dataDir.isEmpty() ? QString() : cacheDirFor(dataDir);
}

QString localCacheRoot(const QString &dataDir)
{
    const QString cacheDir = browserCacheDir(dataDir);
    return cacheDir.isEmpty() ? QString() : pathJoin(cacheDir, QStringLiteral("file-cache"));
}

QString localCacheFolder(const QString &dataDir, const QString &repoId)
{
    if (!isLibraryId(repoId))
        return QString();
    return safeLocalJoin(localCacheRoot(dataDir), repoId);
}

QString localCacheFilePath(const QString &dataDir, const QString &repoId, const QString &path)
{
    const QString folder = localCacheFolder(dataDir, repoId);
    if (folder.isEmpty())
        return QString();
    const QString local = safeLocalJoin(folder, path);
    // The library's folder itself is no file.
    return local == folder ? QString() : local;
}
