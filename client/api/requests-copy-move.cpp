/*
 * Copies and moves items between folders and libraries in two ways. The batch requests post JSON
 * and report success as soon as the server answers; the task requests yield a task id, which the
 * caller then hands to QueryAsyncOperationProgress until it reports success or failure. Requests
 * with the same body format share batchBody and setJsonBody, so copy and move differ only in the
 * API path there.
 */
#include "client/api/requests-copy-move.h"

#include "client/api/json-body.h"
#include "client/utils/json-utils.h"

namespace {

// Each set_new call takes over the value it is given, and compactJsonBody releases the object, so
// nothing is freed here. The members keep this order in the text:
// {"src_repo_id":"r1","src_parent_dir":"/a","src_dirents":["x"],"dst_repo_id":"r2","dst_parent_dir":"/b"}.
QByteArray batchBody(const QString &repoId, const QString &srcDirPath, const QStringList &names,
                     const QString &dstRepoId, const QString &dstDirPath)
{
    json_t *body = json_object();
    json_object_set_new(body, "src_repo_id", jsonString(repoId));
    json_object_set_new(body, "src_parent_dir", jsonString(srcDirPath));
    json_object_set_new(body, "src_dirents", jsonStringArray(names));
    json_object_set_new(body, "dst_repo_id", jsonString(dstRepoId));
    json_object_set_new(body, "dst_parent_dir", jsonString(dstDirPath));
    return compactJsonBody(body);
}

// A non-empty body makes send() pass over the form parameters. The headers tell the server that it
// gets JSON, not form data, and that JSON is wanted back.
void setJsonBody(DrovikApiRequest *request, const QByteArray &body)
{
    request->setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    request->setHeader(QStringLiteral("Accept"), QStringLiteral("application/json"));
    request->setRequestBody(body);
}

} // namespace

// One request carries all the names, which share one source folder and one destination folder.
CopyMoveMultipleFilesRequest::CopyMoveMultipleFilesRequest(const char *apiPath, const Account &account,
                                                           const QString &repoId, const QString &srcDirPath,
                                                           const QStringList &names, const QString &dstRepoId,
                                                           const QString &dstDirPath)
    : DrovikApiRequest(account.getAbsoluteUrl(QString::fromLatin1(apiPath)), METHOD_POST, account.token),
      mRepoId(repoId), mSrcDirPath(srcDirPath), mDstRepoId(dstRepoId)
{
    setJsonBody(this, batchBody(repoId, srcDirPath, names, dstRepoId, dstDirPath));
}

void CopyMoveMultipleFilesRequest::requestSuccess(QNetworkReply &)
{
    // The reply's body is not read. The destination library goes out so that a handler knows which
    // one received the items.
    emit success(mDstRepoId);
}

// Only the path differs from the move; the base class builds the body and handles the reply for
// both.
CopyMultipleFilesRequest::CopyMultipleFilesRequest(const Account &account, const QString &repoId,
                                                   const QString &srcDirPath, const QStringList &names,
                                                   const QString &dstRepoId, const QString &dstDirPath)
    : CopyMoveMultipleFilesRequest("api/v2.1/repos/sync-batch-copy-item/", account, repoId, srcDirPath, names,
                                   dstRepoId, dstDirPath)
{
}

MoveMultipleFilesRequest::MoveMultipleFilesRequest(const Account &account, const QString &repoId,
                                                   const QString &srcDirPath, const QStringList &names,
                                                   const QString &dstRepoId, const QString &dstDirPath)
    : CopyMoveMultipleFilesRequest("api/v2.1/repos/sync-batch-move-item/", account, repoId, srcDirPath, names,
                                   dstRepoId, dstDirPath)
{
}

// Leaves the content to the subclass, which sets a JSON body or form parameters in its
// constructor.
AsyncTaskRequest::AsyncTaskRequest(const Account &account, const char *apiPath)
    : DrovikApiRequest(account.getAbsoluteUrl(QString::fromLatin1(apiPath)), METHOD_POST, account.token)
{
}

