#include "client/services/legacy-layout-move.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "client/utils/config-dir.h"
#include "client/utils/own-folders.h"

namespace {

const char kMovedIni[] = "zelvora.ini";
const char kMovedLegacyIni[] = "drovik.ini";
const char kOldLogs[] = "logs";
// Folders of the old configuration folder that go to the state folder.
const char *const kStateEntries[] = {kOldLogs, "crash-applet"};
// Caches kept in the data folder before they had a folder of their own.
const char *const kCacheEntries[] = {"avatars", "file-cache", "file-cache-tmp"};
constexpr QFile::Permissions kPrivateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

struct MoveRun {
    const MoveStepGate &gate;
    bool stopped = false;

    bool step()
    {
        if (!stopped && gate && !gate())
            stopped = true;
        return !stopped;
    }
};

bool exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Made user-only when made here; a folder already there keeps its mode.
bool makePrivateDir(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(path))
        return false;
    QFile::setPermissions(path, kPrivateDir);
    return true;
}

// Renames from to to unless to exists (the earlier run moved it, or it is
// another file to keep); false only when the move was cut short.
bool moveEntry(MoveRun &run, const QString &from, const QString &to)
{
    if (!exists(from) || exists(to))
        return true;
    if (!run.step())
        return false;
    if (!QDir().rename(from, to))
        qWarning("could not move %s to %s: it stays where it is", qUtf8Printable(from), qUtf8Printable(to));
    return true;
}

