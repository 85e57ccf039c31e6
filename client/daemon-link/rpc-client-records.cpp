// DrovikRpcClient methods that fill the client-side records.
#include "client/daemon-link/rpc-client.h"

#include <QCoreApplication>

#include "client/daemon-link/channel-hooks.h"
#include "client/daemon-link/rpc-call.h"

namespace rpc = drovik_rpc;

namespace {

// Must equal the constant of the same name in local-repo.cpp, which setSyncInfo compares with.
constexpr int kNoSyncError = 29;

// Multiplies before dividing, in 64 bits, so that the fraction is not lost too early: 3 of 8 gives
// 300 / 8 = 37. A total of 0 gives 0 instead of a division by zero.
int percentage(qint64 done, qint64 total)
{
    return total == 0 ? 0 : static_cast<int>(done * 100 / total);
}

} // namespace

Account DrovikRpcClient::lookupAccount(const QString &repoId)
{
    return channelHooks().accounts->accountThrough(repoId, *this);
}

// On failure the result is -1 and *repos keeps its old content. The sync state is not filled in; a
// caller that needs it runs getRepoSyncTask on each library.
int DrovikRpcClient::getRepoList(QList<LocalRepo> *repos)
{
    const auto reply = call(rpc::get_repo_list, 0, 0);
    reply.warnOnError("failed to get repo list: %s\n");
    if (!reply.ok())
        return -1;
    repos->clear();
    reply.forEachRecord([repos](DrovikRepo *repo) { repos->append(LocalRepo::fromGObject(repo)); });
    for (LocalRepo &repo : *repos)
        repo.account = lookupAccount(repo.id);
    return 0;
}

// A failed call and a library the daemon does not know both give -1 and leave *repo untouched;
// lookupRepo tells the two apart. A failure to get the sync state does not change the result.
int DrovikRpcClient::getRepo(const QString &repoId, LocalRepo *repo)
{
    const auto reply = call(rpc::get_repo, repoId);
    if (!reply.ok() || !reply.value())
        return -1;
    *repo = LocalRepo::fromGObject(reply.value());
    getRepoSyncTask(repo);
    return 0;
}

// Returns 1 for a library that was found, 0 when the daemon answered that there is none, with
// *repo reset, and -1 when the call failed, with *repo untouched.
int DrovikRpcClient::lookupRepo(const QString &repoId, LocalRepo *repo)
{
    const auto reply = call(rpc::get_repo, repoId);
    if (!reply.ok())
        return -1;
    if (!reply.value()) {
        *repo = LocalRepo();
        return 0;
    }
    *repo = LocalRepo::fromGObject(reply.value());
    getRepoSyncTask(repo);
    return 1;
}

// False also covers a failed call, so it does not prove that the library is absent.
bool DrovikRpcClient::hasLocalRepo(const QString &repoId)
{
    LocalRepo scratch;
    return getRepo(repoId, &scratch) >= 0;
}

// Needs id, autoSync and worktreeInvalid already filled in. With an invalid worktree the daemon is
// not asked and the sync fields stay as they are.
void DrovikRpcClient::getRepoSyncTask(LocalRepo *repo)
{
    if (repo->worktreeInvalid) {
        qWarning("get a invalid worktree when getting sync status");
        return;
    }
    const auto reply = call(rpc::get_repo_sync_task, repo->id);
    DrovikSyncTask *task = reply.value();
    if (!reply.ok()) {
        // This word is not in setSyncInfo's table, which is what leads to SYNC_STATE_UNKNOWN, or
        // to SYNC_STATE_DISABLED when auto sync is off.
        repo->setSyncInfo(QStringLiteral("unknown"), kNoSyncError);
        return;
    }
    // The daemon answered but has no sync task for this library, which is shown as waiting and not
    // as a failure.
    if (!task) {
        repo->setSyncInfo(QStringLiteral("waiting for sync"), kNoSyncError);
        return;
    }
    const QString state = QString::fromUtf8(drovik_sync_task_get_state(task));
    repo->setSyncInfo(state, drovik_sync_task_get_error(task));
    // Only "committing", "downloading", "uploading" and "merging" get past this point; the other
    // states have no transfer to ask about.
    if (repo->syncState != LocalRepo::SYNC_STATE_ING)
        return;
    // The result is not needed: without a transfer task the rate, percentage and rtState keep
    // their values.
    findTransferTask(repo->id, &repo->transferRate, &repo->transferPercentage, &repo->rtState);
    // In this phase the file list goes up and not the file contents, so the text and the flag that
    // setSyncInfo set for "uploading" are replaced.
    if (state == QLatin1String("uploading") && repo->rtState == QLatin1String("fs")) {
        repo->syncStateStr = tr("uploading file list");
        repo->hasDataTransfer = false;
    }
}

