/*
 * Keeps the lists of server and local libraries up to date, and opens, unsyncs and cleans up their
 * files. A timer calls refresh(), which starts a chain where each reply leads to the next step:
 * the library list, the folder marks, then one request for each recorded subfolder the list lacks.
 * The slots compare sender() with the request they wait for, so replies of replaced requests are
 * dropped. mMutex guards mRepos and mLocalRepos and is released before any signal goes out,
 * because listeners may call back and lock it again.
 */
#include "client/services/repo-service.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include "client/api/account-manager.h"
#include "client/api/requests-repos.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/file-download-helper.h"
#include "client/services/local-item-opener.h"
#include "client/services/service-hooks.h"
#include "client/utils/brand.h"
#include "client/utils/paths.h"
#include "client/utils/user-prompts.h"

namespace {

// Returns a pointer into the vector. For mRepos the caller must hold mMutex for as long as it uses
// the pointer, and adding or erasing entries makes it invalid.
ServerRepo *findRepo(std::vector<ServerRepo> &repos, const QString &repoId)
{
    for (ServerRepo &repo : repos)
        if (repo.id == repoId)
            return &repo;
    return nullptr;
}

void warnMissingLibrary(const QString &path, const QString &repoId)
{
    userPrompts().warning(
        QObject::tr("Unable to open file \"%1\" from nonexistent library \"%2\"").arg(path, repoId));
}

// A server path never climbs; one that does would reach out of the file
// cache once it names a cached copy.
bool refuseClimbingPath(const QString &path, const QString &repoName)
{
    // Compares whole path parts: "a/../b" is refused, while "a..b/c" passes because no part of it
    // is exactly "..".
    if (!path.split(QLatin1Char('/')).contains(QLatin1String("..")))
        return false;
    qWarning("refusing to open %s: it climbs out of its library", qUtf8Printable(path));
    userPrompts().warning(
        QObject::tr("\"%1\" lies outside the folder of library \"%2\" and was not opened.").arg(path, repoName));
    return true;
}

// Opens an item of a synced library, inside its folder only.
void openInWorktree(const LocalRepo &repo, const QString &path)
{
    const WorktreeItem item = resolveInWorktree(repo.worktree, path);
    if (item.outside) {
        userPrompts().warning(
            QObject::tr("\"%1\" lies outside the folder of library \"%2\" and was not opened.").arg(path, repo.name));
        return;
    }
    if (item.missing)
        FileDownloadHelper::warnMissing(pathJoin(repo.worktree, path), userPrompts());
    else
        FileDownloadHelper::openFile(item.localPath, userPrompts());
}

} // namespace

RepoService *RepoService::instance()
{
    return appSingleton<RepoService>();
}

RepoService::RepoService() : mTimer(new QTimer(this))
{
    connect(mTimer, &QTimer::timeout, this, &RepoService::refresh);
}

RepoService::~RepoService()
{
    clearSubfolderRequests();
    // The last list requests stay until the next refresh replaces them.
    delete mListRequest;
    delete mFolderInfoRequest;
}

// Must come before start(), which finds the subfolder database through mDataDir. A remote wipe
// also takes both folders as ones it must not delete.
void RepoService::setDirectories(const QString &configDir, const QString &dataDir)
{
    mConfigDir = configDir;
    mDataDir = dataDir;
}

Account RepoService::currentAccount() const
{
    return mAccounts ? mAccounts->currentAccount() : Account();
}

// Asks the daemon at the time of the call instead of searching mLocalRepos. Without a client the
// result is an empty LocalRepo, so callers test isValid().
LocalRepo RepoService::localRepo(const QString &repoId) const
{
    LocalRepo repo;
    if (DrovikRpcClient *client = rpc())
        client->getRepo(repoId, &repo);
    return repo;
}

void RepoService::start()
{
    // The database stays open over stop(), so a second start() does not open it again.
    if (!mSubfolders.isOpen() && !mDataDir.isEmpty())
        mSubfolders.open(QDir(mDataDir).filePath(QStringLiteral("accounts.db")));
    // The first timeout comes a full interval later; whoever needs the list at once has to call
    // refresh() as well.
    mTimer->start(kRefreshMsec);
}

void RepoService::stop()
{
    mTimer->stop();
}

