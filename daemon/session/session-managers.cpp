/*
 * Takes the session's managers through their phases, creation, initialisation, start, stop and
 * release, and moves aside stores whose library is gone. The phases share the manager pointers in
 * the session, so they must run in that order. Tidying runs between initialisation and start,
 * because it asks the repo manager which libraries exist. The stop phase records in
 * workers_outlived_stop whether threads are still running, and the release phase then keeps the
 * managers for them.
 */
#include "session-managers.h"

#include <errno.h>

#include "common/db/db.h"
#include "common/store/block-mgr.h"
#include "common/store/branch.h"
#include "common/store/cdc.h"
#include "common/store/commit-mgr.h"
#include "common/store/fs-mgr.h"
#include "common/utils/dir-walk.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "common/worktree/wt-monitor.h"
#include "event-mgr.h"
#include "http-tx-mgr.h"
#include "job-mgr.h"
#include "mq-mgr.h"
#include "notif-mgr.h"
#include "repo-mgr.h"
#include "repo-notif-link.h"
#include "repo-threads.h"
#include "repo-tx-link.h"
#include "clone-mgr.h"
#include "filelock-mgr.h"
#include "sync-links.h"
#include "sync-mgr.h"

namespace {

// g_error logs and then aborts the process, so no manager is started after one that failed.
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

// Folders of one store type: a library's store stays while repo.db has a
// row for it or clone.db a clone task; any other moves to the deleted
// store. Nothing moves when either database cannot be read.
struct TidyWalk {
    DrovikSession *s;
    const char *type;
    // NULL when there is no clone.db. drovik_session_tidy_stores owns it and uses it for the walks
    // of all store types.
    sqlite3 *clone_db;
    gboolean failed;
};

// 1 a row, 0 none, -1 the query failed.
int query_has_row(sqlite3 *db, const char *sql, const char *value)
{
    sqlite3_stmt *stmt = sqlite_query_bind(db, sql, {value});
    if (!stmt)
        return -1;
    // Only SQLITE_DONE counts as "no row". A busy or damaged database gives -1, since reading it
    // as 0 would let a store be moved that is still needed.
    int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
}

// 1 a clone task, 0 none, -1 unknown.
int clone_task_exists(sqlite3 *db, const char *repo_id)
{
    // No handle means that there is no clone.db, hence no tasks: when opening fails,
    // drovik_session_tidy_stores returns before any walk.
    if (!db)
        return 0;
    // The table is looked up first because a query on a missing table fails and would read as
    // unknown. A database without the table has no tasks, so 0 is passed on, and -1 stays -1.
    int has_table = query_has_row(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?",
                                  "CloneTasks");
    if (has_table <= 0)
        return has_table;
    return query_has_row(db, "SELECT 1 FROM CloneTasks WHERE repo_id=?", repo_id);
}

int tidy_store(const char *, const char *name, void *data, gboolean *stop)
{
    TidyWalk *w = (TidyWalk *)data;
    if (!is_uuid_valid(name))
        return 0;  // not a library's store
    // Either answer keeps the store; the second covers a library that has a row although the
    // manager returned no object for it.
    DrovRepo *repo = drov_repo_manager_get_repo(w->s->repo_mgr, name);
    if (repo || drov_repo_manager_repo_row_exists(w->s->repo_mgr, name))
        return 0;
    int cloning = clone_task_exists(w->clone_db, name);
    // Unknown must not count as "not cloning", or the store of an unfinished clone could be moved.
    // stop ends this walk, and failed tells the caller to leave the remaining types alone; the
    // return value stays 0 because the caller reports a negative one as a directory that did not
    // open.
    if (cloning < 0) {
        w->failed = *stop = TRUE;
        return 0;
    }
    if (cloning)
        return 0;
    g_message("Moving %s for deleted repo %s.\n", w->type, name);
    drov_repo_manager_move_repo_store(w->s->repo_mgr, w->type, name);
    return 0;
}

sqlite3 *open_clone_db(DrovikSession *s, gboolean *failed)
{
    g_autofree char *path = g_build_filename(s->drov_dir, "clone.db", NULL);
    *failed = FALSE;
    // A missing file is a normal state, NULL with *failed FALSE, and differs from a file that
    // exists but cannot be opened, which sets *failed.
    if (!drov_file_test(path, G_FILE_TEST_EXISTS))
        return NULL;
    sqlite3 *db = NULL;
    // Read-only, so that the look-up neither creates nor changes the database.
    if (sqlite_open_db_with_flags(path, SQLITE_OPEN_READONLY, &db) < 0)
        *failed = TRUE;
    return db;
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

// On -1 the managers made so far stay in the session; drovik_session_new then drops it, and the
// finalizer frees them.
int drovik_session_create_managers(DrovikSession *s)
{
    if (create_store_managers(s) < 0)
        return -1;
    s->repo_mgr = drov_repo_manager_new(s);
    if (create_branch_manager(s) < 0)
        return -1;
    s->clone_mgr = drov_clone_manager_new(s);
    s->sync_mgr = drov_sync_manager_new(s);
    if (!s->clone_mgr)
        return -1;
    s->wt_monitor = drov_wt_monitor_new(s);
    if (!s->wt_monitor)
        return -1;
    s->http_tx_mgr = http_tx_manager_new(s);
    repo_link_transfers(s);
    s->filelock_mgr = drov_filelock_manager_new(s);
    s->job_mgr = drov_job_manager_new(s, DROVIK_JOB_THREADS);
    s->ev_mgr = drov_event_manager_new(s);
    s->mq_mgr = drovik_mq_manager_new();
    s->notif_mgr = notif_manager_new(s);  // may be NULL, like the job manager
    repo_link_notifications(s);
    sync_engine_link(s);
    // Of the managers made after the worktree monitor, only these two decide the result. A missing
    // job manager shows later, when drovik_session_start returns -1.
    return s->ev_mgr && s->mq_mgr ? 0 : -1;
}

int drovik_session_init_managers(DrovikSession *s)
{
    drov_commit_manager_init(s->commit_mgr);
    drov_fs_manager_init(s->fs_mgr);
    // Copied by value, so the session's settings must be final by now: a later change to these
    // session fields does not reach the fs manager.
    s->fs_mgr->block_size = s->block_size;
    s->fs_mgr->disable_block_hash = s->disable_block_hash;
    drov_branch_manager_init(s->branch_mgr);
    if (drov_filelock_manager_init(s->filelock_mgr) < 0)
        g_warning("Failed to open filelocks.db.\n");
    // The daemon cannot keep its libraries without repo.db.
    int ret = drov_repo_manager_init(s->repo_mgr);
    // clone.db is prepared only when repo.db opened, and its failure is not passed on: ret holds
    // the repo manager's result alone.
    if (ret == 0 && drov_clone_manager_init(s->clone_mgr) < 0)
        g_warning("Failed to prepare clone.db.\n");
    drov_sync_manager_init(s->sync_mgr);
    return ret;
}

// Called from start_job_done, which marks the session as started only after this returns.
void drovik_session_start_managers(DrovikSession *s)
{
    start_or_die(drov_event_manager_start(s->ev_mgr), "Failed to start event manager.\n");
    start_or_die(http_tx_manager_start(s->http_tx_mgr),
                 "Failed to start http transfer manager.\n");
    start_or_die(drov_sync_manager_start(s->sync_mgr), "Failed to start sync manager.\n");
    start_or_die(drov_wt_monitor_start(s->wt_monitor), "Failed to start worktree monitor.\n");
    start_or_die(drov_repo_manager_start(s->repo_mgr), "Failed to start repo manager.\n");
    start_or_die(drov_clone_manager_start(s->clone_mgr), "Failed to start clone manager.\n");
    start_or_die(drov_filelock_manager_start(s->filelock_mgr),
                 "Failed to start file lock manager.\n");
}

void drovik_session_tidy_stores(DrovikSession *s)
{
    gboolean failed = FALSE;
    sqlite3 *clone_db = open_clone_db(s, &failed);
    if (failed) {
        g_warning("Failed to open clone.db, keeping every store.\n");
        return;
    }
    // create_dirs makes the same three names under the deleted store.
    for (const char *type : {"commits", "fs", "blocks"}) {
        g_autofree char *dir = g_build_filename(s->drov_dir, "storage", type, NULL);
        TidyWalk w = {s, type, clone_db, FALSE};
        if (drov_traverse_directory(dir, tidy_store, &w) < 0)
            g_warning("Failed to open store dir %s: %s.\n", dir, g_strerror(errno));
        // A directory that cannot be opened costs only its own type. An unreadable clone.db ends
        // the loop, since the other types would ask it the same question; stores already moved
        // stay moved.
        if (w.failed) {
            g_warning("Failed to read clone tasks, keeping the other stores.\n");
            break;
        }
    }
    if (clone_db)
        sqlite3_close(clone_db);
}

void drovik_session_stop_managers(DrovikSession *s)
{
    // Plug point: managers with running work (sync) stop it here, before
    // they are freed.
    notif_manager_free(s->notif_mgr);
    s->notif_mgr = NULL;
    if (s->sync_mgr)
        drov_sync_manager_stop(s->sync_mgr);
    // A failed stop is recorded rather than returned: the flag keeps the managers alive in
    // drovik_session_free_managers and config.db open in drovik_session_close.
    if (s->http_tx_mgr && http_tx_manager_stop(s->http_tx_mgr) < 0)
        s->workers_outlived_stop = TRUE;
    // After the transfers, which end through their own cancellation: a
    // commit stops at its next file, its library left as it was.
    if (drov_job_manager_stop(s->job_mgr, DROVIK_JOB_STOP_WAIT_MS) < 0)
        s->workers_outlived_stop = TRUE;
    if (s->repo_mgr)
        repo_threads_stop(s->repo_mgr);
    // A commit still running reads its library's queued events.
    if (s->workers_outlived_stop)
        return;
    // Freed only when no worker is left to read its events. The NULL keeps
    // drovik_session_free_managers from freeing it a second time.
    drov_wt_monitor_free(s->wt_monitor);
    s->wt_monitor = NULL;
}

void drovik_session_free_managers(DrovikSession *s)
{
    // A job still running reaches every manager; they stay for the few
    // moments until the process ends.
    if (s->workers_outlived_stop) {
        g_warning("Managers are kept: jobs still use them.\n");
        return;
    }
    // The job manager goes first because its jobs can reach the others; the block manager goes
    // last, after the fs manager that was built on it.
    drov_job_manager_free(s->job_mgr);
    http_tx_manager_free(s->http_tx_mgr);
    s->http_tx_mgr = NULL;
    drov_event_manager_free(s->ev_mgr);
    drovik_mq_manager_free(s->mq_mgr);
    drov_wt_monitor_free(s->wt_monitor);
    drov_clone_manager_free(s->clone_mgr);
    drov_sync_manager_free(s->sync_mgr);
    drov_filelock_manager_free(s->filelock_mgr);
    s->clone_mgr = NULL;
    s->sync_mgr = NULL;
    s->filelock_mgr = NULL;
    drov_repo_manager_free(s->repo_mgr);  // closes repo.db
    drov_branch_manager_free(s->branch_mgr);  // closes branch.db
    drov_commit_manager_free(s->commit_mgr);
    drov_fs_manager_free(s->fs_mgr);
    drov_block_manager_free(s->block_mgr);
    // drovik_session_close and the finalizer both come through here, so each pointer freed above
    // must be NULL for the second pass. The free calls then receive NULL, which a manager added to
    // this list must accept too.
    s->wt_monitor = NULL;
    s->repo_mgr = NULL;
    s->job_mgr = NULL;
    s->ev_mgr = NULL;
    s->mq_mgr = NULL;
    s->branch_mgr = NULL;
    s->commit_mgr = NULL;
    s->fs_mgr = NULL;
    s->block_mgr = NULL;
}