// The outputs are written only on success. rtState may be null, and it is left alone when the task
// has no such state.
int DrovikRpcClient::findTransferTask(const QString &repoId, int *rate, int *percent,
                                      QString *rtState)
{
    const auto reply = call(rpc::find_transfer_task, repoId);
    DrovikTask *task = reply.value();
    if (!reply.ok() || !task)
        return -1;
    *rate = drovik_task_get_rate(task);
    *percent = percentage(drovik_task_get_block_done(task), drovik_task_get_block_total(task));
    const char *state = drovik_task_get_rt_state(task);
    if (rtState && state)
        *rtState = QString::fromUtf8(state);
    return 0;
}

// Appends to *tasks without clearing it, unlike getRepoList.
int DrovikRpcClient::getCloneTasks(QList<CloneTask> *tasks)
{
    const auto reply = call(rpc::get_clone_tasks);
    if (!reply.ok())
        return -1;
    reply.forEachRecord([this, tasks](DrovikCloneTask *object) {
        CloneTask task = CloneTask::fromGObject(object);
        // The transfer figures are fetched before translateStateInfo runs, so that they are
        // already in the task by then.
        if (task.state == QLatin1String("fetch"))
            findCloneTransferTask(&task);
        task.translateStateInfo();
        tasks->append(task);
    });
    return 0;
}

// Makes the same call as getCloneTasks but counts the records without converting them or asking
// for transfers.
int DrovikRpcClient::getCloneTasksCount(int *count)
{
    const auto reply = call(rpc::get_clone_tasks);
    if (!reply.ok())
        return -1;
    *count = reply.count();
    return 0;
}

// Which counters are filled depends on the phase: blocks for "data", file system objects for "fs",
// none for other phases. If the call fails or finds no transfer, the task stays unchanged.
void DrovikRpcClient::findCloneTransferTask(CloneTask *task)
{
    const auto reply = call(rpc::find_transfer_task, task->repoId);
    DrovikTask *transfer = reply.value();
    if (!reply.ok() || !transfer || task->state != QLatin1String("fetch"))
        return;
    task->rtState = QString::fromUtf8(drovik_task_get_rt_state(transfer));
    if (task->rtState == QLatin1String("data")) {
        task->blockDone = drovik_task_get_block_done(transfer);
        task->blockTotal = drovik_task_get_block_total(transfer);
    } else if (task->rtState == QLatin1String("fs")) {
        task->fsObjectsDone = drovik_task_get_fs_objects_done(transfer);
        task->fsObjectsTotal = drovik_task_get_fs_objects_total(transfer);
    }
}

// The outputs are written only when the daemon returned a record; on -1 they keep the caller's
// values.
int DrovikRpcClient::generateMagicAndRandomKey(int encVersion, const QString &repoId,
                                               const QString &password, const QString &pwdHashAlgo,
                                               const QString &pwdHashParams, QString *magic,
                                               QString *pwdHash, QString *randomKey, QString *salt)
{
    const auto reply = call(rpc::generate_magic_and_random_key, encVersion, repoId, password,
                            pwdHashAlgo, pwdHashParams);
    DrovikEncryptionInfo *info = reply.value();
    if (!reply.ok() || !info) {
        // Without a connection no call was made, and the failure is returned without a warning.
        if (reply.called())
            qWarning("failed to generate magic and random_key : %s\n",
                     reply.error() ? reply.error()->message : "no reply");
        return -1;
    }
    *magic = QString::fromUtf8(drovik_encryption_info_get_magic(info));
    *pwdHash = QString::fromUtf8(drovik_encryption_info_get_pwd_hash(info));
    *randomKey = QString::fromUtf8(drovik_encryption_info_get_random_key(info));
    // For other versions *salt is not touched, so the caller sees whatever it held before.
    if (encVersion == 3 || encVersion == 4)
        *salt = QString::fromUtf8(drovik_encryption_info_get_salt(info));
    return 0;
}

// Adds to *errors without clearing it. The temporary reply lives until the whole statement ends,
// so the records stay valid while they are converted.
bool DrovikRpcClient::getFileSyncErrors(QList<SyncError> *errors, int offset, int limit)
{
    // A failed call adds nothing and is no failure for the list.
    call(rpc::get_file_sync_errors, offset, limit).forEachRecord([errors](DrovikFileSyncError *e) {
        errors->append(SyncError::fromGObject(e));
    });
    return true;
}
