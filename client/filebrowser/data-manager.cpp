/*
 * Sends the file browser's requests for listings, entry changes, share links and sub-libraries,
 * and turns the replies into signals. A typical call builds a request with mAccount and hands it
 * to track(), which keeps it in mRequests and wires its failure; the success slot finds it again
 * through sender(), releases it, updates the listing cache where needed and emits the result.
 * start() has to run first, because it fills mAccount. Creating a sub-library is a chain of
 * requests instead, sharing mSubrepoRepoId and mSubrepoPath. The relay class at the end narrows
 * the manager's signals down to one library's window.
 */
#include "client/filebrowser/data-manager.h"

#include "client/api/account-manager.h"
#include "client/api/requests-dirents.h"
#include "client/api/requests-repos.h"
#include "client/daemon-link/rpc-client.h"
#include "client/filebrowser/dirents-cache.h"
#include "client/filebrowser/file-cache.h"
#include "client/services/repo-service.h"
#include "client/utils/paths.h"

// The account is not read here but in start(). The poll timer is only set up: its interval and
// slot are fixed, and it does not run yet.
DataManager::DataManager(UserPrompts &prompts, AccountManager *accounts, RpcSource rpc)
    : mAccounts(accounts), mRpc(std::move(rpc)), mPrompts(prompts), mFileCache(FileCache::instance()),
      mDirentsCache(DirentsCache::instance())
{
    mProgressTimer.setInterval(1000);
    connect(&mProgressTimer, &QTimer::timeout, this, &DataManager::queryProgress);
}

DataManager::~DataManager()
{
    // Must come first, while the connections made by watchTask still exist: the QObject base
    // destructor cuts them, and the transfers would then not be cancelled.
    emit aboutToDestroy();
    // The list holds QPointers, so a request deleted elsewhere reads as null and is skipped.
    for (const QPointer<QObject> &request : mRequests)
        if (request)
            request->deleteLater();
    // The sub-library requests live in their own pointers and never enter mRequests, so they need
    // a separate pass.
    for (QObject *request : {static_cast<QObject *>(mSubrepoRequest.data()),
                             static_cast<QObject *>(mSubrepoRefreshRequest.data())})
        if (request)
            request->deleteLater();
}

// Takes the account before connecting, so it is set on return without waiting for a change. The
// unique connection makes a second start() harmless.
void DataManager::start()
{
    onAccountChanged();
    if (mAccounts)
        connect(mAccounts, &AccountManager::accountsChanged, this, &DataManager::onAccountChanged,
                Qt::UniqueConnection);
}

void DataManager::onAccountChanged()
{
    // Without an account store mAccount keeps its default value.
    if (mAccounts)
        mAccount = mAccounts->currentAccount();
}

// Takes the request off the list and deletes it later, not now. Success slots rely on this: they
// still read path() or repoId() after releasing, which holds until control returns to the event
// loop. Releasing twice does no harm either, as the second removal finds nothing and a repeated
// deleteLater() is allowed.
void DataManager::release(QObject *request)
{
    if (!request)
        return;
    mRequests.removeAll(request);
    request->deleteLater();
}

// ---- listings --------------------------------------------------------------

bool DataManager::getDirentsFromCache(const QString &repoId, const QString &path, QList<DrovDirent> *dirents,
                                      bool *currentReadonly)
{
    // The pair holds the read-only flag and a pointer to the listing, null on a miss. The outputs
    // are written only on a hit, and the list is copied so that the caller does not depend on the
    // cache's pointer.
    const auto cached = mDirentsCache->getCachedDirents(repoId, path);
    if (!cached.second)
        return false;
    *dirents = *cached.second;
    *currentReadonly = cached.first;
    return true;
}

