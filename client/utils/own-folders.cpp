/*
 * Decides whether a configuration or data folder may be deleted, and deletes it without following
 * links. The entry lists behind ownEntries drive both the check and the removal. removeOwnFolder
 * tests the path, a link, the protected folders and the marker in that order; a link is unlinked
 * at once, a real folder is touched just after the tests pass. It then goes whole if
 * holdsOnlyOwnEntries agrees, else removeOwnEntriesOnly works through the list.
 */
#include "client/utils/own-folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

QStringList dataEntries()
{
    QStringList names = {"storage", "tmpfiles", "deleted_store", "id", "system-proxy.txt", "daemon.lock"};
    for (const char *db : {"config.db", "repo.db", "branch.db", "clone.db", "filelocks.db", "accounts.db",
                           "certs.db", "autoupdate-cache.db"}) {
        // The suffixes name SQLite's side files, which can outlive a crashed process; the empty
        // one stands for the database itself.
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            names << QString::fromLatin1(db) + QLatin1String(suffix);
    }
    return names;
}

QStringList configEntries()
{
    QStringList names = {"zelvora.ini", "drovik.ini", "plexor.conf", "crash-applet"};
    for (const char *log : {"applet.log", "applet-old.log", "zelvora.log", "drovik-old.log", "events.log",
                            "events-old.log", "drovik-crash-report.txt"})
        names << QStringLiteral("logs/") + QLatin1String(log);
    // Last: it goes only once the files above are out of it.
    names << QStringLiteral("logs");
    return names;
}

QSet<QString> topLevelNames(OwnFolder kind)
{
    QSet<QString> names;
    for (const QString &entry : ownEntries(kind))
        names.insert(entry.section(QLatin1Char('/'), 0, 0));
    return names;
}

// With "logs/applet.log" in the list, "logs" is a container and is removed just when empty;
// "storage" has no listed children and goes with its contents.
bool isContainer(const QString &entry, const QStringList &entries)
{
    for (const QString &other : entries)
        if (other.startsWith(entry + QLatin1Char('/')))
            return true;
    return false;
}

int refuse(const char *why, const QString &dir)
{
    qWarning("not removing %s: %s", qUtf8Printable(dir), why);
    return -1;
}

int removeOwnEntriesOnly(const QString &dir, OwnFolder kind)
{
    const QStringList &entries = ownEntries(kind);
    int ret = 0;
    // A failure is noted and the loop goes on, so one stuck entry does not keep the rest.
    for (const QString &entry : entries) {
        const QString path = QDir(dir).filePath(entry);
        if (isContainer(entry, entries)) {
            QDir().rmdir(path); // only when nothing but ours was in it
        } else if (!removeWithoutFollowing(path)) {
            qWarning("failed to remove %s", qUtf8Printable(path));
            ret = -1;
        }
    }
    return ret;
}

} // namespace

bool removeWithoutFollowing(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one; without the isSymLink test that link
    // would count as gone.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

QString canonicalOrClean(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(path)) : canonical;
}

bool folderHolds(const QString &outer, const QString &inner)
{
    const QString a = canonicalOrClean(outer);
    const QString b = canonicalOrClean(inner);
    // The added slash keeps "/home/a" from holding "/home/ab"; "/" stays as it is, since "//"
    // would match no canonical path.
    return a == b || b.startsWith(a == QLatin1String("/") ? a : a + QLatin1Char('/'));
}

bool isProtectedFolder(const QString &path)
{
    return folderHolds(path, QDir::homePath());
}

const QStringList &ownEntries(OwnFolder kind)
{
    static const QStringList config = configEntries();
    static const QStringList data = dataEntries();
    return kind == OwnFolder::Config ? config : data;
}

bool hasOwnMarker(const QString &dir, OwnFolder kind)
{
    const QStringList markers = kind == OwnFolder::Config ? QStringList{"zelvora.ini", "drovik.ini"}
                                                          : QStringList{"repo.db", "config.db"};
    for (const QString &marker : markers) {
        const QFileInfo info(QDir(dir).filePath(marker));
        // A link by the marker's name proves nothing about this folder, so it does not count.
        if (info.isFile() && !info.isSymLink())
            return true;
    }
    return false;
}

bool holdsOnlyOwnEntries(const QString &dir, OwnFolder kind)
{
    const QSet<QString> own = topLevelNames(kind);
    // Hidden and System bring in dot files and sockets; an entry missed here would be deleted with
    // the folder.
    const QStringList present =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : present)
        if (!own.contains(name))
            return false;
    return true;
}

int removeOwnFolder(const QString &dir, OwnFolder kind)
{
    // A relative path would depend on the current folder.
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
        return refuse("not an absolute path", dir);
    const QFileInfo info(dir);
    // Tested before isDir, which follows the link and would let its target pass as the folder.
    if (info.isSymLink()) {
        // The link is ours to remove; what it points at is not.
        return QFile::remove(dir) ? 0 : refuse("the link cannot be removed", dir);
    }
    if (!info.isDir())
        return refuse("not a folder", dir);
    if (isProtectedFolder(dir))
        return refuse("it is the home folder, \"/\" or holds the home folder", dir);
    if (!hasOwnMarker(dir, kind))
        return refuse("it does not carry the client's marker file", dir);
    if (holdsOnlyOwnEntries(dir, kind))
        return QDir(dir).removeRecursively() ? 0 : refuse("removing it failed", dir);
    qWarning("%s holds other files too: removing only the client's own", qUtf8Printable(dir));
    return removeOwnEntriesOnly(dir, kind);
}