QString oldIniPath(const FolderLayout &layout)
{
    for (const char *name : {kMovedIni, kMovedLegacyIni}) {
        const QString path = QDir(layout.oldConfig).filePath(QLatin1String(name));
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QString newIniPath(const FolderLayout &layout)
{
    return QDir(layout.config).filePath(QLatin1String(kMovedIni));
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString firstLine(const QByteArray &content)
{
    return QString::fromUtf8(content).section(QLatin1Char('\n'), 0, 0);
}

// The whole file appears at once, user-only; the rest of the old content
// (after the data folder's line) is kept.
bool writeIni(MoveRun &run, const FolderLayout &layout, const QString &dataDir, const QByteArray &old)
{
    if (!run.step())
        return false;
    const int newline = old.indexOf('\n');
    const QByteArray rest = newline < 0 ? QByteArray() : old.mid(newline);
    QSaveFile file(newIniPath(layout));
    if (!file.open(QIODevice::WriteOnly) || file.write(dataDir.toUtf8() + rest) < 0 || !file.commit()) {
        qWarning("could not write %s", qUtf8Printable(newIniPath(layout)));
        run.stopped = true;
        return false;
    }
    QFile::setPermissions(newIniPath(layout), QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

bool isStateEntry(const QString &name)
{
    for (const char *entry : kStateEntries)
        if (name == QLatin1String(entry))
            return true;
    return false;
}

// The folder as a whole, or its entries one by one into one that is there
// already (this start may have made it).
bool moveFolderInto(MoveRun &run, const QString &from, const QString &to)
{
    if (!QFileInfo(to).isDir() || QFileInfo(from).isSymLink() || !QFileInfo(from).isDir())
        return moveEntry(run, from, to);
    const QDir source(from);
    for (const QString &name : source.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!moveEntry(run, source.filePath(name), QDir(to).filePath(name)))
            return false;
    return true;
}

bool moveOldConfigEntries(MoveRun &run, const FolderLayout &layout)
{
    if (!makePrivateDir(layout.config) || !makePrivateDir(layout.state)) {
        qWarning("could not make %s or %s", qUtf8Printable(layout.config), qUtf8Printable(layout.state));
        return false;
    }
    const QDir old(layout.oldConfig);
    const QStringList names = old.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (name == QLatin1String(kMovedIni) || name == QLatin1String(kMovedLegacyIni))
            continue;
        const QString target = QDir(isStateEntry(name) ? layout.state : layout.config).filePath(name);
        if (!moveFolderInto(run, old.filePath(name), target))
            return false;
    }
    return true;
}

// The old folder goes once nothing but its ini is left in it.
bool removeOldConfig(MoveRun &run, const FolderLayout &layout)
{
    const QDir old(layout.oldConfig);
    if (!old.exists())
        return true;
    for (const char *name : {kMovedIni, kMovedLegacyIni}) {
        if (QFileInfo(old.filePath(QLatin1String(name))).isFile()) {
            if (!run.step())
                return false;
            QFile::remove(old.filePath(QLatin1String(name)));
        }
    }
    for (const char *entry : kStateEntries)
        old.rmdir(QLatin1String(entry));
    if (!QDir().rmdir(layout.oldConfig))
        qWarning("%s still holds files; they were left there", qUtf8Printable(layout.oldConfig));
    return true;
}

bool isEmptyDir(const QString &path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The old default data folder becomes the XDG one; the ini names it only
// once it is there. A folder already at the target that is not empty is
// never replaced.
bool moveDataFolder(MoveRun &run, const FolderLayout &layout, QString *dataDir)
{
    if (canonicalOrClean(*dataDir) != canonicalOrClean(layout.oldData))
        return true;
    const QFileInfo old(layout.oldData);
    if (old.isSymLink() || (old.exists() && !old.isDir()))
        return true; // the user's own arrangement: kept as it is
    if (old.exists()) {
        if (exists(layout.data) && !(QFileInfo(layout.data).isDir() && isEmptyDir(layout.data))) {
            qWarning("%s is taken: the data folder stays in %s", qUtf8Printable(layout.data),
                     qUtf8Printable(layout.oldData));
            return true;
        }
        QDir().mkpath(QFileInfo(layout.data).absolutePath());
        if (!run.step())
            return false;
        QDir().rmdir(layout.data);
        if (!QDir().rename(layout.oldData, layout.data)) {
            qWarning("could not move %s to %s: it stays where it is", qUtf8Printable(layout.oldData),
                     qUtf8Printable(layout.data));
            return true;
        }
    } else if (!QFileInfo(layout.data).isDir() || isEmptyDir(layout.data)) {
        return true; // neither there nor moved: nothing to follow
    }
    *dataDir = layout.data;
    return true;
}

bool moveCaches(MoveRun &run, const FolderLayout &layout)
{
    if (!QFileInfo(layout.data).isDir())
        return true;
    bool any = false;
    for (const char *name : kCacheEntries)
        any = any || exists(QDir(layout.data).filePath(QLatin1String(name)));
    if (any && !makePrivateDir(layout.cache))
        return true; // they stay usable only where they are; nothing lost
    for (const char *name : kCacheEntries) {
        const QString entry = QLatin1String(name);
        if (!moveEntry(run, QDir(layout.data).filePath(entry), QDir(layout.cache).filePath(entry)))
            return false;
    }
    return true;
}

// Finishes a move whose new ini is written: the old default data folder
// (by name in the ini), its caches, and what is left of the old folder.
bool finishMove(MoveRun &run, const FolderLayout &layout)
{
    const QByteArray ini = readWhole(newIniPath(layout));
    QString dataDir = firstLine(ini);
    if (dataDir.isEmpty())
        return removeOldConfig(run, layout);
    const QString before = dataDir;
    if (!moveDataFolder(run, layout, &dataDir))
        return false;
    if (dataDir != before && !writeIni(run, layout, dataDir, ini))
        return false;
    if (dataDir == layout.data && !moveCaches(run, layout))
        return false;
    return removeOldConfig(run, layout);
}

} // namespace

FolderLayout defaultFolderLayout()
{
    FolderLayout layout;
    layout.oldConfig = legacyConfigDir();
    layout.oldData = legacyDataDir();
    layout.config = defaultConfigDir();
    layout.data = defaultDataDir();
    layout.state = stateDirFor(layout.config);
    layout.cache = cacheDirFor(layout.data);
    return layout;
}

int moveLegacyLayout(const FolderLayout &layout, const MoveStepGate &gate)
{
    MoveRun run{gate};
    if (!QFileInfo(newIniPath(layout)).isFile()) {
        const QString oldIni = oldIniPath(layout);
        if (oldIni.isEmpty())
            return 0; // a first start, or the new layout alone
        qInfo("moving %s into %s", qUtf8Printable(layout.oldConfig), qUtf8Printable(layout.config));
        if (!moveOldConfigEntries(run, layout))
            return -1;
        const QByteArray content = readWhole(oldIni);
        if (!writeIni(run, layout, firstLine(content), content))
            return -1;
    }
    if (!finishMove(run, layout))
        return -1;
    return 0;
}
