/*
 * Moves or copies whole directory trees and can undo a migration that stopped half-way.
 * moveDirectory() relies on a rename; where files must be copied instead,
 * copyDirectoryRecursively() and copyEntry() call each other to walk the tree. The journal changes
 * nothing while steps are recorded, so its user has to record each change for rollBack() to
 * reverse it. Most failures return false with a message set through fail().
 */
#include "client/ui/settings/config-dir-move.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <unistd.h>

#include "client/ui/settings/settings-paths.h"

namespace {

constexpr int kEventsEveryEntries = 64;
// Without Hidden, dot files would be left behind and a folder holding only those would pass as
// empty. System adds broken links and special files. The "." and ".." entries must stay out, or
// the recursion would not end.
constexpr QDir::Filters kEveryEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// The mode bits alone: QFileInfo's "user" bits say what this process may
// do (everything, for root), not what the entry allows.
QFile::Permissions modeOf(const QFileInfo &info)
{
    return info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

// Returns false so that a caller can set the message and leave in one statement; a null error just
// drops the text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The link's own text, so that a relative link stays relative.
QString linkText(const QString &path)
{
    QByteArray buffer(4096, '\0');
    // readlink() writes no terminating zero, so only the first length bytes of the buffer are the
    // link's text.
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer.data(), buffer.size());
    return length < 0 ? QString() : QFile::decodeName(buffer.left(length));
}

bool removeExisting(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a broken one, which would still block the new entry,
    // so isSymLink() is asked as well. A path with nothing there counts as success.
    return !(info.exists() || info.isSymLink()) || QFile::remove(path);
}

bool copyEntry(const QFileInfo &entry, const QString &targetPath, const QString &sourceLabel,
               const QString &targetLabel, QString *error, int *progress)
{
    const QString sourcePath = entry.absoluteFilePath();
    // Links are handled first because isDir() and isFile() look at what a link points to: a link
    // to a folder would otherwise be copied as that folder's whole content.
    if (entry.isSymLink()) {
        if (!removeExisting(targetPath))
            return fail(error, QObject::tr("Unable to overwrite %1.").arg(QDir::toNativeSeparators(targetPath)));
        if (!QFile::link(linkText(sourcePath), targetPath))
            return fail(error,
                        QObject::tr("Unable to copy symbolic link %1.").arg(QDir::toNativeSeparators(sourcePath)));
        return true;
    }
    if (entry.isDir())
        return copyDirectoryRecursively(sourcePath, targetPath, sourceLabel, targetLabel, error, progress);
    if (!entry.isFile())
        return true; // sockets and other special files are not data
    if (!removeExisting(targetPath))
        return fail(error, QObject::tr("Unable to overwrite %1.").arg(QDir::toNativeSeparators(targetPath)));
    if (!QFile::copy(sourcePath, targetPath))
        return fail(error, QObject::tr("Unable to copy %1.").arg(QDir::toNativeSeparators(sourcePath)));
    // Best effort: a file whose mode cannot be set still counts as copied.
    QFile::setPermissions(targetPath, modeOf(entry));
    return true;
}

// A copied read-only folder would keep its own copy from being removed.
void makeFoldersOwnerWritable(const QString &dir)
{
    const QFileInfo info(dir);
    // setPermissions() follows links, so going on with one could change a folder outside the copy.
    if (!info.isDir() || info.isSymLink())
        return;
    // Deleting entries needs write and execute permission on their folder, and listing them needs
    // read. The mode is set before the listing below, which could not look into a closed folder.
    QFile::setPermissions(dir, modeOf(info) | QFile::WriteOwner | QFile::ReadOwner | QFile::ExeOwner);
    for (const QFileInfo &entry : QDir(dir).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        makeFoldersOwnerWritable(entry.absoluteFilePath());
}

} // namespace

bool directoryHoldsEntries(const QString &dir)
{
    return !QDir(dir).entryList(kEveryEntry).isEmpty();
}

bool moveDirectory(const QString &source, const QString &target, const QString &sourceLabel,
                   const QString &targetLabel, QString *error)
{
    if (!QFileInfo(source).isDir())
        return fail(error, QObject::tr("The %1 does not exist.").arg(sourceLabel));
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !targetInfo.isDir())
        return fail(error, QObject::tr("The selected target path points to a file, not a folder."));
    // Makes only the parent folder; the target itself has to stay free for the rename.
    if (!QDir().mkpath(targetInfo.absolutePath()))
        return fail(error, QObject::tr("Unable to create %1.").arg(targetLabel));
    if (targetInfo.isDir()) {
        if (directoryHoldsEntries(target))
            return fail(error, QObject::tr("The selected configuration directory already contains %1. Please "
                                           "choose an empty target location.")
                                   .arg(QDir::toNativeSeparators(target)));
        // Clears the empty folder out of the rename's way. rmdir() refuses a folder with content,
        // so an entry that appeared since the check is not lost.
        QDir().rmdir(target);
    }
    // Fails, for example, when the two paths lie on different file systems. This failure leaves
    // *error untouched, unlike the refusals above.
    return QDir().rename(source, target);
}

