// Sync runs: the task with its states, the steps a run takes (commit, head
// check, download, upload) and the handlers of finished transfers.
#include "sync-mgr.h"
#include "common/utils/file-access.h"
#include "repo-index-failures.h"

#include <jansson.h>
#include <string.h>

#include <string>

#include "common/store/block-mgr.h"
#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "common/store/commit.h"
#include "common/store/fs-mgr.h"
#include "common/utils/ids.h"
#include "common/worktree/diff.h"
#include "common/worktree/wt-monitor.h"
#include "clone-mgr.h"
#include "http-download.h"
#include "http-queries.h"
#include "http-upload.h"
#include "job-mgr.h"
#include "mq-mgr.h"
#include "path-status.h"
#include "repo-checkout-retry.h"
#include "repo-commit.h"
#include "repo-download.h"
#include "repo-locked-files.h"
#include "repo-mgr.h"
#include "repo-rebase.h"
#include "repo-sync-errors.h"
#include "session-config.h"
#include "session.h"
#include "sync-error.h"
#include "sync-mgr-priv.h"
#include "sync-timing.h"
#include "timer.h"

namespace {

// Indexed directly by a SYNC_STATE_* value, so the order must follow that enum; sync_state_to_str
// and the log lines both rely on it.
const char *const kStateNames[SYNC_STATE_NUM] = {
    "synchronized", "committing", "initializing", "downloading", "merging",
    "uploading",    "error",      "canceled",     "cancel pending",
};

// As the "download-head" property this value counts as no download waiting, the same as an empty
// or absent property.
const char *kZeroId = "0000000000000000000000000000000000000000";

DrovRepoManager *repos(DrovSyncManager *mgr)
{
    return mgr->session->repo_mgr;
}

void refresh_worktree(SyncTask *task)
{
    if (task->repo->worktree)
        drov_sync_manager_refresh_path(task->manager, task->repo->worktree);
}

// Errors that set_task_error also counts in perm_error_count. Besides refused permissions, a full
// quota and the file number limit belong here.
gboolean is_perm_error(int error)
{
    switch (error) {
    case SYNC_ERR_FOLDER_PERM_UPDATE_DENIED:
    case SYNC_ERR_FOLDER_NOT_PERMITTED:
    case SYNC_ERR_SERVER_PERMISSION_DENIED:
    case SYNC_ERR_LIBRARY_NOT_WRITABLE:
    case SYNC_ERR_QUOTA_FULL:
    case SYNC_ERR_FILE_NUMBER_LIMIT:
        return TRUE;
    default:
        return FALSE;
    }
}

// The one place where a run's end is counted: clears in_sync and takes the
// task off the running count, once per task; an announcement that came
// meanwhile starts the next run.
void end_task(SyncTask *task)
{
    // A task can be led to an end more than once, for example by a late transition after an error.
    // The flag keeps n_running_tasks from dropping twice, which would let check_due start too many
    // runs.
    if (task->ended)
        return;
    task->ended = TRUE;
    // Cleared before the wake below: the event that the wake posts looks at in_sync, and a library
    // still marked as running would be set aside again instead of visited.
    task->info->in_sync = FALSE;
    if (task->manager->n_running_tasks > 0)
        task->manager->n_running_tasks--;
    sync_mgr_wake_run_ended(task->manager, task->info);
}

void clear_error_counters(SyncInfo *info)
{
    info->error_count = 0;
    info->in_error = FALSE;
    info->perm_error_count = 0;
}

// Makes the library's new task and counts it as running. Call it only when no run of the library
// is under way, as the previous task is freed here whatever its state. The caller must then start
// a step or set an error, since nothing else ends the task and in_sync would stay set.
SyncTask *task_new(DrovSyncManager *mgr, DrovRepo *repo, gboolean forced,
                   gboolean initial_commit)
{
    SyncInfo *info = drov_sync_manager_get_sync_info(mgr, repo->id);
    SyncTask *task = g_new0(SyncTask, 1);
    task->manager = mgr;
    task->info = info;
    task->is_manual_sync = forced;
    task->is_initial_commit = initial_commit;
    task->error = SYNC_ERR_NONE;
    task->repo = repo;
    task->state = SYNC_STATE_SYNCHRONIZED;
    // The check interval is counted from the start of a run, not from its end, so a long run may
    // be due again as soon as it is over.
    repo->last_sync_time = (int)time(NULL);
    mgr->n_running_tasks++;
    // A finished task is kept until the next one replaces it, because head_check_spared and
    // sync_mgr_cancel_task still read its last state. Its retry timer goes first, as the timer's
    // callback holds a pointer to the task.
    if (info->current_task) {
        drov_timer_free(&info->current_task->commit_retry_timer);
        g_free(info->current_task);
    }
    info->current_task = task;
    info->in_sync = TRUE;
    if (repo->server_url) {
        ServerSyncState *st = sync_mgr_server_state(mgr, repo->server_url);
        // A copy taken at the start: a version agreed during the run is used from the next task
        // on. It stays 0 when the library has no server URL or nothing is agreed yet.
        task->protocol_version = st->protocol_version;
    }
    return task;
}

void start_commit_step(SyncTask *task);
void start_head_check(SyncTask *task);
void start_upload(SyncTask *task);
void start_download(SyncTask *task, const char *head);
gboolean head_check_spared(DrovSyncManager *mgr, SyncInfo *info, DrovRepo *repo);

// The newest commit the user would recognise: automatic merges are skipped.
gboolean find_real_commit(DrovCommit *commit, void *data, gboolean *stop)
{
    // Returning TRUE without setting stop moves the walk on to the next commit. A merge that had a
    // conflict is not skipped.
    if (commit->second_parent_id && commit->new_merge && !commit->conflict)
        return TRUE;
    *(DrovCommit **)data = commit;
    // The walk's own reference may end with the walk, so the found commit gets one more, which
    // notify_sync_done drops.
    drov_commit_ref(commit);
    *stop = TRUE;
    return TRUE;
}

// Tells the user interface about a finished sync, with the newest commit that is not an automatic
// merge. The "notify_sync" setting is written as "on" when absent; a value other than "on"
// silences the message.
void notify_sync_done(SyncTask *task)
{
    DrovikSession *s = task->manager->session;
    g_autofree char *notify = drovik_session_config_get_string(s, "notify_sync");
    if (!notify)
        drovik_session_config_set_string(s, "notify_sync", "on");
    else if (strcmp(notify, "on") != 0)
        return;
    DrovRepo *repo = task->repo;
    if (!repo->head)
        return;
    DrovCommit *commit = NULL;
    if (!drov_commit_manager_traverse_commit_tree_truncated(
            s->commit_mgr, repo->id, repo->version, repo->head->commit_id, find_real_commit,
            &commit, TRUE)) {
        // Not a reason to return: the walk may have found its commit before failing, so the test
        // below decides.
        g_warning("Failed to traverse commit tree of %.8s.\n", repo->id);
    }
    if (!commit)
        return;
    // Five fields separated by tabs: library name, library id, commit id, parent id (empty for a
    // first commit) and description. The description comes last.
    g_autofree char *content =
        g_strdup_printf("%s\t%s\t%s\t%s\t%s", repo->name, repo->id, commit->commit_id,
                        commit->parent_id ? commit->parent_id : "", commit->description);
    SyncInfo *info = task->info;
    // An upload made in several parts passes here once per part; parts before the last get their
    // own message type, so "sync.done" is kept for the whole.
    const char *type = info->multipart_upload && !info->multipart_last_part
                           ? "sync.multipart_upload"
                           : "sync.done";
    drovik_mq_manager_push(s->mq_mgr, type, content);
    drov_commit_unref(commit);
}

}  // namespace

