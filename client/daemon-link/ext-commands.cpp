/*
 * Turns one tab-split request into either a reply text or a call on the action sink. The first
 * field picks the handler, which checks the number of remaining fields before using them.
 * Questions read the library cache and return their text; actions map a local path to a library
 * and a path inside it, then pass both to the sink. An action that cannot be carried out ends
 * without a sink call, and its reply is empty just as on success, so the extension cannot tell the
 * two apart.
 */
#include "client/daemon-link/ext-commands.h"

#include <QFileInfo>
#include <optional>

#include "client/daemon-link/channel-hooks.h"
#include "client/daemon-link/repo-list-cache.h"
#include "client/daemon-link/shell-paths.h"
#include "client/utils/url-helpers.h"

namespace {

void argumentError(const char *what, const QStringList &args)
{
    qWarning("%s%s", what, qUtf8Printable(args.join(QLatin1Char('\t'))));
}

// The order matters: a library with automatic sync off is "paused" even while its state says
// syncing or error. States other than those two are reported as "normal".
QString repoStatusWord(const LocalRepo &repo)
{
    if (!repo.autoSync)
        return QStringLiteral("paused");
    if (repo.syncState == LocalRepo::SYNC_STATE_ING)
        return QStringLiteral("syncing");
    if (repo.syncState == LocalRepo::SYNC_STATE_ERROR)
        return QStringLiteral("error");
    return QStringLiteral("normal");
}

// A Pro account is required first. A library the account cache has no valid entry for counts as
// shareable; a known one must be owned by the account's own user.
bool privateShareSupported(const LocalRepo &repo)
{
    if (!repo.account.isPro())
        return false;
    const ServerRepo server = channelHooks().accounts->serverRepo(repo.id);
    return !server.isValid() || server.owner == repo.account.username;
}

// The extension reads these columns by position, so their order is part of the protocol: id, name,
// worktree, status, file lock, private share, and optionally internal link. An account at Pro
// 4.2.0, for instance, gets "file-lock-unsupported" in the fifth column.
QString repoLine(const LocalRepo &repo, bool internalColumn)
{
    const Account &account = repo.account;
    QStringList fields{
        repo.id,
        repo.name,
        normalizedPath(repo.worktree),
        repoStatusWord(repo),
        account.isProAtLeastVersion(4, 3, 0) ? QStringLiteral("file-lock-supported")
                                             : QStringLiteral("file-lock-unsupported"),
        privateShareSupported(repo) ? QStringLiteral("private-share-supported")
                                      : QStringLiteral("private-share-unsupported"),
    };
    if (internalColumn)
        fields << (account.isAtLeastVersion(6, 3, 0) ? QStringLiteral("internal-link-supported")
                                                     : QStringLiteral("internal-link-unsupported"));
    return fields.join(QLatin1Char('\t'));
}

// The library holding a local path, the path brought to the command's form.
std::optional<RepoMatch> findLibrary(ReposInfoCache *cache, const QString &localPath, PathForm form)
{
    // The same form goes to the path and to the lookup, so that both sides of the comparison are
    // written alike; passing different ones could make a path inside a worktree miss its library.
    return findRepoForLocalPath(cache->getReposInfo(0), form(localPath), form, false);
}

} // namespace

// The request is taken by value because its first field is removed here; args then refers to what
// is left, so "lock-file", "/x/a" reaches the handler as the single field "/x/a". The emptiness
// check must come first, as takeFirst needs an element.
QString ExtCommandsHandler::handle(QStringList request)
{
    if (request.isEmpty())
        return QString();
    const QString command = request.takeFirst();
    const QStringList &args = request;
    if (command == QLatin1String("list-repos"))
        return handleListRepos(args);
    if (command == QLatin1String("get-file-status"))
        return handleGetFileStatus(args);
    if (command == QLatin1String("account-pro-info"))
        return handleAccountProInfo(args);
    if (command == QLatin1String("get-share-link"))
        handleGenShareLink(args, false);
    else if (command == QLatin1String("get-internal-link"))
        handleGenShareLink(args, true);
    else if (command == QLatin1String("lock-file"))
        handleLockFile(args, true);
    else if (command == QLatin1String("unlock-file"))
        handleLockFile(args, false);
    else if (command == QLatin1String("private-share-to-group"))
        handlePrivateShare(args, true);
    else if (command == QLatin1String("private-share-to-user"))
        handlePrivateShare(args, false);
    else if (command == QLatin1String("show-history"))
        handleShowHistory(args);
    else if (command == QLatin1String("show-locked-by"))
        handleShowLockedBy(args);
    else if (command == QLatin1String("get-upload-link"))
        handleGetUploadLink(args);
    else
        qWarning("[ext] unknown request command: %s", qUtf8Printable(command));
    return QString();
}

QString ExtCommandsHandler::handleListRepos(const QStringList &args)
{
    if (args.isEmpty()) {
        argumentError("handleListRepos failed(argument error) : ", args);
        return QString();
    }
    bool ok = false;
    // The first field is a decimal number handed to the cache as it is. Text that does not parse,
    // such as "abc" or an empty field, gives an empty reply instead of being taken for 0.
    const quint64 since = args.first().toULongLong(&ok, 10);
    if (!ok)
        return QString();
    QStringList lines;
    // The mere presence of a second field asks for the internal-link column; its content is not
    // looked at. Without it the lines keep six columns.
    for (const LocalRepo &repo : mCache->getReposInfo(since))
        lines << repoLine(repo, args.size() >= 2);
    return lines.join(QLatin1Char('\n'));
}