bool DataManager::getLastKnownDirents(const QString &repoId, const QString &path, QList<DrovDirent> *dirents,
                                      bool *currentReadonly, qint64 *fetchedMsec) const
{
    DirentsCache::CacheEntry entry;
    // On false the three outputs stay untouched, so a caller must not read them without checking
    // the result.
    if (!mDirentsCache->getLastKnownDirents(repoId, path, &entry))
        return false;
    *dirents = entry.dirents;
    *currentReadonly = entry.current_readonly;
    *fetchedMsec = entry.timestamp;
    return true;
}

void DataManager::getDirents(const QString &repoId, const QString &path)
{
    // The null signal means track() forwards no failure and only releases the request. Failures
    // are reported from listingFailed below, which also carries the library id that the relay
    // filters by.
    auto *request = track(new GetDirentsRequest(mAccount, repoId, path), nullptr);
    connect(request, &GetDirentsRequest::success, this, &DataManager::onGetDirentsSuccess);
    connect(request, &GetDirentsRequest::listingFailed, this, [this, request](const ApiError &error, const QString &id) {
        const QString path = request->path();
        release(request);
        emit getDirentsFailed(error, id, path);
    });
    request->send();
}

// Stores the listing before emitting, so a receiver that turns to the cache finds the new state.
// The path comes from the request, since the reply's signal does not carry it.
void DataManager::onGetDirentsSuccess(bool current_readonly, const QList<DrovDirent> &dirents,
                                      const QString &repo_id)
{
    auto *request = qobject_cast<GetDirentsRequest *>(sender());
    if (!request)
        return;
    const QString path = request->path();
    mDirentsCache->saveCachedDirents(request->repoId(), path, current_readonly, dirents);
    release(request);
    emit getDirentsSuccess(current_readonly, dirents, repo_id, path);
}

void DataManager::expireDirentsCache(const QString &repoId, const QString &path, bool isFile)
{
    // For a folder "/a/b" this drops the listings of "/a" and "/a/b"; for a file "/a/b.txt" only
    // that of "/a", as a file has no listing of its own.
    mDirentsCache->expireCachedDirents(repoId, getParentPath(path));
    if (!isFile)
        mDirentsCache->expireCachedDirents(repoId, path);
}

// ---- entry operations ------------------------------------------------------

void DataManager::createDirectory(const QString &repoId, const QString &path)
{
    // track() connects the failure signal ahead of its own release, so on an error the receivers
    // are told first and the request is given up afterwards.
    auto *request = track(new CreateDirectoryRequest(mAccount, repoId, path, false), &DataManager::createDirectoryFailed);
    connect(request, &CreateDirectoryRequest::success, this, &DataManager::onCreateDirectorySuccess);
    request->send();
}

void DataManager::onCreateDirectorySuccess(const QString &repo_id)
{
    auto *request = qobject_cast<CreateDirectoryRequest *>(sender());
    if (!request)
        return;
    const QString path = request->path();
    release(request);
    // Expired before the signal goes out: a window that reloads on createDirectorySuccess would
    // otherwise get the parent's listing without the new folder.
    expireDirentsCache(request->repoId(), path, false);
    emit createDirectorySuccess(path, repo_id);
}

void DataManager::renameDirent(const QString &repoId, const QString &path, const QString &newName, bool isFile,
                               bool isLib)
{
    auto *request = track(new RenameDirentRequest(mAccount, repoId, path, newName, isFile, isLib),
                          &DataManager::renameDirentFailed);
    connect(request, &RenameDirentRequest::success, this, &DataManager::onRenameDirentSuccess);
    request->send();
}

void DataManager::onRenameDirentSuccess(const QString &repo_id)
{
    auto *request = qobject_cast<RenameDirentRequest *>(sender());
    if (!request)
        return;
    release(request);
    // Works on the old path: the parent's listing still shows the old name, and a folder's own
    // listing is kept under a path that no longer exists.
    expireDirentsCache(request->repoId(), request->path(), request->isFile());
    emit renameDirentSuccess(request->path(), request->newName(), repo_id, request->isRepo());
}