// Gives a static string that the caller must not free, or NULL with a warning for a number outside
// the table.
const char *sync_state_to_str(int state)
{
    if (state < 0 || state >= SYNC_STATE_NUM) {
        g_warning("illegal sync state: %d\n", state);
        return NULL;
    }
    return kStateNames[state];
}

// Moves a task to a new state and does what goes with it: the notification, the next part of a
// multipart upload, the end of the run and the reset of the error counters. Asking for
// SYNCHRONIZED is a request, not a certainty: with parts left the task goes on to another commit,
// and with files waiting it ends in an error. Errors go through set_task_error instead.
void transition_sync_state(SyncTask *task, int new_state)
{
    g_return_if_fail(new_state >= 0 && new_state < SYNC_STATE_NUM);
    if (task->state == new_state)
        return;
    SyncInfo *info = task->info;
    DrovRepo *repo = task->repo;
    // Decided while task->state is still the old state. Something was transferred if the task
    // comes from a download, or from the head check that follows an upload; a plain head check
    // with no news stays silent.
    if (new_state == SYNC_STATE_SYNCHRONIZED &&
        (task->state == SYNC_STATE_DOWNLOADING ||
         (task->state == SYNC_STATE_INITIALIZING && task->uploaded)))
        notify_sync_done(task);
    // One part is uploaded and more remain, so the same task commits the next part. It is not
    // ended and in_sync stays set, which keeps the loop from starting a second run in between.
    if (new_state == SYNC_STATE_SYNCHRONIZED && info->multipart_upload &&
        !info->multipart_last_part) {
        start_commit_step(task);
        return;
    }
    // A file waits for a scan to index it: the library is not synchronized.
    if (new_state == SYNC_STATE_SYNCHRONIZED && g_atomic_int_get(&repo->files_waiting)) {
        set_task_error(task, SYNC_ERR_INDEXING);
        return;
    }
    if (new_state != SYNC_STATE_ERROR && task->error != SYNC_ERR_NONE)
        g_message("Repo '%s' sync is finished but with error: %s\n", repo->name,
                  sync_error_id_to_str(task->error));
    // The steps of a plain head check, SYNCHRONIZED to INITIALIZING and back, are not logged, as
    // they recur with the check interval for idle libraries.
    gboolean quiet = (task->state == SYNC_STATE_SYNCHRONIZED &&
                      new_state == SYNC_STATE_INITIALIZING) ||
                     (task->state == SYNC_STATE_INITIALIZING &&
                      new_state == SYNC_STATE_SYNCHRONIZED);
    if (!quiet)
        g_message("Repo '%s' sync state transition from '%s' to '%s'.\n", repo->name,
                  kStateNames[task->state], kStateNames[new_state]);
    task->state = new_state;
    // Both are ends of a run. A cancel also clears the error counters, so failures are counted in
    // a row only across runs that ended in an error.
    if (new_state == SYNC_STATE_SYNCHRONIZED || new_state == SYNC_STATE_CANCELED) {
        end_task(task);
        if (info->error_count > 0)
            clear_error_counters(info);
        info->refusal_logged = FALSE;
    }
    if (new_state == SYNC_STATE_SYNCHRONIZED) {
        info->multipart_upload = FALSE;
        info->multipart_last_part = FALSE;
        info->multipart_total_bytes = 0;
        __atomic_store_n(&info->multipart_uploaded_bytes, 0, __ATOMIC_RELAXED);
    }
    refresh_worktree(task);
}

// Ends the run with an error. The first error wins: a task already in the error state keeps it,
// and neither the counters nor the running count move again.
void set_task_error(SyncTask *task, int error)
{
    g_return_if_fail(error >= 0 && error < N_SYNC_ERROR_ID);
    if (task->state == SYNC_STATE_ERROR)
        return;
    DrovRepo *repo = task->repo;
    g_message("Repo '%s' sync state transition from %s to '%s': '%s'.\n", repo->name,
              kStateNames[task->state], "error", sync_error_id_to_str(error));
    task->state = SYNC_STATE_ERROR;
    task->error = error;
    end_task(task);
    SyncInfo *info = task->info;
    // The third failed run in a row sets in_error; the first and second only raise the count. A
    // run that ends synchronized or canceled starts the count from 0.
    if (++info->error_count >= 3)
        info->in_error = TRUE;
    if (is_perm_error(error))
        info->perm_error_count++;
    // Errors of library level are recorded for the library as a whole, with NULL in place of a
    // file path.
    if (sync_error_level(error) == SYNC_ERR_LEVEL_LIBRARY)
        send_file_sync_error(repos(task->manager), repo->id, repo->name, NULL, error);
    refresh_worktree(task);
}