// Returns a copy, as a reference into mRepos could go stale once the lock is released. An unknown
// id gives an invalid ServerRepo.
ServerRepo RepoService::getRepo(const QString &repoId) const
{
    QMutexLocker lock(&mMutex);
    for (const ServerRepo &repo : mRepos)
        if (repo.id == repoId)
            return repo;
    return ServerRepo();
}

// Names need not be unique; the first match in list order wins.
ServerRepo RepoService::getRepoByName(const QString &name) const
{
    QMutexLocker lock(&mMutex);
    for (const ServerRepo &repo : mRepos)
        if (repo.name == name)
            return repo;
    return ServerRepo();
}

std::vector<ServerRepo> RepoService::serverRepos() const
{
    QMutexLocker lock(&mMutex);
    return mRepos;
}

void RepoService::setServerRepos(const std::vector<ServerRepo> &repos)
{
    QMutexLocker lock(&mMutex);
    mRepos = repos;
}

void RepoService::forgetServerRepo(const QString &repoId)
{
    {
        // The block ends the lock before requestRefresh(), which locks mMutex again on its way; a
        // QMutex locked twice by one thread would hang.
        QMutexLocker lock(&mMutex);
        auto gone = std::remove_if(mRepos.begin(), mRepos.end(),
                                   [&](const ServerRepo &repo) { return repo.id == repoId; });
        if (gone == mRepos.end())
            return;
        mRepos.erase(gone, mRepos.end());
    }
    requestRefresh(true);
}

QList<LocalRepo> RepoService::localRepos() const
{
    QMutexLocker lock(&mMutex);
    return mLocalRepos;
}

// On failure the previous list stays in place, and the false return tells loadSubfolders() not to
// draw conclusions from it.
bool RepoService::refreshLocalRepoList()
{
    QList<LocalRepo> repos;
    DrovikRpcClient *client = rpc();
    if (!client || client->getRepoList(&repos) < 0) {
        qWarning("unable to refresh local repos\n");
        return false;
    }
    QMutexLocker lock(&mMutex);
    mLocalRepos = repos;
    return true;
}

void RepoService::requestRefresh(bool force)
{
    // Clearing the flag lets refresh() start over in the middle of a running one. A list request
    // still under way is replaced, and its late reply then fails the sender() test.
    if (force)
        mInRefresh = false;
    refresh();
}

void RepoService::refresh()
{
    if (mInRefresh)
        return;
    const Account account = currentAccount();
    if (!account.isValid()) {
        mInRefresh = false;
        return;
    }
    mInRefresh = true;
    // The whole chain works for this account. onListReposSuccess() compares it with the current
    // one, so a login change in between does not fill the list with another account's libraries.
    mRefreshAccount = account;
    // mInRefresh is already false while subfolder requests are still being worked off, so a new
    // refresh can find some left from the last one.
    clearSubfolderRequests();
    const bool daemonListed = refreshLocalRepoList();
    mSubfolderList.clear();
    if (mSubfolders.isOpen())
        loadSubfolders(account, daemonListed);

    // Deleted later and not at once, because a listener of refreshFailed may call for a new
    // refresh while this very request is still emitting its signal.
    if (mListRequest)
        mListRequest->deleteLater();
    mListRequest = new ListReposRequest(account);
    connect(mListRequest, &ListReposRequest::success, this, &RepoService::onListReposSuccess);
    connect(mListRequest, &ListReposRequest::failed, this, &RepoService::onRefreshFailed);
    mListRequest->send();
}

void RepoService::loadSubfolders(const Account &account, bool daemonListed)
{
    mSubfolderList = mSubfolders.load(account);
    // Rows of libraries that are neither synced nor being downloaded are
    // stale; only a daemon that answered both questions can say so.
    QList<CloneTask> tasks;
    DrovikRpcClient *client = rpc();
    if (!daemonListed || !client || client->getCloneTasks(&tasks) < 0)
        return;
    // Libraries being downloaded count as known too, or the record of a subfolder whose first sync
    // is still running would be removed.
    QSet<QString> known;
    for (const CloneTask &task : tasks)
        known.insert(task.repoId);
    for (const LocalRepo &repo : localRepos())
        known.insert(repo.id);
    // Walks a copy because removeSyncedSubfolder() takes entries out of mSubfolderList; the id
    // passed by reference also has to outlive that removal.
    const QList<SubfolderRecord> records = mSubfolderList;
    for (const SubfolderRecord &record : records)
        if (!known.contains(record.repoId))
            removeSyncedSubfolder(record.repoId);
}