void DataManager::lockFile(const QString &repoId, const QString &path, bool lock)
{
    auto *request = track(new LockFileRequest(mAccount, repoId, path, lock), &DataManager::lockFileFailed);
    connect(request, &LockFileRequest::success, this, &DataManager::onLockFileSuccess);
    request->send();
}

void DataManager::onLockFileSuccess(const QString &repo_id)
{
    auto *request = qobject_cast<LockFileRequest *>(sender());
    if (!request)
        return;
    release(request);
    expireDirentsCache(request->repoId(), request->path(), false);
    // Telling the daemon is optional. The source may be unset, may return null or may give a
    // client that is not connected; the lock on the server stands regardless, and the signal below
    // is emitted in each case.
    if (DrovikRpcClient *rpc = mRpc ? mRpc() : nullptr; rpc && rpc->isConnected())
        rpc->markFileLockState(request->repoId(), request->path(), request->lock());
    emit lockFileSuccess(request->path(), request->lock(), repo_id);
}

void DataManager::removeDirent(const QString &repoId, const QString &path)
{
    auto *request = track(new RemoveDirentRequest(mAccount, repoId, path), &DataManager::removeDirentFailed);
    connect(request, &RemoveDirentRequest::success, this, &DataManager::onRemoveDirentSuccess);
    request->send();
}

void DataManager::onRemoveDirentSuccess(const QString &repo_id)
{
    auto *request = qobject_cast<RemoveDirentRequest *>(sender());
    if (!request)
        return;
    release(request);
    // Passes true because removeDirent deletes a single file, so only the parent's listing is
    // affected.
    expireDirentsCache(request->repoId(), request->path(), true);
    emit removeDirentSuccess(request->path(), repo_id);
}

void DataManager::removeRepo(const QString &repoId, const QString &path)
{
    auto *request = track(new RemoveRepoRequest(mAccount, repoId), &DataManager::removeDirentFailed);
    // The request is built from the library id alone, so the path travels as a dynamic property
    // and is read back under the same name in onRemoveRepoSuccess. The two strings must match, or
    // the signal would carry an empty path.
    request->setProperty("shownPath", path);
    connect(request, &RemoveRepoRequest::success, this, &DataManager::onRemoveRepoSuccess);
    request->send();
}

// Reports through removeDirentSuccess, the signal also used for a removed file. The relay passes
// that one on without comparing library ids, so windows of other libraries hear of it.
void DataManager::onRemoveRepoSuccess(const QString &repo_id)
{
    QObject *request = sender();
    if (!qobject_cast<RemoveRepoRequest *>(request))
        return;
    const QString path = request->property("shownPath").toString();
    release(request);
    emit removeDirentSuccess(path, repo_id);
}

void DataManager::removeDirents(const QString &repoId, const QString &parentPath, const QStringList &names)
{
    auto *request = track(new RemoveDirentsRequest(mAccount, repoId, parentPath, names),
                          &DataManager::removeDirentsFailed);
    connect(request, &RemoveDirentsRequest::success, this, &DataManager::onRemoveDirentsSuccess);
    request->send();
}

void DataManager::onRemoveDirentsSuccess(const QString &repo_id)
{
    auto *request = qobject_cast<RemoveDirentsRequest *>(sender());
    if (!request)
        return;
    release(request);
    // The path here is the folder that held the entries, not an entry, hence false: for "/a/b" its
    // own listing goes, which still names the removed entries, and that of "/a" as well.
    expireDirentsCache(request->repoId(), request->parentPath(), false);
    emit removeDirentsSuccess(request->parentPath(), request->filenames(), repo_id);
}

// ---- share links -----------------------------------------------------------

void DataManager::shareDirent(const QString &repoId, const QString &path)
{
    // Asks the store for the account at this moment instead of using the copy in mAccount, which
    // serves only when there is no store.
    const Account account = mAccounts ? mAccounts->currentAccount() : mAccount;
    auto *request = track(new GetSharedLinkRequest(account, repoId, path), &DataManager::shareDirentFailed);
    connect(request, &GetSharedLinkRequest::success, this, &DataManager::slotShareDirectSuccess);
    request->send();
}