namespace {

// --- delete confirmation ---

struct DeleteCount {
    DrovFSManager *fs;
    DrovRepo *repo;
    int count;
    char *first_name;
};

// Adds one diff entry to the count. A deleted file counts as 1; a deleted folder arrives as a
// single entry, so the files under it are counted through its object id. A folder that cannot be
// counted adds 0 rather than lowering the sum.
void count_deleted(DeleteCount *c, DiffEntry *de)
{
    int n = 0;
    if (de->status == DIFF_STATUS_DELETED) {
        n = 1;
    } else if (de->status == DIFF_STATUS_DIR_DELETED) {
        // 20 bytes give 40 hex digits, plus the terminating zero.
        char id[41];
        drov_bytes_to_hex(de->sha1, 20, id);
        n = drov_fs_manager_count_fs_files(c->fs, c->repo->id, c->repo->version, id);
        if (n < 0)
            n = 0;
    }
    // The first entry that holds a file gives the name for the question, without its path:
    // "docs/a.txt" becomes "a.txt". A deleted folder without files gives none.
    if (n > 0 && !c->first_name) {
        const char *slash = strrchr(de->name, '/');
        c->first_name = g_strdup(slash ? slash + 1 : de->name);
    }
    c->count += n;
}

// The text of the question when the local commits delete at least the
// threshold of files, else NULL.
char *delete_check(DrovSyncManager *mgr, DrovRepo *repo)
{
    // Compares the "master" commit with the "local" one, so a file counts as deleted when master
    // has it and local does not. NULL is also the result when a branch or commit is missing or the
    // diff fails, and callers read NULL as nothing to ask. The caller frees the text.
    DrovikSession *s = mgr->session;
    DrovBranch *local = drov_branch_manager_get_branch(s->branch_mgr, repo->id, "local");
    DrovBranch *master = drov_branch_manager_get_branch(s->branch_mgr, repo->id, "master");
    char *text = NULL;
    DrovCommit *lc = NULL, *mc = NULL;
    if (!local || !master) {
        g_warning("No %s branch found for repo %s(%.8s).\n", local ? "master" : "local",
                  repo->name, repo->id);
        goto out;
    }
    lc = drov_commit_manager_get_commit(s->commit_mgr, repo->id, repo->version,
                                        local->commit_id);
    mc = drov_commit_manager_get_commit(s->commit_mgr, repo->id, repo->version,
                                        master->commit_id);
    if (!lc || !mc) {
        g_warning("Failed to get head of %s branch for repo %s.\n", lc ? "master" : "local",
                  repo->id);
        goto out;
    }
    {
        // The inner block is needed for the gotos above: C++ does not allow a jump past the
        // initialization of a variable that is still in scope at the label.
        GList *results = NULL;
        if (diff_commit_roots(s->fs_mgr, repo->id, repo->version, mc->root_id, lc->root_id,
                              &results, TRUE) < 0)
            goto out;
        DeleteCount c = {s->fs_mgr, repo, 0, NULL};
        for (GList *l = results; l; l = l->next)
            count_deleted(&c, (DiffEntry *)l->data);
        g_list_free_full(results, (GDestroyNotify)diff_entry_free);
        // A threshold of 0 or less means 500. With exactly 500 deleted files the question is asked
        // and reads 'Deleted "a.txt" and 499 more files.' As the threshold is at least 1,
        // first_name is set whenever the text is built.
        int threshold = s->delete_confirm_threshold > 0 ? s->delete_confirm_threshold : 500;
        if (c.count >= threshold)
            text = g_strdup_printf("Deleted \"%s\" and %d more files.\n", c.first_name,
                                   c.count - 1);
        g_free(c.first_name);
    }
out:
    if (lc)
        drov_commit_unref(lc);
    if (mc)
        drov_commit_unref(mc);
    if (local)
        drov_branch_unref(local);
    if (master)
        drov_branch_unref(master);
    return text;
}

// Asks the user once per pending question; the run ends in error 33 once.
void ask_delete_confirmation(SyncTask *task, const char *text, const char *confirmation_id)
{
    DrovRepo *repo = task->repo;
    SyncInfo *info = task->info;
    // The id is the local head commit, so the same commits are asked about once and a new local
    // commit brings a new question.
    if (strcmp(info->del_confirmation_id, confirmation_id) != 0) {
        json_t *obj = json_pack("{s:s, s:s, s:s}", "repo_name", repo->name, "delete_files",
                                text, "confirmation_id", confirmation_id);
        char *content = json_dumps(obj, JSON_COMPACT);
        drovik_mq_manager_push(task->manager->session->mq_mgr, "sync.del_confirmation",
                               content);
        // json_dumps allocates with malloc, hence free and not g_free.
        free(content);
        json_decref(obj);
        g_strlcpy(info->del_confirmation_id, confirmation_id, sizeof(info->del_confirmation_id));
    }
    g_message("Delete more than %d files, add delete confirmation.\n",
              task->manager->session->delete_confirm_threshold);
    // From here on upload_pending starts no upload for this library but looks for the answer at
    // each visit. The flag lives in the SyncInfo, as the task ends on the next line.
    info->del_confirmation_pending = TRUE;
    set_task_error(task, SYNC_ERR_DELETE_CONFIRMATION_PENDING);
}

// -1 no answer yet, else the answer (which is consumed).
int take_del_answer(DrovSyncManager *mgr, const char *confirmation_id)
{
    DrovSyncManagerPriv *p = mgr->priv;
    g_mutex_lock(&p->del_confirmation_lock);
    gpointer value = NULL;
    int answer = -1;
    // The extended lookup tells a stored answer of 0 from no answer: 0 is kept as a NULL pointer,
    // which a plain lookup could not tell apart.
    if (g_hash_table_lookup_extended(p->del_confirmations, confirmation_id, NULL, &value)) {
        answer = GPOINTER_TO_INT(value) ? 1 : 0;
        g_hash_table_remove(p->del_confirmations, confirmation_id);
    }
    g_mutex_unlock(&p->del_confirmation_lock);
    return answer;
}

// Two digits a byte and a terminating zero, so 32 bytes need 65 characters. The caller frees the
// result.
char *hex_of(const unsigned char *bytes, int n)
{
    char *out = g_new0(char, n * 2 + 1);
    drov_bytes_to_hex(bytes, n, out);
    return out;
}

// The user refused the deletion: the library is cloned again into its
// folder, which brings the deleted files back.
void resync_repo(DrovSyncManager *mgr, DrovRepo *repo)
{
    // What the clone needs is gathered while the library still exists, as JSON, hex keys and
    // string copies. Then the library is deleted and the clone task is added under the same id and
    // folder. Callers must not touch repo afterwards.
    DrovikSession *s = mgr->session;
    json_t *more = json_object();
    json_object_set_new(more, "is_readonly", json_integer(repo->is_readonly ? 1 : 0));
    json_object_set_new(more, "repo_salt", json_string(repo->salt));
    if (repo->server_url)
        json_object_set_new(more, "server_url", json_string(repo->server_url));
    if (repo->username)
        json_object_set_new(more, "username", json_string(repo->username));
    g_autofree char *ts = drov_repo_manager_get_repo_property(repos(mgr), repo->id,
                                                              "repo-creation-timestamp");
    if (ts && *ts)
        json_object_set_new(more, "repo_creation_timestamp", json_string(ts));
    g_autofree char *key = NULL, *iv = NULL;
    if (repo->encrypted) {
        json_object_set_new(more, "resync_enc_repo", json_integer(1));
        if (repo->pwd_hash_algo) {
            json_object_set_new(more, "pwd_hash_algo", json_string(repo->pwd_hash_algo));
            json_object_set_new(more, "pwd_hash_params",
                                json_string(repo->pwd_hash_params ? repo->pwd_hash_params : ""));
            json_object_set_new(more, "pwd_hash", json_string(repo->pwd_hash));
        }
        // Encryption versions from 2 on have a 32 byte key, giving 64 hex digits; older ones have
        // 16 bytes, giving 32. The initialization vector has 16 bytes in both cases.
        key = hex_of(repo->enc_key, repo->enc_version >= 2 ? 32 : 16);
        iv = hex_of(repo->enc_iv, 16);
    }
    char *more_text = json_dumps(more, JSON_COMPACT);
    json_decref(more);
    // Copies, because these fields belong to repo, which is deleted before the clone task gets
    // them.
    std::string id = repo->id, name = repo->name ? repo->name : "", token = repo->token,
                magic = repo->magic, random_key = repo->random_key,
                worktree = repo->worktree, email = repo->email ? repo->email : "";
    int version = repo->version, enc_version = repo->enc_version;
    gboolean encrypted = repo->encrypted;
    // Done while repo is still there: the folder of a library that syncs on changes stops being
    // watched before the library goes and the clone writes into it.
    if (repo->auto_sync && repo->sync_interval == 0)
        drov_repo_manager_unwatch(repos(mgr), repo);
    drov_repo_manager_del_repo(repos(mgr), repo);
    // Uses the copied id and hex keys, since repo is gone by now.
    if (encrypted)
        drov_repo_manager_set_repo_keys(repos(mgr), id.c_str(), key, iv);
    GError *error = NULL;
    CloneTaskArgs a = {};
    a.repo_id = id.c_str();
    a.repo_version = version;
    a.repo_name = name.c_str();
    a.token = token.c_str();
    a.magic = encrypted ? magic.c_str() : NULL;
    a.enc_version = enc_version;
    a.random_key = encrypted ? random_key.c_str() : NULL;
    a.worktree = worktree.c_str();
    a.email = email.c_str();
    a.more_info = more_text;
    char *ret = drov_clone_manager_add_task(s->clone_mgr, &a, &error);
    if (!ret)
        g_warning("Failed to clone repo %s: %s\n", id.c_str(),
                  error ? error->message : "unknown error");
    g_free(ret);
    g_clear_error(&error);
    free(more_text);
}

// --- steps ---

struct CommitResult {
    SyncInfo *info;
    DrovRepo *repo;
    gboolean full_scan;
    gint64 scan_began;  // of a full scan, from drov_repo_note_full_scan
    gboolean skip_verify;
    gboolean changed;
    gboolean success;
};

// Does the commit outside the main loop. It fills in the result and files_waiting, which is
// atomic, and leaves the task's state to commit_done.
void *commit_job(void *data)
{
    CommitResult *r = (CommitResult *)data;
    r->changed = r->success = TRUE;
    // A library about to be removed is not indexed any more; commit_done tests delete_pending
    // itself before it reads the outcome.
    if (r->repo->delete_pending) {
        r->changed = r->success = FALSE;
        return r;
    }
    GError *error = NULL;
    char *id = drov_repo_index_commit(r->repo, r->full_scan, r->skip_verify, &error);
    // Three outcomes: an id means a new commit, no id with an error means failure, and no id
    // without an error means there was nothing to commit.
    if (!id && error) {
        g_warning("[Sync mgr] Failed to commit to repo %s(%.8s).\n", r->repo->name,
                  r->repo->id);
        r->success = FALSE;
    } else if (!id) {
        r->changed = FALSE;
    }
    g_clear_error(&error);
    g_free(id);
    // Set after a failed commit too, so transition_sync_state has a current answer before it calls
    // the library synchronized.
    g_atomic_int_set(&r->repo->files_waiting,
                     repo_index_failures_waiting(r->repo->manager, r->repo));
    return r;
}

// Failed commits and files that failed to index are retried by a full
// scan, soon at first (the disk may be full for a moment), then at most
// every full-scan interval.
void retry_by_full_scan(SyncInfo *info)
{
    // The wait doubles with each retry: 5, 10, 20, 40 seconds and so on. The shift stops at 10,
    // which gives 5120, so a long row of failures cannot overflow it; the full-scan interval caps
    // the result. commit_if_changed compares next_full_scan with the clock.
    int shift = MIN(info->failed_commits++, 10);
    gint64 wait = MIN((gint64)5 << shift, sync_timing_full_scan_interval());
    info->next_full_scan = time(NULL) + wait;
}

// Chooses the step after a commit. The order of the cases matters: a pending removal and a cancel
// come before the outcome of the commit, and a new commit is uploaded unless it deletes so many
// files that the user must be asked first.
void commit_done(void *result)
{
    CommitResult *r = (CommitResult *)result;
    SyncTask *task = r->info->current_task;
    DrovSyncManager *mgr = task->manager;
    // Must come first: the cases below may lead to start_commit_step again, which would find the
    // commit job still taken and wait on its timer.
    mgr->commit_job_running = FALSE;
    DrovRepo *repo = task->repo;
    gboolean files_waiting = g_atomic_int_get(&repo->files_waiting);
    // Only a scan that succeeded is reported as done, with the mark taken before it began.
    if (r->success && r->scan_began)
        drov_repo_full_scan_done(repo, r->scan_began);
    if (r->success && files_waiting)
        retry_by_full_scan(r->info);
    if (repo->delete_pending) {
        // The transition still reads task->repo for the log and the folder's status, so the
        // library is deleted after it.
        transition_sync_state(task, SYNC_STATE_CANCELED);
        drov_repo_manager_del_repo(repos(mgr), repo);
    } else if (task->state == SYNC_STATE_CANCEL_PENDING) {
        // A commit already made is kept. The next run finds local and master different and uploads
        // it then.
        transition_sync_state(task, SYNC_STATE_CANCELED);
    } else if (!r->success) {
        retry_by_full_scan(r->info);
        set_task_error(task, SYNC_ERR_INDEXING);
    } else if (r->changed) {
        // The count stays while files wait, so that the retries of those files keep getting
        // further apart.
        if (!files_waiting)
            r->info->failed_commits = 0;
        if (task->scan_unprompted)
            g_message("The periodic full scan of repo %s found changes the monitor had not "
                      "reported.\n", repo->name);
        g_autofree char *text = delete_check(mgr, repo);
        // The answer is looked up later under the local branch's commit id, so the question has to
        // go out under the local head's id.
        if (text && repo->head)
            ask_delete_confirmation(task, text, repo->head->commit_id);
        else
            start_upload(task);
    } else if (task->recommitted) {
        // Nothing here holds what the server lost of the commit.
        set_task_error(task, SYNC_ERR_LIBRARY_DAMAGED_ON_SERVER);
    } else if (task->is_manual_sync || task->is_initial_commit ||
               (task->head_check_due && !head_check_spared(mgr, r->info, repo))) {
        // With nothing to upload, a manual sync and a first commit ask the server in any case; a
        // run started by a change in the folder asks when a check was due and the head cache
        // cannot answer it.
        start_head_check(task);
    } else {
        transition_sync_state(task, SYNC_STATE_SYNCHRONIZED);
    }
    g_free(r);
}

// Timer callback of a task that waits for its turn: 1 keeps the timer running while another
// library commits, 0 ends it.
int commit_retry(void *data)
{
    SyncTask *task = (SyncTask *)data;
    if (task->manager->commit_job_running)
        return 1;
    // Forgotten before the step starts, as the timer ends with this call; a pointer left behind
    // would later be freed again by task_new or a cancel.
    task->commit_retry_timer = NULL;
    start_commit_step(task);
    return 0;
}

// Commits what changed in the folder, for one library at a time across the whole manager. When
// another commit runs, the task keeps its present state and a timer tries again; in_sync is
// already set, so the loop leaves the library alone meanwhile.
void start_commit_step(SyncTask *task)
{
    DrovSyncManager *mgr = task->manager;
    if (mgr->commit_job_running) {
        if (!task->commit_retry_timer)
            task->commit_retry_timer = drov_timer_new(task->manager->session->ev_base, commit_retry, task, 1000);
        return;
    }
    mgr->commit_job_running = TRUE;
    transition_sync_state(task, SYNC_STATE_COMMITTING);
    CommitResult *r = g_new0(CommitResult, 1);
    r->info = task->info;
    r->repo = task->repo;
    r->full_scan = task->is_manual_sync || task->is_full_scan;
    if (r->full_scan) {
        task->info->last_full_scan = time(NULL);
        // Taken before the job starts, so the mark is not later than the scan itself. It stays 0
        // for a commit that is not a full scan, and commit_done then skips it.
        r->scan_began = drov_repo_note_full_scan(task->repo);
    }
    r->skip_verify = task->is_initial_commit;
    if (drov_job_manager_schedule_job_full(mgr->session->job_mgr, commit_job, commit_done, g_free,
                                           r) < 0) {
        // commit_done does not run for a job that was not scheduled, so the flag and the result
        // are cleaned up here; otherwise no library could commit again.
        mgr->commit_job_running = FALSE;
        g_free(r);
        set_task_error(task, SYNC_ERR_OUT_OF_MEMORY);
    }
}

// Ends the run in an error and, unless the configuration keeps such libraries, removes the library
// here. The error comes first because it reads the repo, and callers must not use the repo after
// this returns.
void handle_deleted_on_server(SyncTask *task)
{
    DrovRepo *repo = task->repo;
    set_task_error(task, SYNC_ERR_LIBRARY_DELETED_ON_SERVER);
    g_message("repo %s(%.8s) not found on server\n", repo->name, repo->id);
    if (drovik_session_config_get_allow_repo_not_found_on_server(task->manager->session))
        return;
    g_message("remove repo %s(%.8s) since it's deleted on relay\n", repo->name, repo->id);
    drov_repo_manager_del_repo(repos(task->manager), repo);
}

struct BlockRemoval {
    DrovikSession *session;
    SyncInfo *info;
    DrovRepo *repo;
};

// The blocks of files still waiting behind another program stay; with none
// waiting the library's whole block store goes.
void *remove_blocks_job(void *data)
{
    BlockRemoval *b = (BlockRemoval *)data;
    DrovikSession *s = b->session;
    LockedFileSet *set = drov_repo_manager_load_locked_files(s->repo_mgr, b->repo->id);
    // No stored set counts as no waiting files.
    gboolean waiting = set && g_hash_table_size(set->locked_files) > 0;
    if (set)
        locked_file_set_free(set);
    if (!waiting)
        drov_block_manager_remove_store(s->block_mgr, b->repo->id);
    return b;
}

// head_matches left the task in INITIALIZING while the blocks were removed, so the run ends here
// and, after an upload, sends its notification now.
void remove_blocks_done(void *data)
{
    BlockRemoval *b = (BlockRemoval *)data;
    SyncTask *task = b->info->current_task;
    if (task && task->state == SYNC_STATE_INITIALIZING)
        transition_sync_state(task, SYNC_STATE_SYNCHRONIZED);
    g_free(b);
}

// Files an earlier checkout could not write wait for a download; with
// nothing new on the server, one of the same head is made for them, at
// most every CHECKOUT_RETRY_SPACING_SECS unless the user asks for a sync
// (having mended what stood in the way, say).
gboolean checkout_retry_due(DrovSyncManager *mgr, SyncInfo *info, DrovRepo *repo,
                            gboolean forced)
{
    // Tests without recording anything; head_matches sets checkout_retry_at when it does start the
    // download. A value of 0 means no retry was made yet, so the spacing does not apply.
    gint64 now = time(NULL);
    if (!forced && info->checkout_retry_at &&
        now - info->checkout_retry_at < CHECKOUT_RETRY_SPACING_SECS)
        return FALSE;
    g_autoptr(GHashTable) list = repo_checkout_retry_load(repos(mgr), repo->id);
    return list != NULL;
}

// A due check of a library with nothing to upload is answered by the head
// cache when that shows the server head is the library's, unless the last
// run failed, files wait for a download of the same head, or the library
// owes a check of its own (see SyncInfo.head_check_owed).
gboolean head_check_spared(DrovSyncManager *mgr, SyncInfo *info, DrovRepo *repo)
{
    if (info->head_check_owed)
        return FALSE;
    DrovBranch *master =
        drov_branch_manager_get_branch(mgr->session->branch_mgr, repo->id, "master");
    // Without the branch the real check goes ahead, and head_check_done reports the missing data.
    if (!master)
        return FALSE;
    // drov_sync_manager_sync_library asks before it calls task_new, so there this is still the
    // previous run. Making the task first would hide that the previous run failed.
    SyncTask *last = info->current_task;
    gboolean last_failed = last && last->state == SYNC_STATE_ERROR;
    // The list of files awaiting checkout is loaded last, once the head cache has shown that the
    // head is unchanged.
    gboolean spared = !last_failed && sync_mgr_head_unchanged(mgr, repo, master->commit_id) &&
                      !checkout_retry_due(mgr, info, repo, FALSE);
    drov_branch_unref(master);
    return spared;
}

// The server's head is the local head, so there is nothing to transfer. What remains is a new
// checkout of files that could not be written, or else dropping the library's stored blocks, which
// a synchronized library does not need.
void head_matches(SyncTask *task)
{
    if (checkout_retry_due(task->manager, task->info, task->repo, task->is_manual_sync)) {
        // Stamped before the download rather than after it, so a retry that fails is spaced as
        // well.
        task->info->checkout_retry_at = time(NULL);
        start_download(task, task->info->head_commit);
        return;
    }
    DrovikSession *s = task->manager->session;
    g_autofree char *dir =
        g_build_filename(s->drov_dir, "storage", "blocks", task->repo->id, NULL);
    if (drov_file_test(dir, G_FILE_TEST_IS_DIR)) {
        g_message("Removing blocks for repo %s(%.8s).\n", task->repo->name, task->repo->id);
        BlockRemoval *b = g_new0(BlockRemoval, 1);
        b->session = s;
        b->info = task->info;
        b->repo = task->repo;
        // The run stays open in INITIALIZING until remove_blocks_done ends it; ending it here as
        // well would let a new run start while the blocks are being removed.
        if (drov_job_manager_schedule_job(s->job_mgr, remove_blocks_job, remove_blocks_done,
                                          b) == 0)
            return;
        g_free(b);  // the blocks stay for a later run; this one still ends
    }
    transition_sync_state(task, SYNC_STATE_SYNCHRONIZED);
}

// The answer to start_head_check. It receives the SyncInfo and not the task, since the task may
// have ended or been replaced while the request ran, and looks the current task up again.
void head_check_done(void *result, void *data)
{
    HttpHeadCommit *r = (HttpHeadCommit *)result;
    SyncInfo *info = (SyncInfo *)data;
    SyncTask *task = info->current_task;
    if (!task || task->ended)
        return;
    if (!r->check_success) {
        set_task_error(task, r->error);
        return;
    }
    info->deleted_on_server = r->is_deleted;
    info->repo_corrupted = r->is_corrupted;
    // 40 hex digits and the terminating zero.
    memcpy(info->head_commit, r->head_commit, 41);
    DrovikSession *s = task->manager->session;
    DrovRepo *repo = task->repo;
    DrovBranch *local = drov_branch_manager_get_branch(s->branch_mgr, repo->id, "local");
    DrovBranch *master = drov_branch_manager_get_branch(s->branch_mgr, repo->id, "master");
    if (!local || !master) {
        g_warning("[sync-mgr] Branch %s not found for repo %s(%.8s).\n",
                  local ? "master" : "local", repo->name, repo->id);
        set_task_error(task, SYNC_ERR_LOCAL_DATA_CORRUPT);
    } else if (info->repo_corrupted) {
        set_task_error(task, SYNC_ERR_LIBRARY_DAMAGED_ON_SERVER);
    } else if (info->deleted_on_server) {
        handle_deleted_on_server(task);
    } else if (strcmp(info->head_commit, local->commit_id) == 0) {
        // Compared with the local branch, not master: right after an upload the server should have
        // the local commit, and a different head means that someone else has changed the library,
        // so it is downloaded.
        head_matches(task);
    } else if (task->state == SYNC_STATE_CANCEL_PENDING) {
        transition_sync_state(task, SYNC_STATE_CANCELED);
    } else {
        start_download(task, info->head_commit);
    }
    // These references are the function's own, so they can be dropped even when the library was
    // deleted above.
    if (local)
        drov_branch_unref(local);
    if (master)
        drov_branch_unref(master);
}

// Asks the server for its head; the run goes on in head_check_done. It serves as a run's first
// step, as the confirmation after an upload and as the answer to an upload refused over a moved
// head.
void start_head_check(SyncTask *task)
{
    DrovRepo *repo = task->repo;
    // This check reads the server's head after every note so far.
    task->info->head_check_owed = FALSE;
    // A note that arrives while the request is out sets both flags again, and end_task then brings
    // the library back for another run.
    task->info->wake_pending = FALSE;
    if (http_tx_manager_check_head_commit(task->manager->session->http_tx_mgr, repo->id,
                                          repo->version, repo->effective_host, repo->token,
                                          repo->use_fileserver_port, head_check_done,
                                          task->info) < 0) {
        set_task_error(task, SYNC_ERR_OUT_OF_MEMORY);
        return;
    }
    transition_sync_state(task, SYNC_STATE_INITIALIZING);
}

// Fetches the given commit and checks it out; the run goes on in on_fetched. The head is the
// server's head, or the one stored as "download-head" when an earlier download is taken up again.
void start_download(SyncTask *task, const char *head)
{
    DrovRepo *repo = task->repo;
    // A local commit not on the server is carried over the download.
    repo_rebase_begin(repos(task->manager), repo);
    HttpTxDownloadArgs a = {};
    a.repo_id = repo->id;
    a.repo_version = repo->version;
    a.host = repo->effective_host;
    a.token = repo->token;
    a.server_head_id = head;
    a.protocol_version = task->protocol_version;
    a.email = repo->email;
    a.username = repo->username;
    a.use_fileserver_port = repo->use_fileserver_port;
    a.repo_name = repo->name;
    // Once the objects are stored, the task checks the commit out and moves
    // the library's head.
    a.local_step = repo_download_checkout;
    a.local_step_data = repos(task->manager);
    GError *error = NULL;
    if (http_tx_manager_start_download(task->manager->session->http_tx_mgr, &a, &error) < 0) {
        g_warning("Failed to start http download: %s.\n",
                  error ? error->message : "unknown error");
        g_clear_error(&error);
        // The state has not moved to DOWNLOADING yet, so the log names the step the task failed to
        // leave.
        set_task_error(task, SYNC_ERR_OUT_OF_MEMORY);
        return;
    }
    transition_sync_state(task, SYNC_STATE_DOWNLOADING);
}

// Sends the local commits; the run goes on in on_uploaded. Unlike a download it is given no commit
// id.
void start_upload(SyncTask *task)
{
    DrovRepo *repo = task->repo;
    HttpTxUploadArgs a = {};
    a.repo_id = repo->id;
    a.repo_version = repo->version;
    a.host = repo->effective_host;
    a.token = repo->token;
    a.protocol_version = task->protocol_version;
    a.use_fileserver_port = repo->use_fileserver_port;
    a.repo_name = repo->name;
    GError *error = NULL;
    if (http_tx_manager_start_upload(task->manager->session->http_tx_mgr, &a, &error) < 0) {
        g_warning("Failed to start http upload: %s\n", error ? error->message : "unknown error");
        g_clear_error(&error);
        set_task_error(task, SYNC_ERR_OUT_OF_MEMORY);
        return;
    }
    transition_sync_state(task, SYNC_STATE_UPLOADING);
}

// --- transfer ends ---

SyncTask *task_of_transfer(DrovSyncManager *mgr, HttpTxTask *tx)
{
    // A lookup that does not create an entry: a transfer of a library without a running task is
    // not the sync manager's to handle, and gives NULL.
    SyncInfo *info = drov_sync_manager_lookup_sync_info(mgr, tx->repo_id);
    if (!info || !info->current_task || info->current_task->ended)
        return NULL;
    return info->current_task;
}

// What both handlers do with a transfer that did not finish; TRUE when
// the task was dealt with.
gboolean transfer_not_finished(SyncTask *task, HttpTxTask *tx)
{
    int state = http_tx_task_get_state(tx);
    // Tested before the transfer's own result: a library marked for removal goes now, even if the
    // transfer succeeded. The task is closed first, as that still reads the repo.
    if (task->repo->delete_pending) {
        if (task->state != SYNC_STATE_CANCELED)
            transition_sync_state(task, SYNC_STATE_CANCELED);
        drov_repo_manager_del_repo(repos(task->manager), task->repo);
        return TRUE;
    }
    if (state == TX_STATE_CANCELED) {
        transition_sync_state(task, SYNC_STATE_CANCELED);
        return TRUE;
    }
    if (state == TX_STATE_ERROR) {
        int error = http_tx_task_get_error(tx);
        // Takes the same path as a head check that finds the library deleted, so the library may
        // be gone when this returns.
        if (error == SYNC_ERR_LIBRARY_DELETED_ON_SERVER)
            handle_deleted_on_server(task);
        else
            set_task_error(task, error);
        return TRUE;
    }
    return FALSE;
}

void on_fetched(DrovikSession *, HttpTxTask *tx, gpointer data)
{
    // Clones share this signal but have no sync task.
    if (tx->is_clone)
        return;
    SyncTask *task = task_of_transfer((DrovSyncManager *)data, tx);
    if (!task || transfer_not_finished(task, tx))
        return;
    memcpy(task->info->head_commit, tx->head, 41);
    // Local changes were carried over the download, so they are committed and uploaded in the same
    // run; otherwise the library now matches the server.
    if (repo_rebase_due(repos(task->manager), task->repo))
        start_commit_step(task);
    else
        transition_sync_state(task, SYNC_STATE_SYNCHRONIZED);
}

// A few refusals in a row are answered by a download; more mean the server
// keeps moving (or refuses for another reason) and are an error of this
// run. The next run, a check interval later, tries again as often.
#define MAX_HEAD_MOVED 3

gboolean download_after_refusal(SyncTask *task, HttpTxTask *tx)
{
    if (!tx->head_moved || http_tx_task_get_state(tx) != TX_STATE_ERROR ||
        task->repo->delete_pending || task->state == SYNC_STATE_CANCEL_PENDING)
        return FALSE;
    // The count lives in the SyncInfo and goes up by one per refusal. Refusals one to three lead
    // to a head check, whose new head is downloaded. The fourth finds the count at 3, sets it back
    // to 0 and returns FALSE, so that transfer_not_finished ends the run with the transfer's
    // error.
    if (task->info->head_moved_count >= MAX_HEAD_MOVED) {
        task->info->head_moved_count = 0;
        return FALSE;
    }
    task->info->head_moved_count++;
    start_head_check(task);
    return TRUE;
}

// An upload whose commit names blocks that the server lost and that the
// files here no longer hold (changed since the commit) is answered by a
// commit of the whole worktree as it is now, once a run: its upload takes
// the files' present bytes. A head moved meanwhile shows on that upload.
gboolean commit_after_lost_blocks(SyncTask *task, HttpTxTask *tx)
{
    if (!tx->blocks_lost || http_tx_task_get_state(tx) != TX_STATE_ERROR ||
        task->repo->delete_pending || task->state == SYNC_STATE_CANCEL_PENDING ||
        task->recommitted)
        return FALSE;
    // Remembered on the task for two reasons: a second loss in the same run becomes an ordinary
    // error, and commit_done knows that an unchanged folder cannot replace the lost blocks.
    task->recommitted = TRUE;
    // Makes start_commit_step scan everything, as the files concerned may have changed without a
    // report from the monitor.
    task->is_full_scan = TRUE;
    start_commit_step(task);
    return TRUE;
}

void on_uploaded(DrovikSession *, HttpTxTask *tx, gpointer data)
{
    SyncTask *task = task_of_transfer((DrovSyncManager *)data, tx);
    if (!task || !task->info->in_sync) {
        g_warning("on_repo_http_uploaded: task != NULL && info->in_sync\n");
        return;
    }
    // The order matters: the first two turn certain failed uploads into a further step, while
    // transfer_not_finished would end the run with the same error. Each returns TRUE when it has
    // dealt with the task.
    if (download_after_refusal(task, tx) || commit_after_lost_blocks(task, tx) ||
        transfer_not_finished(task, tx))
        return;
    task->info->head_moved_count = 0;
    memcpy(task->info->head_commit, tx->head, 41);
    DrovRepo *repo = task->repo;
    if (repo->head)
        drov_repo_manager_set_repo_property(repos(task->manager), repo->id, "local-head",
                                            repo->head->commit_id);
    // Set before the head check, so that its move to SYNCHRONIZED counts as a finished transfer
    // and the user is notified.
    task->uploaded = TRUE;
    // The cancel came too late to stop the upload. Its results are recorded above, but no further
    // step starts.
    if (task->state == SYNC_STATE_CANCEL_PENDING)
        transition_sync_state(task, SYNC_STATE_CANCELED);
    else
        start_head_check(task);
}

// Whether a periodic check may start. The age must exceed the interval: with 30 seconds, a library
// checked 30 seconds ago is not due and one checked 31 seconds ago is. A last_sync_time of 0, as a
// wake sets it, is due at once. At five running tasks nothing is due; forced syncs and commits of
// changes do not ask.
gboolean check_due(DrovSyncManager *mgr, DrovRepo *repo)
{
    gint64 now = time(NULL);
    return (repo->last_sync_time == 0 || now - repo->last_sync_time > mgr->sync_interval) &&
           mgr->n_running_tasks < 5;
}

// Step 4 of the decision: commit when the worktree changed.
gboolean commit_if_changed(DrovSyncManager *mgr, DrovRepo *repo)
{
    WTStatus *st = drov_wt_monitor_get_worktree_status(mgr->session->wt_monitor, repo->id);
    if (!st)
        return FALSE;
    gint now = (gint)time(NULL);
    gint changed_at = g_atomic_int_get(&st->changed_at);
    // Kept because checked_at is overwritten below, while scan_unprompted needs the time of the
    // previous check.
    gint checked_before = st->checked_at;
    gboolean initial = FALSE, go = TRUE, full = FALSE;
    SyncInfo *info = drov_sync_manager_get_sync_info(mgr, repo->id);
    // The first look at this folder: it is committed whatever the monitor says, and the periodic
    // scan is put off by a full interval.
    if (st->checked_at == 0) {
        initial = TRUE;
        st->checked_at = now;
        info->last_full_scan = now;  // the first commit takes the monitor's scan
        info->next_full_scan = now + sync_timing_full_scan_interval();
    } else if (g_atomic_int_get(&st->more_to_commit)) {
        // checked_at stays
    } else if (changed_at != 0 && st->checked_at <= changed_at && now - changed_at >= 2) {
        st->checked_at = now;
    } else if (now >= info->next_full_scan) {
        full = TRUE;
        st->checked_at = now;
    } else {
        go = FALSE;
    }
    wt_status_unref(st);
    if (!go)
        return FALSE;
    // Set before the scan runs; if the commit fails or files stay waiting, commit_done moves it
    // closer again through retry_by_full_scan.
    if (full)
        info->next_full_scan = now + sync_timing_full_scan_interval();
    // Asked before task_new, which sets last_sync_time to now and adds to the running count;
    // afterwards the answer would be no.
    gboolean head_check_due = check_due(mgr, repo);
    SyncTask *task = task_new(mgr, repo, FALSE, initial);
    task->head_check_due = head_check_due;
    task->is_full_scan = full;
    // True when the monitor had reported nothing since the previous check. A change less than 2
    // seconds old can also end up in a periodic scan; it is not older than checked_before, so that
    // scan counts as prompted.
    task->scan_unprompted = full && (changed_at == 0 || changed_at < checked_before);
    repo->partial_commit_enabled = TRUE;
    start_commit_step(task);
    return TRUE;
}

// Local commits wait for upload (step 3 of the decision).
int upload_pending(DrovSyncManager *mgr, DrovRepo *repo, gboolean forced, const char *local_head)
{
    // Returns -1 when the library was deleted to be cloned again, and the caller must then not use
    // repo; in all other cases 0.
    SyncInfo *info = drov_sync_manager_get_sync_info(mgr, repo->id);
    if (!info->del_confirmation_pending) {
        if (!forced && !check_due(mgr, repo))
            return 0;
        SyncTask *task = task_new(mgr, repo, forced, FALSE);
        g_autofree char *text = delete_check(mgr, repo);
        if (text)
            ask_delete_confirmation(task, text, local_head);
        else
            start_upload(task);
        return 0;
    }
    // Waiting for the user: nothing runs until the answer is there.
    int answer = take_del_answer(mgr, local_head);
    // The wait has no time limit, and it holds for a forced sync too.
    if (answer < 0)
        return 0;
    info->del_confirmation_pending = FALSE;
    // Cleared together with the flag, so that a later question is sent even if it concerns the
    // same commit.
    info->del_confirmation_id[0] = '\0';
    // An answer of 0 lets the deletion go through: the upload starts without another delete_check.
    // Any other answer means that the user wants the files back.
    if (answer == 0) {
        start_upload(task_new(mgr, repo, forced, FALSE));
        return 0;
    }
    resync_repo(mgr, repo);
    return -1;
}

}  // namespace

