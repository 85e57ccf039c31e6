// DrovikRpcClient methods that fill the client-side records, and the direct
// clean-up of the daemon's file sync errors.
#include "client/daemon-link/rpc-client.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <sqlite3.h>

#include "client/daemon-link/gobject-props.h"
#include "client/daemon-link/rpc-call.h"
#include "drovrpc/client.h"
#include "lib/repo.h"
#include "lib/rpc-calls.h"
#include "lib/task.h"

namespace {

constexpr int kNoSyncError = 29;

int percentage(qint64 done, qint64 total)
{
    return total == 0 ? 0 : static_cast<int>(done * 100 / total);
}

// The daemon's clone task records (the caller frees the list), or -1.
int fetchCloneTasks(DrovrpcClient *client, GList **list)
{
    GError *error = nullptr;
    *list = drovrpc_client_call__objlist(client, "drovik_get_clone_tasks",
                                         DROVIK_TYPE_CLONE_TASK, &error, 0);
    if (!error)
        return 0;
    g_error_free(error);
    return -1;
}

} // namespace

int DrovikRpcClient::getRepoList(QList<LocalRepo> *repos)
{
    if (!mClient)
        return -1;
    GError *error = nullptr;
    GList *list = drovik_client_get_repo_list(mClient, 0, 0, &error);
    if (error) {
        qWarning("failed to get repo list: %s\n", error->message);
        g_error_free(error);
        return -1;
    }
    repos->clear();
    for (GList *p = list; p; p = p->next)
        repos->append(LocalRepo::fromGObject(G_OBJECT(p->data)));
    freeObjectList(list);
    return 0;
}

int DrovikRpcClient::getRepo(const QString &repoId, LocalRepo *repo)
{
    if (!mClient)
        return -1;
    GError *error = nullptr;
    GObject *object = drovrpc_client_call__object(mClient, "drovik_get_repo", DROVIK_TYPE_REPO,
                                                  &error, 1, "string", Utf8Arg(repoId).get());
    if (error || !object) {
        g_clear_error(&error);
        if (object)
            g_object_unref(object);
        return -1;
    }
    *repo = LocalRepo::fromGObject(object);
    g_object_unref(object);
    getRepoSyncTask(repo);
    return 0;
}

bool DrovikRpcClient::hasLocalRepo(const QString &repoId)
{
    LocalRepo scratch;
    return getRepo(repoId, &scratch) >= 0;
}

void DrovikRpcClient::getRepoSyncTask(LocalRepo *repo)
{
    if (repo->worktreeInvalid) {
        qWarning("get a invalid worktree when getting sync status");
        return;
    }
    if (!mClient) {
        repo->setSyncInfo(QStringLiteral("unknown"), kNoSyncError);
        return;
    }
    GError *error = nullptr;
    GObject *task = drovrpc_client_call__object(mClient, "drovik_get_repo_sync_task",
                                                DROVIK_TYPE_SYNC_TASK, &error, 1, "string",
                                                Utf8Arg(repo->id).get());
    if (error) {
        g_error_free(error);
        repo->setSyncInfo(QStringLiteral("unknown"), kNoSyncError);
        return;
    }
    if (!task) {
        repo->setSyncInfo(QStringLiteral("waiting for sync"), kNoSyncError);
        return;
    }
    const QString state = propString(task, "state");
    repo->setSyncInfo(state, propInt(task, "error"));
    g_object_unref(task);
    if (repo->syncState != LocalRepo::SYNC_STATE_ING)
        return;
    findTransferTask(repo->id, &repo->transferRate, &repo->transferPercentage, &repo->rtState);
    if (state == QLatin1String("uploading") && repo->rtState == QLatin1String("fs")) {
        repo->syncStateStr = tr("uploading file list");
        repo->hasDataTransfer = false;
    }
}

int DrovikRpcClient::findTransferTask(const QString &repoId, int *rate, int *percent,
                                      QString *rtState)
{
    if (!mClient)
        return -1;
    GError *error = nullptr;
    GObject *task = drovrpc_client_call__object(mClient, "drovik_find_transfer_task",
                                                DROVIK_TYPE_TASK, &error, 1, "string",
                                                Utf8Arg(repoId).get());
    if (error || !task) {
        g_clear_error(&error);
        return -1;
    }
    *rate = propInt(task, "rate");
    *percent = percentage(propInt64(task, "block_done"), propInt64(task, "block_total"));
    const QString state = propString(task, "rt_state");
    if (rtState && !state.isNull())
        *rtState = state;
    g_object_unref(task);
    return 0;
}

int DrovikRpcClient::getCloneTasks(QList<CloneTask> *tasks)
{
    if (!mClient)
        return -1;
    GList *list = nullptr;
    if (fetchCloneTasks(mClient, &list) < 0)
        return -1;
    for (GList *p = list; p; p = p->next) {
        CloneTask task = CloneTask::fromGObject(G_OBJECT(p->data));
        if (task.state == QLatin1String("fetch"))
            findCloneTransferTask(&task);
        task.translateStateInfo();
        tasks->append(task);
    }
    freeObjectList(list);
    return 0;
}

