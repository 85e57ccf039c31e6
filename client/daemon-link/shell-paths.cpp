/*
 * Brings paths into comparable forms and finds the library that holds one; findRepoForLocalPath
 * puts only the worktrees through form, so the caller must have brought path into the same form
 * first.
 */
#include "client/daemon-link/shell-paths.h"

#include <QDir>
#include <glib.h>

namespace {

QString withoutTrailingSlash(QString path)
{
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString cleanLocalPath(const QString &path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

QString normalizedPath(const QString &path)
{
    return withoutTrailingSlash(QDir::fromNativeSeparators(path));
}

QString normalizedPathCollapsed(const QString &path)
{
    // The replacement runs once over the text: "/a///b/" becomes "/a//b".
    return withoutTrailingSlash(QDir::fromNativeSeparators(path).replace(QStringLiteral("//"), QStringLiteral("/")));
}

std::optional<RepoMatch> findRepoForLocalPath(const QList<LocalRepo> &repos, const QString &path, PathForm form,
                                              bool worktreeMatches)
{
    std::optional<RepoMatch> best;
    qsizetype bestLength = -1;
    for (const LocalRepo &repo : repos) {
        const QString worktree = form(repo.worktree);
        // Of two worktrees of equal length the first in the list wins.
        if (worktree.isEmpty() || worktree.size() <= bestLength || !path.startsWith(worktree))
            continue;
        if (path.size() == worktree.size() && !worktreeMatches)
            continue;
        // The match must end at a folder border: "/d/library/x" starts with "/d/lib", but has "r"
        // and not "/" at index 6.
        if (path.size() > worktree.size() && path.at(worktree.size()) != QLatin1Char('/'))
            continue;
        best = RepoMatch{repo, path.mid(worktree.size())};
        bestLength = worktree.size();
    }
    return best;
}

bool isValidRepoId(const QString &id)
{
    return id.size() == 36 && g_uuid_string_is_valid(id.toLatin1().constData());
}