// Picks one step for a library, in a fixed order: take up a download left open, upload local
// commits, commit the folder, and last ask the server. It does not test whether a run is under
// way, so callers must. A result of -1 means missing branches or a library deleted for a new
// clone.
int drov_sync_manager_sync_library(DrovSyncManager *mgr, DrovRepo *repo, gboolean forced)
{
    DrovikSession *s = mgr->session;
    DrovBranch *master = drov_branch_manager_get_branch(s->branch_mgr, repo->id, "master");
    DrovBranch *local = drov_branch_manager_get_branch(s->branch_mgr, repo->id, "local");
    int ret = 0;
    if (!master || !local) {
        g_warning("No %s branch found for repo %s(%.8s).\n", master ? "local" : "master",
                  repo->name, repo->id);
        ret = -1;
    } else {
        g_autofree char *download_head =
            drov_repo_manager_get_repo_property(repos(mgr), repo->id, "download-head");
        // Comes before the comparison of the branches: an unfinished download has to be completed
        // before local commits are sent or new ones made.
        if (download_head && *download_head && strcmp(download_head, kZeroId) != 0) {
            if (forced || check_due(mgr, repo))
                start_download(task_new(mgr, repo, forced, FALSE), download_head);
        } else if (strcmp(local->commit_id, master->commit_id) != 0) {
            ret = upload_pending(mgr, repo, forced, local->commit_id);
        } else if (forced) {
            // A forced sync scans the whole folder and then asks the server, even when neither the
            // monitor nor the interval calls for it.
            start_commit_step(task_new(mgr, repo, TRUE, FALSE));
        } else if (!commit_if_changed(mgr, repo) && check_due(mgr, repo)) {
            SyncInfo *info = drov_sync_manager_get_sync_info(mgr, repo->id);
            // The head cache has answered, so no task is made. The time is still recorded, or the
            // library would stay due at every pass.
            if (head_check_spared(mgr, info, repo))
                repo->last_sync_time = (int)time(NULL);
            else
                start_head_check(task_new(mgr, repo, FALSE, FALSE));
        }
    }
    if (master)
        drov_branch_unref(master);
    if (local)
        drov_branch_unref(local);
    return ret;
}