// Success here means that the server has named a task, not that the copy or move is finished; the
// id is for the progress query.
void AsyncTaskRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    // Without a task there is nothing to poll: the caller must hear of it.
    if (!json)
        return failParse("", error);
    // Valid JSON may still be an array, so the type is checked before a member is read.
    const QString taskId = JsonWrapper(json_is_object(json.get()) ? json.get() : nullptr).getString("task_id");
    // An empty id could not be queried later, so it counts as a failure.
    if (taskId.isEmpty()) {
        qWarning("no task id in the reply");
        emit failed(ApiError::fromJsonError());
        return;
    }
    emit success(taskId);
}

AsyncCopyMultipleItemsRequest::AsyncCopyMultipleItemsRequest(const Account &account, const QString &repoId,
                                                             const QString &srcDirPath,
                                                             const QMap<QString, int> &items,
                                                             const QString &dstRepoId, const QString &dstDirPath)
    : AsyncTaskRequest(account, "api/v2.1/repos/async-batch-copy-item/")
{
    // keys() gives the names in ascending order, and the int values are not sent: a map of "b" to
    // 1 and "a" to 0 becomes ["a","b"].
    setJsonBody(this, batchBody(repoId, srcDirPath, items.keys(), dstRepoId, dstDirPath));
}

AsyncMoveMultipleItemsRequest::AsyncMoveMultipleItemsRequest(const Account &account, const QString &repoId,
                                                             const QString &srcDirPath,
                                                             const QMap<QString, int> &items,
                                                             const QString &dstRepoId, const QString &dstDirPath)
    : AsyncTaskRequest(account, "api/v2.1/repos/async-batch-move-item/")
{
    // As in the copy, only the map's keys reach the server.
    setJsonBody(this, batchBody(repoId, srcDirPath, items.keys(), dstRepoId, dstDirPath));
}

AsyncCopyAndMoveOneItemRequest::AsyncCopyAndMoveOneItemRequest(const Account &account, const QString &repoId,
                                                               const QString &srcDirPath, const QString &name,
                                                               const QString &dstRepoId,
                                                               const QString &dstDirPath,
                                                               const QString &operation, const QString &type)
    : AsyncTaskRequest(account, "api/v2.1/copy-move-task/")
{
    // This task takes form fields and a single name, not the JSON array of the batch tasks. No raw
    // body is set, so send() encodes these fields. operation and type are passed on unchanged.
    setFormParam(QStringLiteral("src_repo_id"), repoId);
    setFormParam(QStringLiteral("src_parent_dir"), srcDirPath);
    setFormParam(QStringLiteral("src_dirent_name"), name);
    setFormParam(QStringLiteral("dst_repo_id"), dstRepoId);
    setFormParam(QStringLiteral("dst_parent_dir"), dstDirPath);
    setFormParam(QStringLiteral("operation"), operation);
    setFormParam(QStringLiteral("dirent_type"), type);
}

QueryAsyncOperationProgress::QueryAsyncOperationProgress(const Account &account, const QString &taskId)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api/v2.1/query-copy-move-progress/")), METHOD_GET,
                       account.token),
      mTaskId(taskId)
{
    // The id is the text that the success signal of an AsyncTaskRequest carried.
    setUrlParam(QStringLiteral("task_id"), taskId);
}

// Emits exactly one of success, failed and pending for a reply; pending tells the caller that the
// outcome is still open.
void QueryAsyncOperationProgress::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    // An unreadable reply says nothing about the task, which may still be running, so it counts as
    // pending and not as failed.
    if (!json) {
        qWarning("failed to parse json:%s\n", error.text);
        emit pending();
        return;
    }
    const JsonWrapper w(json_is_object(json.get()) ? json.get() : nullptr);
    // "successful" is tested first, so it wins if both flags are set.
    // {"successful":false,"failed":false} gives pending.
    if (w.getBool("successful")) {
        emit success();
    } else if (w.getBool("failed")) {
        qWarning("operation failed");
        // The reply itself did parse; the JSON error is used here to report the server's "failed"
        // flag.
        emit failed(ApiError::fromJsonError());
    } else {
        emit pending();
    }
}
