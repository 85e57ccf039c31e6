#include "daemon/session-managers.h"

#include "daemon/event-mgr.h"
#include "daemon/job-mgr.h"
#include "daemon/mq-mgr.h"

#include "common/store/block-mgr.h"
#include "common/store/branch.h"
#include "common/store/cdc.h"
#include "common/store/commit-mgr.h"
#include "common/store/fs-mgr.h"
#include "daemon/http-tx-mgr.h"
#include "daemon/notif-mgr.h"

namespace {

void start_or_die(int ret, const char *failure)
{
    if (ret < 0)
        g_error("%s", failure);
}

int create_store_managers(DrovikSession *s)
{
    // The fs manager indexes into the block manager, so blocks come first.
    s->block_mgr = drov_block_manager_new(s->drov_dir, s->tmp_file_dir);
    if (!s->block_mgr)
        return -1;
    s->fs_mgr = drov_fs_manager_new(s->drov_dir, s->block_mgr);
    s->commit_mgr = drov_commit_manager_new(s->drov_dir);
    if (!s->fs_mgr || !s->commit_mgr)
        return -1;
    return 0;
}

int create_branch_manager(DrovikSession *s)
{
    s->branch_mgr = drov_branch_manager_new(s->drov_dir);
    return s->branch_mgr ? 0 : -1;
}

}  // namespace

void drovik_managers_global_init(void)
{
    cdc_init();
}

int drovik_session_create_managers(DrovikSession *s)
{
    if (create_store_managers(s) < 0)
        return -1;
    // Plug points, in this order: repository manager (repo.db).
    if (create_branch_manager(s) < 0)
        return -1;
    // Plug points, in this order: clone manager, sync manager, worktree
    // monitor.
    s->http_tx_mgr = http_tx_manager_new(s);
    // Plug point: file-lock cache.
    s->job_mgr = drov_job_manager_new(s, DROVIK_JOB_THREADS);
    s->ev_mgr = drov_event_manager_new(s);
    s->mq_mgr = drovik_mq_manager_new();
    s->notif_mgr = notif_manager_new(s);  // may be NULL, like the job manager
    return s->ev_mgr && s->mq_mgr ? 0 : -1;
}

void drovik_session_init_managers(DrovikSession *s)
{
    drov_commit_manager_init(s->commit_mgr);
    drov_fs_manager_init(s->fs_mgr);
    s->fs_mgr->block_size = s->block_size;
    s->fs_mgr->disable_block_hash = s->disable_block_hash;
    drov_branch_manager_init(s->branch_mgr);
    // Plug points, in this order: file-lock cache, repository manager, clone
    // manager, sync manager.
}

void drovik_session_start_managers(DrovikSession *s)
{
    start_or_die(drov_event_manager_start(s->ev_mgr), "Failed to start event manager.\n");
    start_or_die(http_tx_manager_start(s->http_tx_mgr),
                 "Failed to start http transfer manager.\n");
    // Plug points, in this order, each fatal on failure: sync manager,
    // worktree monitor, repository manager, clone manager, file-lock cache.
}

void drovik_session_tidy_stores(DrovikSession *s)
{
    // Which stores are orphans is known only to the repository and clone
    // managers; until they are plugged in every store is kept, since moving
    // a live library's objects away would lose data.
    (void)s;
}

void drovik_session_stop_managers(DrovikSession *s)
{
    // Plug point: managers with running work (sync, the worktree monitor)
    // stop it here, before they are freed.
    notif_manager_free(s->notif_mgr);
    s->notif_mgr = NULL;
    if (s->http_tx_mgr)
        http_tx_manager_stop(s->http_tx_mgr);
}

void drovik_session_free_managers(DrovikSession *s)
{
    drov_job_manager_free(s->job_mgr);
    http_tx_manager_free(s->http_tx_mgr);
    s->http_tx_mgr = NULL;
    drov_event_manager_free(s->ev_mgr);
    drovik_mq_manager_free(s->mq_mgr);
    drov_branch_manager_free(s->branch_mgr);  // closes branch.db
    drov_commit_manager_free(s->commit_mgr);
    drov_fs_manager_free(s->fs_mgr);
    drov_block_manager_free(s->block_mgr);
    s->job_mgr = NULL;
    s->ev_mgr = NULL;
    s->mq_mgr = NULL;
    s->branch_mgr = NULL;
    s->commit_mgr = NULL;
    s->fs_mgr = NULL;
    s->block_mgr = NULL;
}