// NULL for a library that has had no entry made; drov_sync_manager_get_sync_info makes one
// instead.
SyncInfo *drov_sync_manager_lookup_sync_info(DrovSyncManager *mgr, const char *repo_id)
{
    return (SyncInfo *)g_hash_table_lookup(mgr->sync_infos, repo_id);
}

SyncInfo *drov_sync_manager_get_sync_info(DrovSyncManager *mgr, const char *repo_id)
{
    SyncInfo *info = drov_sync_manager_lookup_sync_info(mgr, repo_id);
    if (info)
        return info;
    info = g_new0(SyncInfo, 1);
    g_strlcpy(info->repo_id, repo_id, sizeof(info->repo_id));
    // The key is the id inside the value itself, so the entry must leave the table before the
    // SyncInfo is freed, and repo_id must not change while it is in there.
    g_hash_table_insert(mgr->sync_infos, info->repo_id, info);
    return info;
}

// Asks a running task to stop. Most steps cannot be cut short, so the task goes to CANCEL_PENDING
// and the handler that ends the present step moves it on to CANCELED.
void sync_mgr_cancel_task(DrovSyncManager *mgr, const char *repo_id)
{
    SyncInfo *info = drov_sync_manager_lookup_sync_info(mgr, repo_id);
    if (!info)
        return;
    SyncTask *task = info->current_task;
    if (!info->in_sync) {
        // Nothing runs, but a cancel after a failed run wipes the count of failures, so the
        // library is no longer held as in error.
        if (task && task->state == SYNC_STATE_ERROR)
            clear_error_counters(info);
        return;
    }
    if (!task) {
        g_warning("drov_sync_manager_cancel_sync_task: info->current_task != NULL\n");
        return;
    }
    HttpTxManager *tx = mgr->session->http_tx_mgr;
    switch (task->state) {
    case SYNC_STATE_DOWNLOADING:
        http_tx_manager_cancel_task(tx, repo_id, TX_TASK_DOWNLOAD);
        break;
    case SYNC_STATE_UPLOADING:
        http_tx_manager_cancel_task(tx, repo_id, TX_TASK_UPLOAD);
        break;
    // These steps are left to finish; commit_done and head_check_done look for CANCEL_PENDING when
    // they do.
    case SYNC_STATE_COMMITTING:
    case SYNC_STATE_INITIALIZING:
    case SYNC_STATE_MERGING:
        break;
    case SYNC_STATE_CANCEL_PENDING:
        return;
    default:
        // A task not yet in its first step (waiting for the commit job).
        if (task->commit_retry_timer) {
            // The timer is all that would carry this task on, so without it the task can be ended
            // right here.
            drov_timer_free(&task->commit_retry_timer);
            transition_sync_state(task, SYNC_STATE_CANCELED);
        }
        return;
    }
    if (task->error != SYNC_ERR_NONE)
        g_message("Repo '%s' sync is finished but with error: %s\n", task->repo->name,
                  sync_error_id_to_str(task->error));
    g_message("Repo '%s' sync state transition from '%s' to '%s'.\n", task->repo->name,
              kStateNames[task->state], "cancel pending");
    task->state = SYNC_STATE_CANCEL_PENDING;
    refresh_worktree(task);
}

