/*
 * Decides where a library's folder may lie. Paths are brought to canonical form first and compared
 * as text afterwards, so links and ".." cannot make two spellings of one folder look different.
 * libraryFolderIn combines the name reduction with that comparison, and refusedSyncTargetReason
 * applies it in both directions against the program's own folders.
 */
#include "client/ui/library-setup/folder-checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The canonical form of a path whose tail may not exist yet: the longest
// existing ancestor is canonicalised and the rest appended after cleaning.
QString canonicalForm(const QString &path)
{
    // Empty stays empty, which isPathInside treats as no match.
    if (path.isEmpty())
        return QString();
    QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath()));
    QString existing = cleaned;
    QString rest;
    // If "/home/u/link" points to "/data" and "new/x" is absent below it, rest grows to "/x" and
    // then "/new/x", and the result is "/data/new/x". A path with no existing ancestor below the
    // root is returned as cleaned.
    while (!QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf('/');
        if (slash <= 0)
            return cleaned;
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
}

bool isSameOrBelow(const QString &path, const QString &parent)
{
    if (path == parent)
        return true;
    // The slash keeps "/a/bc" from counting as below "/a/b"; the root already ends with one.
    const QString prefix = parent.endsWith('/') ? parent : parent + '/';
    return path.startsWith(prefix);
}

} // namespace

QString safeFolderName(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            c = QLatin1Char('_');
    }
    // Trimming comes before the dot test, so " .. " is caught too. "../x" has already become
    // ".._x", an ordinary name.
    out = out.trimmed();
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("_");
    return out;
}

bool isPathInside(const QString &path, const QString &parent)
{
    const QString p = canonicalForm(path);
    const QString root = canonicalForm(parent);
    if (p.isEmpty() || root.isEmpty())
        return false;
    return isSameOrBelow(p, root);
}

QString libraryFolderIn(const QString &parent, const QString &name)
{
    if (parent.isEmpty())
        return QString();
    const QString folder = QDir(parent).filePath(safeFolderName(name));
    const QString canonicalFolder = canonicalForm(folder);
    const QString canonicalParent = canonicalForm(parent);
    // Catches an existing link in the parent that leads elsewhere: "Work/Docs" pointing to "/srv"
    // is refused although its text lies below "Work".
    if (canonicalFolder == canonicalParent || !isSameOrBelow(canonicalFolder, canonicalParent))
        return QString();
    return folder;
}

QString refusedSyncTargetReason(const QString &path, const QString &configDir,
                                const QString &dataDir)
{
    const QString p = canonicalForm(path);
    const auto tr = [](const char *text) {
        return QCoreApplication::translate("FolderChecks", text);
    };
    if (p == QLatin1String("/"))
        return tr("The root folder cannot be synced. Please choose a folder inside it.");
    if (p == canonicalForm(QDir::homePath()))
        return tr("Your home folder itself cannot be synced. Please choose a folder inside it.");
    for (const QString &own : {configDir, dataDir}) {
        // Own files in "/home/u/.conf" rule out "/home/u/.conf" and "/home/u" here; the next test
        // rules out "/home/u/.conf/sub".
        if (!own.isEmpty() && isPathInside(own, p))
            return tr("The folder %1 holds the program's own files and cannot be synced.")
                .arg(QDir::toNativeSeparators(path));
        if (!own.isEmpty() && isPathInside(p, own))
            return tr("The folder %1 lies inside the program's own files and cannot be synced.")
                .arg(QDir::toNativeSeparators(path));
    }
    return QString();
}