void RepoService::onListReposSuccess(const std::vector<ServerRepo> &repos)
{
    if (sender() != mListRequest)
        return;
    if (currentAccount() != mRefreshAccount) {
        // The list belongs to an account that is no longer current.
        mInRefresh = false;
        return;
    }
    // Replaces the whole list, and with it the folder marks and parent data added by the last
    // refresh. The following steps put them in again.
    setServerRepos(repos);
    if (mFolderInfoRequest)
        mFolderInfoRequest->deleteLater();
    mFolderInfoRequest = new ListWebReposRequest(mRefreshAccount);
    connect(mFolderInfoRequest, &ListWebReposRequest::success, this, &RepoService::onFolderInfoSuccess);
    connect(mFolderInfoRequest, &ListWebReposRequest::failed, this, &RepoService::onFolderInfoFailed);
    mFolderInfoRequest->send();
}

void RepoService::onFolderInfoSuccess(const QMap<QString, bool> &folderInfo)
{
    if (sender() != mFolderInfoRequest)
        return;
    {
        QMutexLocker lock(&mMutex);
        for (ServerRepo &repo : mRepos) {
            const auto it = folderInfo.constFind(repo.id);
            // A library the reply does not mention keeps the mark it came with.
            if (it != folderInfo.constEnd())
                repo.isFolder = *it;
        }
    }
    finishRefresh();
}

// Folder marks are an extra: without them the refresh is still completed and not reported as
// failed.
void RepoService::onFolderInfoFailed(const ApiError &)
{
    if (sender() == mFolderInfoRequest)
        finishRefresh();
}

// Last step of the chain, reached with or without folder marks. It adds the parent data of
// recorded subfolders, asks for those the list lacks and unsyncs what the account can no longer
// see.
void RepoService::finishRefresh()
{
    mInRefresh = false;
    emit listRefreshed();
    {
        QMutexLocker lock(&mMutex);
        for (const SubfolderRecord &record : std::as_const(mSubfolderList)) {
            if (ServerRepo *repo = findRepo(mRepos, record.repoId)) {
                repo->parentRepoId = record.parentRepoId;
                repo->parentPath = record.parentPath;
            }
        }
    }
    for (const SubfolderRecord &record : std::as_const(mSubfolderList))
        if (!getRepo(record.repoId).isValid())
            fetchSubfolderRepo(record.repoId);
    // Without the database there are no subfolder records, and synced subfolders missing from the
    // server's list would be taken for inaccessible libraries. So nothing is unsynced then.
    if (mSubfolders.isOpen()) {
        const Account account = currentAccount();
        if (!account.isValid())
            return;
        unsyncInaccessibleRepos(account);
    }
    // If subfolders are still being fetched, nextSubfolderRequest() emits the signal after the
    // last of them.
    if (mSubfolderRequests.isEmpty())
        emit refreshSuccess(serverRepos());
}

// Unsyncs this account's local libraries that are neither in the server's list nor recorded as
// subfolders. With A, B and C synced, A listed and B recorded, only C goes.
void RepoService::unsyncInaccessibleRepos(const Account &account)
{
    QSet<QString> visible;
    for (const ServerRepo &repo : serverRepos())
        visible.insert(repo.id);
    for (const SubfolderRecord &record : std::as_const(mSubfolderList))
        visible.insert(record.repoId);
    QStringList names;
    for (const LocalRepo &repo : localRepos()) {
        // Libraries of other accounts are bound to be absent from this account's list, which says
        // nothing about access to them.
        if (repo.account != account || visible.contains(repo.id))
            continue;
        qWarning("unsync local library %s/%s because you don't have permission to access it\n",
                 qUtf8Printable(repo.id), qUtf8Printable(repo.name));
        // Only libraries the daemon really let go are announced. One it refused stays synced and
        // is tried again at a later refresh.
        if (rpc() && rpc()->destroyRepo(repo.id) >= 0)
            names << repo.name;
    }
    if (names.isEmpty())
        return;
    for (const QString &name : std::as_const(names)) {
        TrayBalloon balloon;
        balloon.title = brandName();
        balloon.message = tr("Library \"%1\" is no longer synced: you cannot access it on the server any more.").arg(name);
        serviceHooks().tray->showMessage(balloon);
    }
    emit reposUnsynced(names);
}

