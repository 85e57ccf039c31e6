#include "repo-download.h"

#include <initializer_list>

#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "http-download.h"
#include "http-tx-mgr.h"
#include "repo-checkout.h"
#include "session.h"
#include "sync-error.h"

namespace {

struct DownloadStep {
    DrovRepoManager *mgr;
    HttpTxTask *task;
    gboolean head_recorded;
};

gboolean step_canceled(void *owner)
{
    return http_tx_task_is_canceled(((DownloadStep *)owner)->task);
}

void step_set_error(void *owner, int error)
{
    http_tx_task_set_error_if_none(((DownloadStep *)owner)->task, error);
}

// A resumed download that is not a clone trusts the objects it finds: the
// checkout is recorded as under way ("download-head") only once they are
// durable.
int step_wait_objects(void *owner)
{
    auto *st = (DownloadStep *)owner;
    int joined = http_download_join_objects(st->task);
    if (joined < 0)
        return joined;
    if (!st->head_recorded)
        drov_repo_manager_store_repo_property(st->mgr, st->task->repo_id, "download-head",
                                              st->task->head);
    st->head_recorded = TRUE;
    return 0;
}

int step_wait_object(void *owner, const char *id, DrovFsParsed *got)
{
    return http_download_wait_object(((DownloadStep *)owner)->task, id, got);
}

int run_checkout(DownloadStep *st)
{
    HttpTxTask *t = st->task;
    RepoCheckoutTask task;
    repo_checkout_task_init(&task);
    g_strlcpy(task.repo_id, t->repo_id, sizeof(task.repo_id));
    task.repo_version = t->repo_version;
    task.repo_name = t->repo_name;
    task.host = t->host;
    task.token = t->token;
    task.email = t->email;
    task.username = t->username;
    task.use_fileserver_port = t->use_fileserver_port;
    task.is_clone = t->is_clone;
    task.worktree = t->worktree;
    task.passwd = t->passwd;
    task.owner = st;
    task.is_canceled = step_canceled;
    task.set_error = step_set_error;
    task.wait_objects = step_wait_objects;
    task.wait_object = step_wait_object;
    task.abort_workers = &t->abort_workers;
    task.bytes_total = &t->download_bytes_total;
    task.bytes_done = &t->download_bytes_done;
    task.tx_bytes = &t->tx_bytes;
    return drov_repo_fetch_and_checkout(st->mgr, &task, t->head);
}

// Moves a synced library's master and head branches to the commit and
// takes the commit's library name.
int update_synced_repo(DrovRepoManager *mgr, HttpTxTask *task, DrovCommit *commit)
{
    DrovBranchManager *branches = mgr->session->branch_mgr;
    DrovRepo *repo = drov_repo_manager_get_repo(mgr, task->repo_id);
    if (!repo)
        return -1;
    DrovBranch *master = drov_branch_manager_get_branch(branches, task->repo_id, "master");
    if (!master) {
        g_warning("Branch master not found for repo %.8s.\n", task->repo_id);
        return -1;
    }
    drov_branch_set_commit(master, task->head);
    int ret = drov_branch_manager_update_branch(branches, master);
    drov_branch_unref(master);
    if (ret < 0 || !repo->head)
        return -1;
    drov_branch_set_commit(repo->head, commit->commit_id);
    if (drov_branch_manager_update_branch(branches, repo->head) < 0)
        return -1;
    drov_repo_set_name(repo, commit->repo_name);
    return 0;
}

// Adds the library a clone made from the commit, with its branches, unless
// it exists.
void add_cloned_repo(DrovRepoManager *mgr, HttpTxTask *task, DrovCommit *commit)
{
    if (drov_repo_manager_repo_exists(mgr, commit->repo_id))
        return;
    g_autofree char *prop = drov_repo_manager_get_repo_property(mgr, task->repo_id,
                                                                "empty-enc-key");
    DrovRepo *repo = drov_repo_new(commit->repo_id, NULL, NULL);
    repo->manager = mgr;
    drov_repo_from_commit(repo, commit);
    repo->empty_enc_key = g_strcmp0(prop, "true") == 0;
    if (drov_repo_manager_add_repo(mgr, repo) < 0) {
        drov_repo_free(repo);
        http_tx_task_set_error(task, SYNC_ERR_OUT_OF_MEMORY);
        return;
    }
    int ret = 0;
    for (const char *name : {"local", "master"}) {
        DrovBranch *b = drov_branch_new(name, task->repo_id, task->head);
        ret = ret < 0 ? ret : drov_branch_manager_add_branch(mgr->session->branch_mgr, b);
        drov_branch_unref(b);
    }
    if (ret < 0)
        http_tx_task_set_error(task, SYNC_ERR_LOCAL_DATA_CORRUPT);
}

void record_head(DrovRepoManager *mgr, HttpTxTask *task)
{
    DrovCommit *commit = drov_commit_manager_get_commit(mgr->session->commit_mgr, task->repo_id,
                                                        task->repo_version, task->head);
    if (!commit) {
        g_warning("Failed to get commit %s:%s.\n", task->repo_id, task->head);
        http_tx_task_set_error(task, SYNC_ERR_LOCAL_DATA_CORRUPT);
        return;
    }
    if (task->is_clone)
        add_cloned_repo(mgr, task, commit);
    else if (update_synced_repo(mgr, task, commit) < 0)
        http_tx_task_set_error(task, SYNC_ERR_LOCAL_DATA_CORRUPT);
    drov_commit_unref(commit);
}

// The sync error of a checkout that did not end done (none for a
// cancel); *closer_first: an error set before it (a failed block's, a
// refused tree's) is closer to the cause and stays.
int result_error(int result, gboolean *closer_first)
{
    *closer_first = result == REPO_CHECKOUT_TRANSFER_FAILED || result == REPO_CHECKOUT_REFUSED;
    switch (result) {
    case REPO_CHECKOUT_FAILED:
    case REPO_CHECKOUT_WRITE_FAILED: return SYNC_ERR_LOCAL_WRITE_FAILED;
    case REPO_CHECKOUT_TRANSFER_FAILED: return SYNC_ERR_NETWORK;
    case REPO_CHECKOUT_FILES_LOCKED: return SYNC_ERR_FILE_IN_USE;
    case REPO_CHECKOUT_PLACE_GONE: return SYNC_ERR_CHECKOUT_FAILED;
    case REPO_CHECKOUT_REFUSED: return SYNC_ERR_SERVER;
    default: return SYNC_ERR_NONE;  // done, canceled
    }
}

void finish(DownloadStep *st, int result)
{
    HttpTxTask *task = st->task;
    // However the checkout ended, the flush is joined first; a failed one
    // fails the download, and nothing is recorded. Objects that never came
    // (a checkout beside their arrival) ended it with the fetch's error,
    // or canceled, or stopped for the checkout's failure, whose error it is
    // then.
    int joined = step_wait_objects(st);
    gboolean closer_first = FALSE;
    int error = result_error(result, &closer_first);
    if (joined < 0) {
        if (joined != HTTP_OBJECTS_NOT_STORED)
            http_tx_task_set_error(task, SYNC_ERR_LOCAL_WRITE_FAILED);
        else if (!http_tx_task_is_canceled(task) && error != SYNC_ERR_NONE)
            http_tx_task_set_error_if_none(task, error);
        return;
    }
    if (result == REPO_CHECKOUT_DONE)
        record_head(st->mgr, task);
    else if (error != SYNC_ERR_NONE && closer_first)
        http_tx_task_set_error_if_none(task, error);
    else if (error != SYNC_ERR_NONE)
        http_tx_task_set_error(task, error);
}

}  // namespace

void repo_download_checkout(HttpTxTask *task, void *repo_mgr)
{
    DownloadStep st = {(DrovRepoManager *)repo_mgr, task, FALSE};
    finish(&st, run_checkout(&st));
}

void repo_download_finish(DrovRepoManager *mgr, HttpTxTask *task, int result)
{
    DownloadStep st = {mgr, task, FALSE};
    finish(&st, result);
}
