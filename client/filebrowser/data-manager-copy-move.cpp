// Copy and move of the data manager: one operation at a time. Within one
// library one synchronous batch request; between libraries a server task
// polled every second (one query outstanding at a time), or, on servers
// without the batch call, one task per entry in name order.
#include "client/filebrowser/data-manager.h"

#include "client/api/requests-copy-move.h"
#include "client/filebrowser/dirents-cache.h"
#include "client/utils/user-prompts.h"

void DataManager::copyDirents(const QString &repoId, const QString &srcPath, const QMap<QString, int> &items,
                              const QString &dstRepoId, const QString &dstPath)
{
    startCopyMove(false, repoId, srcPath, items, dstRepoId, dstPath);
}

void DataManager::moveDirents(const QString &repoId, const QString &srcPath, const QMap<QString, int> &items,
                              const QString &dstRepoId, const QString &dstPath, bool moveIntoSubfolder)
{
    // A refused move must not change what the running one reports.
    if (!mCopyMoveInProgress)
        mMoveIntoSubfolder = moveIntoSubfolder;
    startCopyMove(true, repoId, srcPath, items, dstRepoId, dstPath);
}

// Stores the whole operation in members because the progress handlers and the one-entry fallback
// run later and read it from there. Equal library ids take the synchronous request, which needs no
// task id or timer; different ids start a server task.
void DataManager::startCopyMove(bool isMove, const QString &repoId, const QString &srcPath,
                                const QMap<QString, int> &items, const QString &dstRepoId, const QString &dstPath)
{
    if (mCopyMoveInProgress) {
        mPrompts.warning(tr("Another copy or move operation is in progress. Please wait until it finishes."));
        return;
    }
    mCopyMoveInProgress = true;
    mCopyMoveIsMove = isMove;
    mSrcRepoId = repoId;
    mSrcPath = srcPath;
    mDstRepoId = dstRepoId;
    mDstPath = dstPath;
    mCopyMoveItems = items;
    mTaskId.clear();
    // Drops a progress query left from an earlier task, so its answer cannot reach the new
    // operation.
    stopPolling();

    if (repoId == dstRepoId) {
        CopyMoveMultipleFilesRequest *request =
            isMove ? static_cast<CopyMoveMultipleFilesRequest *>(
                         new MoveMultipleFilesRequest(mAccount, repoId, srcPath, items.keys(), dstRepoId, dstPath))
                   : new CopyMultipleFilesRequest(mAccount, repoId, srcPath, items.keys(), dstRepoId, dstPath);
        track(request, &DataManager::onBatchFailed);
        connect(request, &CopyMoveMultipleFilesRequest::success, this, &DataManager::onBatchSuccess);
        request->send();
        return;
    }
    AsyncTaskRequest *request =
        isMove ? static_cast<AsyncTaskRequest *>(
                     new AsyncMoveMultipleItemsRequest(mAccount, repoId, srcPath, items, dstRepoId, dstPath))
               : new AsyncCopyMultipleItemsRequest(mAccount, repoId, srcPath, items, dstRepoId, dstPath);
    track(request, &DataManager::onAsyncBatchFailed);
    connect(request, &AsyncTaskRequest::success, this, [this, request](const QString &taskId) {
        release(request);
        // Records that this one task covers all the items, so onProgressDone ends the operation
        // instead of sending another entry.
        mUseBatchApi = true;
        onAsyncTaskStarted(taskId);
    });
    request->send();
}

void DataManager::onBatchSuccess(const QString &dst_repo_id)
{
    auto *request = qobject_cast<CopyMoveMultipleFilesRequest *>(sender());
    if (!request)
        return;
    release(request);
    if (mCopyMoveIsMove) {
        // The cached listing is expired before the signal goes out, so a slot that reloads the
        // folder does not meet the old one. The in-progress flag is also cleared first, which lets
        // a directly connected slot start the next operation.
        expireAfterMove(request->repoId(), request->srcDirPath());
        mCopyMoveInProgress = false;
        emit moveDirentsSuccess(dst_repo_id);
    } else {
        mCopyMoveInProgress = false;
        emit copyDirentsSuccess(dst_repo_id);
    }
}

void DataManager::onBatchFailed(const ApiError &error)
{
    finishCopyMove(false, error);
}

// A 404 is taken to mean that the server lacks the batch call, and the entries are then sent
// singly; mCopyMoveItems is still complete at this point. Any other error ends the operation.
void DataManager::onAsyncBatchFailed(const ApiError &error)
{
    if (error.httpErrorCode() != 404) {
        finishCopyMove(false, error);
        return;
    }
    qWarning(mCopyMoveIsMove ? "new async move API is not available on server, use old async move single item API"
                             : "new async copy API is not available on server, use old async copy single item API");
    mUseBatchApi = false;
    sendNextItem();
}