void RepoService::fetchSubfolderRepo(const QString &repoId)
{
    // Noted before the append: only the head of the queue is under way, and each answer sends the
    // next. With three ids the first call sends, the other two just wait.
    const bool idle = mSubfolderRequests.isEmpty();
    auto *request = new GetRepoRequest(mRefreshAccount, repoId);
    connect(request, &GetRepoRequest::success, this, &RepoService::onGetRequestSuccess);
    connect(request, &GetRepoRequest::failed, this, &RepoService::onGetRequestFailed);
    mSubfolderRequests.append(request);
    if (idle)
        request->send();
}

void RepoService::onGetRequestSuccess(const ServerRepo &repo)
{
    if (mSubfolderRequests.isEmpty() || sender() != mSubfolderRequests.first())
        return;
    // The parent data come from the record, not from the reply. If the record was removed in the
    // meantime, the reply is dropped and the queue moves on.
    for (const SubfolderRecord &record : std::as_const(mSubfolderList)) {
        if (record.repoId != repo.id)
            continue;
        ServerRepo subfolder = repo;
        subfolder.parentRepoId = record.parentRepoId;
        subfolder.parentPath = record.parentPath;
        QMutexLocker lock(&mMutex);
        mRepos.push_back(subfolder);
        break;
    }
    nextSubfolderRequest();
}

// A subfolder that cannot be fetched is simply left out of the list; it neither stops the queue
// nor makes the refresh fail.
void RepoService::onGetRequestFailed(const ApiError &)
{
    if (!mSubfolderRequests.isEmpty() && sender() == mSubfolderRequests.first())
        nextSubfolderRequest();
}

// Needs a non-empty queue, which both callers check. The finished request is deleted later because
// this runs inside its own signal.
void RepoService::nextSubfolderRequest()
{
    mSubfolderRequests.takeFirst()->deleteLater();
    if (mSubfolderRequests.isEmpty())
        emit refreshSuccess(serverRepos());
    else
        mSubfolderRequests.first()->send();
}

// Deleting the requests also cuts their connections, so no reply of theirs can reach the slots
// afterwards.
void RepoService::clearSubfolderRequests()
{
    qDeleteAll(mSubfolderRequests);
    mSubfolderRequests.clear();
}

void RepoService::onRefreshFailed(const ApiError &error)
{
    if (sender() != mListRequest)
        return;
    mInRefresh = false;
    QNetworkReply *reply = mListRequest->reply();
    // Tested before the 401 case: a wipe order may come with that very status, and dropping the
    // login first would lose it.
    if (reply && reply->hasRawHeader("X-Drovik-Wiped") && isWipeOrder(reply->rawHeader("X-Drovik-Wiped"))) {
        qWarning("current device is marked to be remote wiped\n");
        // A further order during a running wipe is ignored, so the same folders are not handed out
        // twice. No retry is set here, since startRemoteWipe() and its follow-up steps see to
        // that.
        if (!mWipeInProgress)
            startRemoteWipe(mRefreshAccount);
        return;
    }
    // The server no longer accepts the login, so asking again with it would be pointless: no retry
    // is set and refreshFailed is not sent.
    if (error.type() == ApiError::HTTP_ERROR && error.httpErrorCode() == 401) {
        if (mAccounts)
            mAccounts->invalidateCurrentLogin();
        return;
    }
    scheduleRetry();
    emit refreshFailed(error);
}

void RepoService::scheduleRetry()
{
    // Goes through the plain refresh(), which returns at once if another refresh has started by
    // then.
    QTimer::singleShot(mRetryMsec, this, &RepoService::refresh);
}

void RepoService::saveSyncedSubfolder(const ServerRepo &subfolder)
{
    if (!mAccounts || !mAccounts->hasAccount() || !subfolder.isSubfolder())
        return;
    {
        QMutexLocker lock(&mMutex);
        // The server's list may already hold the subfolder as a library; it is then updated in
        // place, as a second entry would show it twice.
        if (ServerRepo *repo = findRepo(mRepos, subfolder.id)) {
            repo->parentPath = subfolder.parentPath;
            repo->parentRepoId = subfolder.parentRepoId;
        } else {
            mRepos.push_back(subfolder);
        }
    }
    // The parent data set above stay in memory even if they cannot be stored; listeners get no
    // refreshSuccess in that case.
    if (!mSubfolders.isOpen()) {
        qWarning("synced subfolder database is not available\n");
        return;
    }
    mSubfolders.save({subfolder.id, subfolder.parentRepoId, subfolder.parentPath}, currentAccount());
    emit refreshSuccess(serverRepos());
}