bool copyDirectoryRecursively(const QString &source, const QString &target, const QString &sourceLabel,
                              const QString &targetLabel, QString *error, int *progress)
{
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isDir())
        return fail(error, QObject::tr("The %1 does not exist.").arg(sourceLabel));
    if (!QFileInfo::exists(target) && !QDir().mkpath(target))
        return fail(error, QObject::tr("Unable to create %1.").arg(targetLabel));
    const QFileInfoList entries =
        QDir(source).entryInfoList(kEveryEntry, QDir::DirsFirst | QDir::Name);
    for (const QFileInfo &entry : entries) {
        // The counter is shared through the whole recursion: ten folders of 20 files each make 210
        // entries and run the events at 64, 128 and 192, where a count per folder would never
        // reach 64.
        if (progress && ++*progress % kEventsEveryEntries == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // The first failure ends the whole copy and leaves the entries made so far in place;
        // removing them is the journal's work.
        if (!copyEntry(entry, QDir(target).filePath(entry.fileName()), sourceLabel, targetLabel, error, progress))
            return false;
    }
    // Last: a read-only source folder must not make its copy read-only
    // before it is filled.
    QFile::setPermissions(target, modeOf(sourceInfo));
    return true;
}

bool writeDataDirToIni(const QString &configDir, const QString &dataDir, QString *error)
{
    const QString path = QDir(configDir).filePath(QStringLiteral("zelvora.ini"));
    QSaveFile ini(path);
    if (!ini.open(QIODevice::WriteOnly))
        return fail(error, QObject::tr("Unable to update %1.").arg(QDir::toNativeSeparators(path)));
    // Set while the file is still empty, so the content is never written under wider permissions.
    ini.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (ini.write(dataDir.toUtf8()) < 0 || !ini.commit())
        return fail(error, QObject::tr("Unable to update %1.").arg(QDir::toNativeSeparators(path)));
    return true;
}

bool setPostRestartCleanup(const QStringList &paths, QString *error)
{
    QJsonArray remaining;
    for (const QString &path : paths)
        if (!path.isEmpty() && (QFileInfo::exists(path) || QFileInfo(path).isSymLink()))
            remaining.append(normalizePath(path));
    const char kVariable[] = "ZELVORA_POST_RESTART_CLEANUP";
    if (remaining.isEmpty()) {
        // The environment is inherited by child processes, so a list from an earlier call has to
        // be removed explicitly.
        qunsetenv(kVariable);
        return true;
    }
    if (!qputenv(kVariable, QJsonDocument(remaining).toJson(QJsonDocument::Compact)))
        return fail(error, QObject::tr("The client was switched to the new configuration directory, but the old "
                                       "directories couldn't be removed automatically."));
    return true;
}

bool MigrationJournal::rollBack(QString *error)
{
    QStringList left;
    while (!mSteps.isEmpty()) {
        // Last first, because a later step may have put something into a folder made by an earlier
        // one, and that folder can only be removed once it is empty again. A step that cannot be
        // undone is noted and the loop goes on with the rest.
        const Step step = mSteps.takeLast();
        switch (step.kind) {
        case Renamed:
            if (!QDir().rename(step.to, step.from))
                left << QObject::tr("%1 is now at %2.")
                            .arg(QDir::toNativeSeparators(step.from), QDir::toNativeSeparators(step.to));
            break;
        case Copied:
            // Made by the copy (the target was absent or empty): removed
            // whole; links inside are removed, never followed.
            makeFoldersOwnerWritable(step.to);
            if (QFileInfo::exists(step.to) && !QDir(step.to).removeRecursively())
                left << QObject::tr("The partial copy %1 could not be removed.").arg(QDir::toNativeSeparators(step.to));
            break;
        case Created:
            QDir().rmdir(step.to); // only while it is empty
            break;
        }
    }
    if (left.isEmpty())
        return true;
    return fail(error, left.join(QLatin1Char('\n')));
}