// Stores the error without ending the run or changing its state; if the run then moves on
// normally, transition_sync_state logs that it finished with this error. set_task_error is the one
// that ends a run.
void drov_sync_manager_set_current_task_error(DrovSyncManager *mgr, const char *repo_id,
                                              int error)
{
    SyncInfo *info = drov_sync_manager_lookup_sync_info(mgr, repo_id);
    if (info && info->current_task)
        info->current_task->error = error;
}

int drov_sync_manager_store_del_answer(DrovSyncManager *mgr, const char *confirmation_id,
                                       int answer)
{
    DrovSyncManagerPriv *p = mgr->priv;
    g_mutex_lock(&p->del_confirmation_lock);
    // A second answer to the same question replaces the first as long as it has not been taken.
    // The table gets its own copy of the id.
    g_hash_table_replace(p->del_confirmations, g_strdup(confirmation_id),
                         GINT_TO_POINTER(answer));
    g_mutex_unlock(&p->del_confirmation_lock);
    return 0;
}

// To be called once: each further call would connect the handlers again, and each transfer's end
// would then be handled twice.
void sync_mgr_connect_transfers(DrovSyncManager *mgr)
{
    g_signal_connect(mgr->session, "repo-http-fetched", G_CALLBACK(on_fetched), mgr);
    g_signal_connect(mgr->session, "repo-http-uploaded", G_CALLBACK(on_uploaded), mgr);
}