void RepoService::removeSyncedSubfolder(const QString &repoId)
{
    mSubfolders.remove(repoId);
    mSubfolderList.removeIf([&](const SubfolderRecord &record) { return record.repoId == repoId; });
    bool removed = false;
    {
        QMutexLocker lock(&mMutex);
        for (auto it = mRepos.begin(); it != mRepos.end(); ++it) {
            // Only an entry marked as a subfolder is taken out; a library of the same id without
            // parent data stays in the list.
            if (it->id == repoId && it->isSubfolder()) {
                mRepos.erase(it);
                removed = true;
                break;
            }
        }
    }
    // The flag carries the result out of the locked block, as serverRepos() takes mMutex itself.
    // The signal can thus also come in the middle of a refresh, from loadSubfolders().
    if (removed)
        emit refreshSuccess(serverRepos());
}

void RepoService::openLocalFile(const QString &repoId, const QString &path, QWidget *parent)
{
    // A trailing "/" marks a folder: "docs/" goes on as "docs".
    if (path.endsWith(QLatin1Char('/'))) {
        openFolder(repoId, path.chopped(1));
        return;
    }
    qInfo("[FileBrowser] double clicked file in search results %s", qUtf8Printable(path));
    const LocalRepo local = localRepo(repoId);
    // A synced library is opened from its own folder, with no download and no need for a valid
    // login.
    if (local.isValid()) {
        openInWorktree(local, path);
        return;
    }
    const ServerRepo repo = getRepo(repoId);
    if (!repo.isValid()) {
        warnMissingLibrary(path, repoId);
        return;
    }
    if (refuseClimbingPath(path, repo.name))
        return;
    const Account account = currentAccount();
    if (!account.isValid()) {
        qWarning("no valid account found");
        return;
    }
    // The helper gets the path from the library's root, "docs/a.txt" as "/docs/a.txt", so path is
    // expected without a leading slash.
    auto *helper = new FileDownloadHelper(account, repo, QLatin1Char('/') + path, parent, userPrompts());
    // Makes the parent widget the owner: Qt deletes the helper along with it if the window closes
    // first.
    helper->setParent(parent);
    helper->start();
}

void RepoService::openFolder(const QString &repoId, const QString &path)
{
    qDebug("trying to open folder %s in library %s", qUtf8Printable(path), qUtf8Printable(repoId));
    const LocalRepo local = localRepo(repoId);
    if (local.isValid()) {
        openInWorktree(local, path);
        return;
    }
    // "." stands for the library's root, which the cloud dialog gets as "/". The synced case above
    // passes the path on unchanged.
    const QString folder = path == QLatin1String(".") ? QStringLiteral("/") : path;
    const ServerRepo repo = getRepo(repoId);
    if (!repo.isValid()) {
        warnMissingLibrary(path, repoId);
        return;
    }
    if (refuseClimbingPath(folder, repo.name))
        return;
    const Account account = currentAccount();
    if (!account.isValid()) {
        qWarning("no valid account found");
        return;
    }
    serviceHooks().cloudDialogs->openFolder(account, repo, folder);
}

// Removes the current account's cached copies, but only those still just as they were recorded,
// since a changed one may hold the user's edits.
void RepoService::removeCachedFiles()
{
    CloudFiles *cache = serviceHooks().cloudFiles;
    const QString signature = currentAccount().getSignature();
    for (const CachedFileRow &row : cache->cachedFiles()) {
        if (row.accountSignature != signature)
            continue;
        const QString path = cache->cacheFilePath(row.repoId, row.path);
        const QFileInfo info(path);
        // Time and size must both match the row: a copy recorded with 100 bytes and now holding
        // 120 stays. isFile() follows links, hence the separate test for them.
        if (!info.isFile() || info.isSymLink() || info.lastModified().toMSecsSinceEpoch() != row.mtimeMsec ||
            info.size() != row.size)
            continue;
        // The row goes only after its file: if the deletion fails, the row remains and a later
        // call can try again.
        if (QFile::remove(path)) {
            cache->removeCachedFile(row);
            printf("removing unmodified cached file %s\n", qUtf8Printable(path));
        }
    }
}
