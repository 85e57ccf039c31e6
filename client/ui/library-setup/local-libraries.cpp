/*
 * Matches folders against the daemon's local libraries and words its refusals for the user. Both
 * sides of a comparison go through folderIdentity(), so two spellings of one folder are equal. The
 * search is split from the fetching of the list, so it works on a list from elsewhere too.
 */
#include "client/ui/library-setup/local-libraries.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

#include "client/daemon-link/local-repo.h"
#include "client/services/repo-service.h"

namespace {

// The folder a path names: canonical when it exists, else cleaned absolute.
QString folderIdentity(const QString &path)
{
    const QFileInfo info(path);
    // Empty for a path that does not exist; "/data/a/../b" then becomes "/data/b" by text alone.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

bool findLocalRepoIn(const QList<LocalRepo> &repos, const QString &path, QString *name)
{
    if (path.isEmpty())
        return false;
    const QString wanted = folderIdentity(path);
    for (const LocalRepo &repo : repos) {
        if (!repo.worktree.isEmpty() && folderIdentity(repo.worktree) == wanted) {
            *name = repo.name;
            return true;
        }
    }
    return false;
}

bool findLocalRepoByPath(const QString &path, QString *name)
{
    RepoService *service = RepoService::instance();
    // Refresh before reading, or the search runs on the previous list.
    service->refreshLocalRepoList();
    return findLocalRepoIn(service->localRepos(), path, name);
}

QString cloneTaskErrorText(const QString &daemonError, const QString &worktree)
{
    const QString shown = QDir::toNativeSeparators(worktree);
    // The texts must equal the daemon's letter for letter; an unmatched one falls through and is
    // shown untranslated.
    if (daemonError == QLatin1String("Worktree conflicts system path"))
        return QObject::tr("The path \"%1\" conflicts with system path").arg(shown);
    if (daemonError == QLatin1String("Worktree conflicts existing repo"))
        return QObject::tr("The path \"%1\" conflicts with an existing library").arg(shown);
    if (daemonError == QLatin1String("Library name contains invalid characters such as ':', '*', '|', '?'"))
        return QObject::tr("Library name contains invalid characters such as ':', '*', '|', '?'");
    if (daemonError.isEmpty())
        return QObject::tr("The sync service is not available");
    return daemonError;
}
