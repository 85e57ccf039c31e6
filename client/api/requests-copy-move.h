#pragma once
// Copying and moving entries: within one library in one synchronous batch
// call, between libraries as a server task (one batch, or one entry at a
// time on servers without the batch call) whose progress is polled.
#include <QMap>
#include <QStringList>

#include "client/api/account.h"
#include "client/api/api-request.h"

// The synchronous batch: the server answers when the work is done.
class CopyMoveMultipleFilesRequest : public DrovikApiRequest
{
    Q_OBJECT
public:
    const QString &repoId() const { return mRepoId; }
    const QString &srcDirPath() const { return mSrcDirPath; }
    const QString &dstRepoId() const { return mDstRepoId; }
signals:
    void success(const QString &dst_repo_id);
protected:
    CopyMoveMultipleFilesRequest(const char *apiPath, const Account &account, const QString &repoId,
                                 const QString &srcDirPath, const QStringList &names, const QString &dstRepoId,
                                 const QString &dstDirPath);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    QString mRepoId;
    QString mSrcDirPath;
    QString mDstRepoId;
};

class CopyMultipleFilesRequest : public CopyMoveMultipleFilesRequest
{
    Q_OBJECT
public:
    CopyMultipleFilesRequest(const Account &account, const QString &repoId, const QString &srcDirPath,
                             const QStringList &names, const QString &dstRepoId, const QString &dstDirPath);
};

class MoveMultipleFilesRequest : public CopyMoveMultipleFilesRequest
{
    Q_OBJECT
public:
    MoveMultipleFilesRequest(const Account &account, const QString &repoId, const QString &srcDirPath,
                             const QStringList &names, const QString &dstRepoId, const QString &dstDirPath);
};

// Requests that start a server task and answer with its id.
class AsyncTaskRequest : public DrovikApiRequest
{
    Q_OBJECT
signals:
    void success(const QString &task_id);
protected:
    AsyncTaskRequest(const Account &account, const char *apiPath);
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
};

class AsyncCopyMultipleItemsRequest : public AsyncTaskRequest
{
    Q_OBJECT
public:
    // items: entry name -> 1 for a folder, 0 for a file.
    AsyncCopyMultipleItemsRequest(const Account &account, const QString &repoId, const QString &srcDirPath,
                                  const QMap<QString, int> &items, const QString &dstRepoId,
                                  const QString &dstDirPath);
};

class AsyncMoveMultipleItemsRequest : public AsyncTaskRequest
{
    Q_OBJECT
public:
    AsyncMoveMultipleItemsRequest(const Account &account, const QString &repoId, const QString &srcDirPath,
                                  const QMap<QString, int> &items, const QString &dstRepoId,
                                  const QString &dstDirPath);
};

class AsyncCopyAndMoveOneItemRequest : public AsyncTaskRequest
{
    Q_OBJECT
public:
    // operation "copy" or "move"; type "DIR" or "FILE".
    AsyncCopyAndMoveOneItemRequest(const Account &account, const QString &repoId, const QString &srcDirPath,
                                   const QString &name, const QString &dstRepoId, const QString &dstDirPath,
                                   const QString &operation, const QString &type);
};

// One look at a server task: success() when it is done, failed (HTTP 500)
// when it failed, pending() while it runs or when the reply is unreadable.
class QueryAsyncOperationProgress : public DrovikApiRequest
{
    Q_OBJECT
public:
    QueryAsyncOperationProgress(const Account &account, const QString &taskId);
    const QString &taskId() const { return mTaskId; }
signals:
    void success();
    void pending();
protected slots:
    void requestSuccess(QNetworkReply &reply) override;
private:
    QString mTaskId;
};