QString ExtCommandsHandler::handleGetFileStatus(const QStringList &args)
{
    if (args.size() != 3) {
        argumentError("handleGetFileStatus failed(argument error) : ", args);
        return QString();
    }
    if (!isValidRepoId(args.at(0)))
        return QString();
    // The third field counts as true only when it is exactly "true"; "True" or "1" mean false. The
    // status is returned only if the cache reports success, otherwise the reply is empty.
    QString status;
    if (!mCache->getRepoFileStatus(args.at(0), args.at(1), args.at(2) == QLatin1String("true"), &status)) {
        qWarning("failed to get file status for %s", qUtf8Printable(args.at(1)));
        return QString();
    }
    return status;
}

QString ExtCommandsHandler::handleAccountProInfo(const QStringList &args)
{
    if (args.size() != 3) {
        argumentError("handleAccountProInfo failed(argument error) : ", args);
        return QString();
    }
    const QString &repoId = args.at(0);
    if (!isValidRepoId(repoId)) {
        qWarning("[ext] account-pro-info: invalid repo id %s", qUtf8Printable(repoId));
        return QString();
    }
    // The id is searched among the cached libraries, and the account of the first match decides. A
    // valid id that is not found still gets "ce-account", so the extension has a definite answer,
    // unlike the empty reply for a malformed id.
    for (const LocalRepo &repo : mCache->getReposInfo(0)) {
        if (repo.id == repoId)
            return repo.account.isPro() ? QStringLiteral("pro-account") : QStringLiteral("ce-account");
    }
    qWarning("[ext] account-pro-info: no synced library holds %s", qUtf8Printable(args.at(1)));
    return QStringLiteral("ce-account");
}

void ExtCommandsHandler::handleGenShareLink(const QStringList &args, bool internal)
{
    if (args.size() != 1) {
        argumentError("handleGenShareLink failed(argument error) : ", args);
        return;
    }
    const auto match = findLibrary(mCache, args.first(), normalizedPathCollapsed);
    if (!match) {
        argumentError("handleGenShareLink failed(no repo found) :", args);
        return;
    }
    // Whether the path is a file is asked of the disk at this moment, with the path as it was
    // sent; one that no longer exists is passed on as not a file.
    mSink->generateShareLink(match->repo.id, match->pathInRepo, QFileInfo(args.first()).isFile(), internal);
}

void ExtCommandsHandler::handleLockFile(const QStringList &args, bool lock)
{
    if (args.size() != 1) {
        argumentError("handleLockFile failed(argument error) : ", args);
        return;
    }
    const auto match = findLibrary(mCache, args.first(), normalizedPathCollapsed);
    if (!match) {
        argumentError("handleLockFile failed(no repo found) : ", args);
        return;
    }
    mSink->lockFile(match->repo.id, match->pathInRepo, lock);
}

void ExtCommandsHandler::handlePrivateShare(const QStringList &args, bool toGroup)
{
    if (args.size() != 1) {
        argumentError("handlePrivateShare failed(argument error) : ", args);
        return;
    }
    // Only folders can be shared, and a path that does not exist fails this test too. A folder
    // outside the synced libraries is dropped without a log line.
    const QString path = normalizedPath(args.first());
    if (!QFileInfo(path).isDir()) {
        qWarning("attempted to share %s, which is not a folder", qUtf8Printable(path));
        return;
    }
    if (const auto match = findLibrary(mCache, args.first(), normalizedPath))
        mSink->privateShare(match->repo.id, match->pathInRepo, toGroup);
}

void ExtCommandsHandler::handleShowHistory(const QStringList &args)
{
    if (args.size() != 1)
        return;
    const QString path = normalizedPath(args.first());
    // Only an existing folder is refused here, so a file already deleted from disk can still have
    // its history opened if its path lies in a library.
    if (QFileInfo(path).isDir()) {
        qWarning("attempted to view history of %s, which is not a regular file", qUtf8Printable(path));
        return;
    }
    const auto match = findLibrary(mCache, args.first(), normalizedPath);
    if (!match || !match->repo.account.isValid())
        return;
    // The URL holds just a path and a query, with no host. For "/docs/a.txt" the p parameter
    // carries that path within the library, not the local one.
    const QUrl url = includeQueryParams(QUrl(QStringLiteral("/repo/file_revisions/%1/").arg(match->repo.id)),
                                        {{QStringLiteral("p"), match->pathInRepo}});
    mSink->openUrlWithAutoLogin(url);
}

void ExtCommandsHandler::handleShowLockedBy(const QStringList &args)
{
    if (args.size() != 1)
        return;
    if (const auto match = findLibrary(mCache, args.first(), normalizedPath))
        mSink->showLockedBy(match->repo.id, match->pathInRepo);
}

void ExtCommandsHandler::handleGetUploadLink(const QStringList &args)
{
    if (args.size() != 1) {
        argumentError("handleGetUploadLink failed(argument error) : ", args);
        return;
    }
    // No check of file or folder is made before the lookup; the sink receives whatever path was
    // matched.
    const auto match = findLibrary(mCache, args.first(), normalizedPath);
    if (!match) {
        argumentError("handleGetUploadLink failed(no repo found) : ", args);
        return;
    }
    mSink->getUploadLink(match->repo.id, match->pathInRepo);
}