void DataManager::slotShareDirectSuccess(const QVector<GetSharedLinkRequest::ShareLinkInfo> &infos)
{
    auto *request = qobject_cast<GetSharedLinkRequest *>(sender());
    if (!request)
        return;
    release(request);
    // first() must not be called on an empty vector, so the check has to stay. Of several links
    // the first is reported.
    if (!infos.isEmpty())
        emit sigShareDirentSuccess(infos.first().link, request->repoId(), request->path());
}

// ---- sub-libraries ---------------------------------------------------------

void DataManager::createSubrepo(const QString &name, const QString &repoId, const QString &path)
{
    mSubrepoRepoId = repoId;
    mSubrepoPath = path;
    // Cuts one trailing slash, so "/a/b/" becomes "/a/b". The root "/" is excepted, as it would
    // become an empty path.
    if (mSubrepoPath != QLatin1String("/") && mSubrepoPath.endsWith(QLatin1Char('/')))
        mSubrepoPath.chop(1);
    // A fetch still pending from an earlier call would be reported with the parent just stored
    // above, so it is dropped.
    if (mSubrepoRefreshRequest)
        mSubrepoRefreshRequest->deleteLater();
    const QString password = getRepoPassword(repoId);
    // Null means no password was entered in this run or its 30 minutes are over; creation is then
    // tried directly.
    if (password.isNull()) {
        sendCreateSubrepo(name);
        return;
    }
    // The password unlocks the library on the server first: it never
    // travels in the sub-library request's URL.
    auto *unlock = track(new SetRepoPasswordRequest(mAccount, repoId, password), &DataManager::createSubrepoFailed);
    // The create request waits for the unlock to succeed. If unlocking fails, createSubrepoFailed
    // is emitted through track() and nothing is created.
    connect(unlock, &SetRepoPasswordRequest::success, this, [this, unlock, name] {
        release(unlock);
        sendCreateSubrepo(name);
    });
    unlock->send();
}

void DataManager::sendCreateSubrepo(const QString &name)
{
    // One creation at a time is held: an earlier request is discarded before the pointer is
    // reused, since afterwards nothing here would refer to it.
    if (mSubrepoRequest)
        mSubrepoRequest->deleteLater();
    mSubrepoRequest = new CreateSubrepoRequest(mAccount, name, mSubrepoRepoId, mSubrepoPath);
    connect(mSubrepoRequest, &CreateSubrepoRequest::success, this, &DataManager::onCreateSubrepoSuccess);
    connect(mSubrepoRequest, &DrovikApiRequest::failed, this, &DataManager::createSubrepoFailed);
    mSubrepoRequest->send();
}

// Fills in the parent library and folder on a copy, as the argument is const. The second signal
// argument is the parent's id, not the new library's, because the relay matches it against the
// library its window shows.
void DataManager::emitSubrepo(const ServerRepo &repo)
{
    ServerRepo copy = repo;
    copy.parentRepoId = mSubrepoRepoId;
    copy.parentPath = mSubrepoPath;
    emit createSubrepoSuccess(copy, mSubrepoRepoId);
}

// The reply brings only the new library's id. If RepoService already knows that library the result
// goes out at once; otherwise the data is fetched and onCreateSubrepoRefreshSuccess finishes the
// work.
void DataManager::onCreateSubrepoSuccess(const QString &new_repoid)
{
    const ServerRepo known = RepoService::instance()->getRepo(new_repoid);
    if (known.isValid()) {
        emitSubrepo(known);
        return;
    }
    if (mSubrepoRefreshRequest)
        mSubrepoRefreshRequest->deleteLater();
    mSubrepoRefreshRequest = new GetRepoRequest(mAccount, new_repoid);
    connect(mSubrepoRefreshRequest, &GetRepoRequest::success, this, &DataManager::onCreateSubrepoRefreshSuccess);
    connect(mSubrepoRefreshRequest, &DrovikApiRequest::failed, this, &DataManager::createSubrepoFailed);
    mSubrepoRefreshRequest->send();
}