int DrovikRpcClient::getCloneTasksCount(int *count)
{
    if (!mClient)
        return -1;
    GList *list = nullptr;
    if (fetchCloneTasks(mClient, &list) < 0)
        return -1;
    *count = static_cast<int>(g_list_length(list));
    freeObjectList(list);
    return 0;
}

void DrovikRpcClient::findCloneTransferTask(CloneTask *task)
{
    if (!mClient)
        return;
    GError *error = nullptr;
    GObject *transfer = drovrpc_client_call__object(mClient, "drovik_find_transfer_task",
                                                    DROVIK_TYPE_TASK, &error, 1, "string",
                                                    Utf8Arg(task->repoId).get());
    if (error || !transfer) {
        g_clear_error(&error);
        return;
    }
    if (task->state == QLatin1String("fetch")) {
        task->rtState = propString(transfer, "rt_state");
        if (task->rtState == QLatin1String("data")) {
            task->blockDone = propInt64(transfer, "block_done");
            task->blockTotal = propInt64(transfer, "block_total");
        } else if (task->rtState == QLatin1String("fs")) {
            task->fsObjectsDone = propInt(transfer, "fs_objects_done");
            task->fsObjectsTotal = propInt(transfer, "fs_objects_total");
        }
    }
    g_object_unref(transfer);
}

int DrovikRpcClient::generateMagicAndRandomKey(int encVersion, const QString &repoId,
                                               const QString &password, const QString &pwdHashAlgo,
                                               const QString &pwdHashParams, QString *magic,
                                               QString *pwdHash, QString *randomKey, QString *salt)
{
    if (!mClient)
        return -1;
    GError *error = nullptr;
    GObject *info = drovrpc_client_call__object(
        mClient, "drovik_generate_magic_and_random_key", DROVIK_TYPE_ENCRYPTION_INFO, &error, 5,
        "int", encVersion, "string", Utf8Arg(repoId).get(), "string", Utf8Arg(password).get(),
        "string", Utf8Arg(pwdHashAlgo).get(), "string", Utf8Arg(pwdHashParams).get());
    if (error || !info) {
        qWarning("failed to generate magic and random_key : %s\n",
                 error ? error->message : "no reply");
        g_clear_error(&error);
        return -1;
    }
    *magic = propString(info, "magic");
    *pwdHash = propString(info, "pwd_hash");
    *randomKey = propString(info, "random_key");
    if (encVersion == 3 || encVersion == 4)
        *salt = propString(info, "salt");
    g_object_unref(info);
    return 0;
}

bool DrovikRpcClient::getFileSyncErrors(QList<SyncError> *errors, int offset, int limit)
{
    if (!mClient)
        return true;
    GError *error = nullptr;
    GList *list = drovrpc_client_call__objlist(mClient, "drovik_get_file_sync_errors",
                                               DROVIK_TYPE_FILE_SYNC_ERROR, &error, 2, "int",
                                               offset, "int", limit);
    g_clear_error(&error);
    for (GList *p = list; p; p = p->next)
        errors->append(SyncError::fromGObject(G_OBJECT(p->data)));
    freeObjectList(list);
    return true;
}

namespace {

// One attempt; the daemon may hold the database, so a busy one is retried.
bool deleteSyncErrors(const QString &dbPath, const QString &repoId, int errorId, int attempt)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const char *sql = errorId < 0 ? "DELETE FROM FileSyncError WHERE repo_id=?1"
                                  : "DELETE FROM FileSyncError WHERE repo_id=?1 AND err_id=?2";
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray id = repoId.toUtf8();
        if (repoId.isNull())
            sqlite3_bind_null(stmt, 1);
        else
            sqlite3_bind_text(stmt, 1, id.constData(), id.size(), SQLITE_TRANSIENT);
        if (errorId >= 0)
            sqlite3_bind_int(stmt, 2, errorId);
        rc = sqlite3_step(stmt);
    }
    sqlite3_finalize(stmt);
    const bool ok = rc == SQLITE_DONE;
    if (!ok && sqlite3_errmsg(db))
        qWarning("Failed to clear FileSyncError for repo %s (attempt %d): %s",
                 qUtf8Printable(repoId), attempt, sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

} // namespace

void DrovikRpcClient::clearFileSyncErrors(const QString &dataDir, const QString &repoId, int errorId)
{
    const QString dbPath = QDir(dataDir).filePath(QStringLiteral("repo.db"));
    for (int attempt = 1; attempt <= 3; attempt++) {
        if (deleteSyncErrors(dbPath, repoId, errorId, attempt))
            return;
        QThread::msleep(100);
    }
    qWarning("Failed to clear FileSyncError for repo %s after retries", qUtf8Printable(repoId));
}
