/*
 * Deletes a list of folders and then a list of single files on a pool thread, and emits done()
 * once at the end. Each folder must first pass refusal(); one that does not is logged and skipped,
 * and the rest still go on.
 */
#include "client/services/remote-wipe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "client/utils/desktop-helpers.h"

namespace {

QString canonicalOrClean(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty when nothing exists there, so a missing protected folder is
    // compared by its cleaned-up path.
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// a is b, or a folder above b.
bool holds(const QString &a, const QString &b)
{
    // The added "/" keeps /home/al from counting as above /home/alice. The root needs its own
    // test, as "//" would match nothing.
    return a == b || a == QLatin1String("/") || b.startsWith(a + QLatin1Char('/'));
}

} // namespace

WipeFilesThread::WipeFilesThread(const QList<WipeTarget> &repos, const QStringList &files,
                                 const QStringList &protectedDirs)
    : mRepos(repos), mFiles(files), mProtected(protectedDirs)
{
}

QString WipeFilesThread::refusal(const QString &worktree, const QStringList &protectedDirs)
{
    if (worktree.isEmpty() || QDir::isRelativePath(worktree))
        return QStringLiteral("not an absolute path");
    // Without the clean-up, a trailing "/" would make a link look like its
    // target folder.
    const QFileInfo info(QDir::cleanPath(worktree));
    if (info.isSymLink())
        return QStringLiteral("a symbolic link");
    if (!info.isDir())
        return QStringLiteral("not a folder");
    const QString folder = info.canonicalFilePath();
    if (folder.isEmpty() || folder == QLatin1String("/"))
        return QStringLiteral("the root folder");
    for (const QString &dir : protectedDirs) {
        // Only folders equal to or above a protected one are refused: with /home/al protected,
        // /home fails and /home/al/Library passes.
        if (!dir.isEmpty() && holds(folder, canonicalOrClean(dir)))
            return QStringLiteral("it holds %1").arg(dir);
    }
    return QString();
}

void WipeFilesThread::run()
{
    for (const WipeTarget &repo : mRepos) {
        qWarning("removing all files of repo %s: %s\n", qUtf8Printable(repo.name), qUtf8Printable(repo.worktree));
        const QString why = refusal(repo.worktree, mProtected);
        if (!why.isEmpty()) {
            qWarning("not removing %s: %s", qUtf8Printable(repo.worktree), qUtf8Printable(why));
            continue;
        }
        removeDirRecursively(QFileInfo(repo.worktree).canonicalFilePath());
    }
    for (const QString &file : mFiles) {
        if (QFileInfo(file).isDir())
            continue;
        QFile::remove(file);
    }
    emit done();
}