void DataManager::onCreateSubrepoRefreshSuccess(const ServerRepo &new_repo)
{
    // The request succeeded but its data is unusable, and no error came with it. An HTTP 500 error
    // is made up so that the caller still gets a failure.
    if (!new_repo.isValid()) {
        emit createSubrepoFailed(ApiError::fromHttpError(500));
        return;
    }
    emitSubrepo(new_repo);
}

// ---- the per-window relay --------------------------------------------------

DataManagerNotify::DataManagerNotify(const QString &repoId, DataManager *manager) : mRepoId(repoId)
{
    DataManager *dm = manager;
    if (!dm) {
        qWarning("no data manager to relay for library %s", qUtf8Printable(repoId));
        return;
    }
    // Captured by value in the lambdas below, since this local is gone by the time they run. It
    // holds only the this pointer and reads mRepoId at each call.
    auto same = [this](const QString &id) { return id == mRepoId; };
    connect(dm, &DataManager::getDirentsSuccess, this,
            [this, same](bool readonly, const QList<DrovDirent> &dirents, const QString &id, const QString &path) {
                if (same(id))
                    emit getDirentsSuccess(readonly, dirents, path);
            });
    // The only failure relayed here; the manager's other failure signals carry no library id to
    // filter by.
    connect(dm, &DataManager::getDirentsFailed, this,
            [this, same](const ApiError &error, const QString &id, const QString &path) {
                if (same(id))
                    emit getDirentsFailed(error, path);
            });
    connect(dm, &DataManager::createDirectorySuccess, this, [this, same](const QString &path, const QString &id) {
        if (same(id))
            emit createDirectorySuccess(path);
    });
    connect(dm, &DataManager::lockFileSuccess, this, [this, same](const QString &path, bool lock, const QString &id) {
        if (same(id))
            emit lockFileSuccess(path, lock);
    });
    connect(dm, &DataManager::renameDirentSuccess, this,
            [this, same](const QString &path, const QString &newName, const QString &id, bool isLib) {
                // A renamed library passes whatever its id, so a window showing another library
                // learns the new name as well.
                if (same(id) || isLib)
                    emit renameDirentSuccess(path, newName, isLib);
            });
    // No id check, and the id is not handed on: receivers get only the path and cannot tell from
    // it which library was meant.
    connect(dm, &DataManager::removeDirentSuccess, this,
            [this](const QString &path, const QString &) { emit removeDirentSuccess(path); });
    connect(dm, &DataManager::removeDirentsSuccess, this,
            [this, same](const QString &parent, const QStringList &names, const QString &id) {
                if (same(id))
                    emit removeDirentsSuccess(parent, names);
            });
    connect(dm, &DataManager::sigShareDirentSuccess, this,
            [this, same](const QString &link, const QString &id, const QString &path) {
                if (same(id))
                    emit shareDirentSuccess(link, id, path);
            });
    // The id compared is the parent's: if library N is created inside library A, the relay for A
    // emits although repo describes N.
    connect(dm, &DataManager::createSubrepoSuccess, this, [this, same](const ServerRepo &repo, const QString &id) {
        if (same(id))
            emit createSubrepoSuccess(repo);
    });
    // The id is that of the destination, so after a copy from library A to library B the relay for
    // B emits and the one for A stays silent.
    connect(dm, &DataManager::copyDirentsSuccess, this, [this, same](const QString &id) {
        if (same(id))
            emit copyDirentsSuccess();
    });
    // Filtered by the destination as well: a window showing only the source library gets no signal
    // from this relay when entries are moved out to another one.
    connect(dm, &DataManager::moveDirentsSuccess, this, [this, same](const QString &id) {
        if (same(id))
            emit moveDirentsSuccess();
    });
}