// Sends one entry and returns; onProgressDone calls it again once that entry's task is done. An
// entry leaves the map before its request is sent, so the chain always moves forward. With "b" as
// 0 and "a" as 1, "a" goes first as DIR, then "b" as FILE.
void DataManager::sendNextItem()
{
    qWarning(mCopyMoveIsMove ? "use async move one item API" : "use old sync copy task api");
    // After the last entry only the flag is left to clear, since onProgressDone has already
    // emitted a success signal for each finished entry.
    if (mCopyMoveItems.isEmpty()) {
        mCopyMoveInProgress = false;
        return;
    }
    const QString name = mCopyMoveItems.firstKey();
    const QString type = mCopyMoveItems.first() == 1 ? QStringLiteral("DIR") : QStringLiteral("FILE");
    mCopyMoveItems.remove(name);
    auto *request = track(new AsyncCopyAndMoveOneItemRequest(mAccount, mSrcRepoId, mSrcPath, name, mDstRepoId,
                                                             mDstPath,
                                                             mCopyMoveIsMove ? QStringLiteral("move")
                                                                             : QStringLiteral("copy"),
                                                             type),
                          &DataManager::onAsyncOneItemFailed);
    connect(request, &AsyncTaskRequest::success, this, [this, request](const QString &taskId) {
        release(request);
        onAsyncTaskStarted(taskId);
    });
    request->send();
}

void DataManager::onAsyncOneItemFailed(const ApiError &error)
{
    finishCopyMove(false, error);
}

void DataManager::onAsyncTaskStarted(const QString &task_id)
{
    // The id must be set for polling to work, as queryProgress returns at once while it is empty.
    mTaskId = task_id;
    mProgressTimer.start();
}

void DataManager::queryProgress()
{
    // One question at a time: a slow server is not asked again before it
    // has answered.
    if (mProgressQuery || mTaskId.isEmpty())
        return;
    mProgressQuery = new QueryAsyncOperationProgress(mAccount, mTaskId);
    track(mProgressQuery.data(), nullptr);
    connect(mProgressQuery, &QueryAsyncOperationProgress::success, this, &DataManager::onProgressDone);
    connect(mProgressQuery, &QueryAsyncOperationProgress::pending, this, &DataManager::onProgressPending);
    // Connected directly because onProgressFailed uses sender() to find out which query failed.
    connect(mProgressQuery, &DrovikApiRequest::failed, this, &DataManager::onProgressFailed);
    mProgressQuery->send();
}

// The timer keeps running, and clearing mProgressQuery is what allows its next tick to ask again.
// A late answer from an older query is released without touching the current one.
void DataManager::onProgressPending()
{
    QObject *query = sender();
    if (query == mProgressQuery)
        mProgressQuery = nullptr;
    release(query);
}

void DataManager::onProgressDone()
{
    auto *query = qobject_cast<QueryAsyncOperationProgress *>(sender());
    release(query);
    // The answer about an earlier task says nothing about this one.
    if (!query || query != mProgressQuery || query->taskId() != mTaskId)
        return;
    // Cleared before stopPolling, which would otherwise release the same query a second time.
    mProgressQuery = nullptr;
    stopPolling();
    if (mCopyMoveIsMove)
        expireAfterMove(mSrcRepoId, mSrcPath);
    emitCopyMoveSuccess();
    // In one-entry mode the flag stays set between entries, so no other copy or move can overwrite
    // the members the remaining entries need.
    if (mUseBatchApi)
        mCopyMoveInProgress = false;
    else
        sendNextItem();
}

// Failures of a replaced query or an earlier task are ignored. A failure of the current one ends
// the whole operation, and entries still waiting in mCopyMoveItems are not sent.
void DataManager::onProgressFailed(const ApiError &error)
{
    auto *query = qobject_cast<QueryAsyncOperationProgress *>(sender());
    if (!query || query != mProgressQuery || query->taskId() != mTaskId)
        return;
    mProgressQuery = nullptr;
    finishCopyMove(false, error);
}

void DataManager::emitCopyMoveSuccess()
{
    if (mCopyMoveIsMove)
        emit moveDirentsSuccess(mDstRepoId);
    else
        emit copyDirentsSuccess(mDstRepoId);
}

// Polling stops and the flag is cleared before any signal, so a slot that reacts to the result can
// start a new operation at once.
void DataManager::finishCopyMove(bool success, const ApiError &error)
{
    stopPolling();
    mCopyMoveInProgress = false;
    if (success)
        emitCopyMoveSuccess();
    else if (mCopyMoveIsMove)
        emit moveDirentsFailed(error);
    else
        emit copyDirentsFailed(error);
}

// Expires one listing: the destination folder's when mMoveIntoSubfolder is set, otherwise the
// source folder's. It reads members that the next operation overwrites, so it has to run while the
// finished move still holds the in-progress flag.
void DataManager::expireAfterMove(const QString &srcRepoId, const QString &srcPath)
{
    if (mMoveIntoSubfolder)
        mDirentsCache->expireCachedDirents(mDstRepoId, mDstPath);
    else
        mDirentsCache->expireCachedDirents(srcRepoId, srcPath);
}

void DataManager::stopPolling()
{
    mProgressTimer.stop();
    if (mProgressQuery) {
        // Disconnected before release, so an answer that still arrives calls no handler here.
        mProgressQuery->disconnect(this);
        release(mProgressQuery);
    }
    mProgressQuery = nullptr;
}
