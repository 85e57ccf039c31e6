/*
 * Keeps the upload and download tasks of the libraries and carries each from start to its single
 * end report. http_tx_manager_run_task puts a task in the table of its type and hands a job to the
 * job manager; task_job does the work on a worker thread, and task_job_done settles the final
 * state on the main loop and emits the session signal. Tasks are reference counted, with the table
 * and the job each holding a reference. The tables and state changes are guarded by tasks_lock,
 * while single fields are read atomically without it. Stopping cancels the tasks and waits for
 * busy_jobs to reach zero.
 */
#include "http-tx-mgr.h"

#include <string.h>

#include <initializer_list>
#include <utility>

#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "http-conn-pool.h"
#include "http-tls.h"
#include "job-mgr.h"
#include "session-config.h"
#include "session.h"
#include "sync-error.h"
#include "timer.h"

namespace {

// NULL for a pattern that does not compile; http_tx_manager_free allows for that.
GRegex *compile(const char *pattern)
{
    GError *error = NULL;
    GRegex *re = g_regex_new(pattern, (GRegexCompileFlags)0, (GRegexMatchFlags)0, &error);
    if (!re) {
        g_warning("Failed to create regex '%s': %s\n", pattern, error->message);
        g_clear_error(&error);
    }
    return re;
}

// Runs when the last reference goes. repo_id is an array inside the task and needs no free of its
// own.
void task_free(HttpTxTask *task)
{
    g_free(task->repo_name);
    g_free(task->token);
    g_free(task->host);
    g_free(task->email);
    g_free(task->username);
    g_free(task->passwd);
    g_free(task->worktree);
    g_free(task);
}

// Each tick moves the bytes counted since the last one into rate and sets the counter to zero in
// one atomic step, so bytes added meanwhile by a transfer count for the next tick. With 5000 bytes
// counted, rate becomes 5000 and tx_bytes 0. The throttles are ticked after tasks_lock is
// released.
int rate_timer_cb(void *data)
{
    HttpTxManager *mgr = (HttpTxManager *)data;
    g_mutex_lock(&mgr->tasks_lock);
    for (GHashTable *table : {mgr->download_tasks, mgr->upload_tasks}) {
        GHashTableIter iter;
        gpointer value;
        g_hash_table_iter_init(&iter, table);
        while (g_hash_table_iter_next(&iter, NULL, &value)) {
            HttpTxTask *task = (HttpTxTask *)value;
            g_atomic_int_set(&task->rate,
                             (int)__atomic_exchange_n(&task->tx_bytes, 0, __ATOMIC_RELAXED));
        }
    }
    g_mutex_unlock(&mgr->tasks_lock);
    tx_throttle_tick(&mgr->upload_throttle);
    tx_throttle_tick(&mgr->download_throttle);
    return 1;
}

// Under tasks_lock.
void set_states_locked(HttpTxTask *task, int state, int rt_state)
{
    g_message("Transfer repo '%.8s': ('%s', '%s') --> ('%s', '%s')\n", task->repo_id,
              http_tx_task_state_name(task->state),
              http_tx_task_rt_state_name(task->runtime_state),
              http_tx_task_state_name(state), http_tx_task_rt_state_name(rt_state));
    g_atomic_int_set(&task->state, state);
    g_atomic_int_set(&task->runtime_state, rt_state);
}

// Main loop: the final states and the one report of the task's end.
void report_end(HttpTxTask *task, int state)
{
    HttpTxManager *mgr = task->manager;
    g_mutex_lock(&mgr->tasks_lock);
    set_states_locked(task, state, TX_RT_FINISHED);
    GHashTable *table = task->type == TX_TASK_DOWNLOAD ? mgr->download_tasks : mgr->upload_tasks;
    // A task replaced meanwhile is no longer the library's task: its end
    // would be mistaken for the end of the one that replaced it.
    gboolean current = g_hash_table_lookup(table, task->repo_id) == task;
    // The lock is released before the hook and the signal: their handlers may call back into
    // functions here that take tasks_lock, and a GMutex cannot be locked twice by one thread.
    g_mutex_unlock(&mgr->tasks_lock);
    // The task stays in its table after its end, until another task of the library replaces it, so
    // a lookup can still return it with its final state.
    if (task->end_reported || !current)
        return;
    task->end_reported = TRUE;
    if (task->type == TX_TASK_DOWNLOAD && state == TX_STATE_FINISHED &&
        mgr->hooks.set_repo_property)
        mgr->hooks.set_repo_property(mgr->hooks.data, task->repo_id, "download-head",
                                     DROV_EMPTY_OBJECT_ID);
    g_signal_emit_by_name(mgr->session,
                          task->type == TX_TASK_DOWNLOAD ? "repo-http-fetched"
                                                         : "repo-http-uploaded",
                          task);
}

// Carries one task through the job manager. It holds a reference to the task, dropped by
// task_job_done or, if that never runs, by task_job_discard.
struct TaskJob {
    HttpTxTask *task;
    void (*work)(HttpTxTask *task);
    gboolean ran;  // task_job ran and gave back its busy count
};

// Runs on a worker thread. The result is not reported here; job is returned so that task_job_done
// gets it on the main loop.
void *task_job(void *data)
{
    TaskJob *job = (TaskJob *)data;
    // A task canceled before its job ran has nothing left to do.
    if (http_tx_task_get_runtime_state(job->task) != TX_RT_FINISHED)
        job->work(job->task);
    job->ran = TRUE;
    // Given back on the worker and not in the end handler, so http_tx_manager_stop can wait for
    // zero without the main loop having to run. The job's reference keeps the task alive past this
    // point.
    g_atomic_int_dec_and_test(&job->task->manager->busy_jobs);
    return job;
}

// An error outranks a cancellation: a task that failed and was also canceled ends as error. One
// with neither counts as finished, so the work must record an error for any failure.
void task_job_done(void *result)
{
    TaskJob *job = (TaskJob *)result;
    HttpTxTask *task = job->task;
    int state;
    if (http_tx_task_get_error(task) != SYNC_ERR_NONE)
        state = TX_STATE_ERROR;
    else if (http_tx_task_get_state(task) == TX_STATE_CANCELED)
        state = TX_STATE_CANCELED;
    else
        state = TX_STATE_FINISHED;
    report_end(task, state);
    // Dropped only after the report, since the signal hands the task to its handlers.
    http_tx_task_unref(task);
    g_free(job);
}

// A job whose end handler never runs (the daemon stopped before it): what
// it holds goes, and a job dropped from the queue before it ran is no
// longer busy, so the stop does not wait for it.
void task_job_discard(void *data)
{
    TaskJob *job = (TaskJob *)data;
    if (!job->ran)
        g_atomic_int_dec_and_test(&job->task->manager->busy_jobs);
    http_tx_task_unref(job->task);
    g_free(job);
}

// Under tasks_lock: takes the library's tasks out of both tables. A task
// still running is told to stop; its job keeps its own reference.
void remove_tasks_locked(HttpTxManager *mgr, const char *repo_id)
{
    for (GHashTable *table : {mgr->download_tasks, mgr->upload_tasks}) {
        HttpTxTask *old = (HttpTxTask *)g_hash_table_lookup(table, repo_id);
        if (!old)
            continue;
        // The state is read and changed under the same lock, so a task that has already ended
        // keeps its final state. The runtime state is passed on unchanged.
        if (old->state == TX_STATE_NORMAL)
            set_states_locked(old, TX_STATE_CANCELED, old->runtime_state);
        // Drops the table's reference, which may free the task; old must not be used after this.
        g_hash_table_remove(table, repo_id);
    }
}

// The references are taken before the lock is released, so a task removed from the table right
// afterwards stays valid for the caller, who gives the list to http_tx_task_list_free.
GList *list_tasks(HttpTxManager *mgr, GHashTable *table)
{
    g_mutex_lock(&mgr->tasks_lock);
    GList *tasks = g_hash_table_get_values(table);
    for (GList *l = tasks; l; l = l->next)
        http_tx_task_ref((HttpTxTask *)l->data);
    g_mutex_unlock(&mgr->tasks_lock);
    return tasks;
}

}  // namespace

// The block, fs, commit and branch managers are copied from the session here, so they must be set
// in it before this call. The tables own their keys and one reference to each task.
HttpTxManager *http_tx_manager_new(DrovikSession *session)
{
    HttpTxManager *mgr = g_new0(HttpTxManager, 1);
    mgr->session = session;
    mgr->block_mgr = session->block_mgr;
    mgr->fs_mgr = session->fs_mgr;
    mgr->commit_mgr = session->commit_mgr;
    mgr->branch_mgr = session->branch_mgr;
    g_mutex_init(&mgr->tasks_lock);
    g_mutex_init(&mgr->pools_lock);
    g_mutex_init(&mgr->ca_bundle_lock);
    mgr->download_tasks = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                                (GDestroyNotify)http_tx_task_unref);
    mgr->upload_tasks = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                              (GDestroyNotify)http_tx_task_unref);
    mgr->connection_pools = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                                  (GDestroyNotify)connection_pool_free);
    mgr->ca_bundle_path = g_build_filename(session->drov_dir, "ca-bundle.pem", NULL);
    // Group 1 of this pattern and the next captures the path: "File a/b.txt is locked" gives
    // "a/b.txt".
    mgr->locked_file_regex = compile("File (.+) is locked");
    mgr->folder_perm_regex =
        compile("Update to path (.+) is not allowed by folder permission settings");
    mgr->too_many_files_regex = compile("Too many files in library");
    tx_throttle_init(&mgr->upload_throttle);
    tx_throttle_init(&mgr->download_throttle);
    return mgr;
}

// No job may still be running: task_job updates busy_jobs in the manager after its work.
void http_tx_manager_free(HttpTxManager *mgr)
{
    if (!mgr)
        return;
    // The timer goes first because its callback walks the task tables, takes tasks_lock and ticks
    // the throttles, all of which are torn down below.
    drov_timer_free(&mgr->rate_timer);
    g_hash_table_destroy(mgr->download_tasks);
    g_hash_table_destroy(mgr->upload_tasks);
    g_hash_table_destroy(mgr->connection_pools);
    for (GRegex *re : {mgr->locked_file_regex, mgr->folder_perm_regex, mgr->too_many_files_regex})
        if (re)
            g_regex_unref(re);
    tx_throttle_clear(&mgr->upload_throttle);
    tx_throttle_clear(&mgr->download_throttle);
    g_mutex_clear(&mgr->tasks_lock);
    g_mutex_clear(&mgr->pools_lock);
    g_mutex_clear(&mgr->ca_bundle_lock);
    g_free(mgr->ca_bundle_path);
    g_free(mgr);
}

// Expects the session's event base and configuration to be ready. Fails only when the timer cannot
// be created.
int http_tx_manager_start(HttpTxManager *mgr)
{
    // Written again from the system's certificates on first use in this run.
    drov_unlink(mgr->ca_bundle_path);
    for (auto [key, throttle] : {std::pair{"upload_limit", &mgr->upload_throttle},
                                 {"download_limit", &mgr->download_throttle}}) {
        gboolean exists = FALSE;
        int limit = drovik_session_config_get_int(mgr->session, key, &exists);
        // A limit missing from the configuration is passed on as 0.
        tx_throttle_set_limit(throttle, exists ? limit : 0);
    }
    mgr->rate_timer = drov_timer_new(mgr->session->ev_base, rate_timer_cb, mgr, 1000);
    return mgr->rate_timer ? 0 : -1;
}

// Returns 0 when no job is left, or -1 if some still run at the deadline; the manager must then
// not be freed.
int http_tx_manager_stop(HttpTxManager *mgr)
{
    // Set before the cancellations: requests whose limits come from http_tx_manager_limits poll
    // this flag, including those that belong to no task.
    g_atomic_int_set(&mgr->stopping, 1);
    // Works on copied lists because http_tx_manager_cancel_task takes tasks_lock itself for each
    // task.
    GList *tasks = g_list_concat(http_tx_manager_list_downloads(mgr),
                                 http_tx_manager_list_uploads(mgr));
    for (GList *l = tasks; l; l = l->next) {
        HttpTxTask *task = (HttpTxTask *)l->data;
        http_tx_manager_cancel_task(mgr, task->repo_id, task->type);
    }
    http_tx_task_list_free(tasks);
    // Jobs observe cancellation within a request's time-out.
    gint64 end = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    // Looks every 10 ms for at most 30 seconds, so about 3000 times, and leaves as soon as the
    // count is zero.
    while (g_atomic_int_get(&mgr->busy_jobs) > 0 && g_get_monotonic_time() < end)
        g_usleep(10 * 1000);
    int busy = g_atomic_int_get(&mgr->busy_jobs);
    if (busy == 0)
        return 0;
    g_warning("%d transfer jobs still run after they were canceled.\n", busy);
    return -1;
}

// Adds the stop check to a copy of base and keeps its other limits; a stop function already in
// base is replaced. The result points to the manager, which must outlive the request using it.
HttpLimits http_tx_manager_limits(HttpTxManager *mgr, HttpLimits base)
{
    base.stop = [](void *m) -> gboolean {
        return g_atomic_int_get(&((HttpTxManager *)m)->stopping) != 0;
    };
    base.stop_data = mgr;
    return base;
}

// The table is copied, so the caller's struct may go, but what its data member points to must stay
// valid while tasks run.
void http_tx_manager_set_hooks(HttpTxManager *mgr, const HttpTxHooks *hooks)
{
    mgr->hooks = *hooks;
}

// The caller receives the first reference. The strings are copied, and an id longer than the
// repo_id array is cut to fit.
HttpTxTask *http_tx_task_new(HttpTxManager *mgr, int type, const char *repo_id,
                             int repo_version, const char *host, const char *token)
{
    HttpTxTask *task = g_new0(HttpTxTask, 1);
    task->manager = mgr;
    task->ref_count = 1;
    task->type = type;
    g_strlcpy(task->repo_id, repo_id, sizeof(task->repo_id));
    task->repo_version = repo_version;
    task->host = g_strdup(host);
    task->token = g_strdup(token);
    task->state = TX_STATE_NORMAL;
    task->runtime_state = TX_RT_INIT;
    task->error = SYNC_ERR_NONE;
    return task;
}

void http_tx_task_ref(HttpTxTask *task)
{
    g_atomic_int_inc(&task->ref_count);
}

// Accepts NULL. The task must not be touched afterwards unless the caller holds another reference.
void http_tx_task_unref(HttpTxTask *task)
{
    if (task && g_atomic_int_dec_and_test(&task->ref_count))
        task_free(task);
}

// A library has at most one task across both tables, so a new upload also replaces a running
// download. The caller keeps its own reference: a fresh task goes from 1 to 2 with the table's and
// 3 with the job's, and is back at 1 when scheduling fails.
int http_tx_manager_run_task(HttpTxManager *mgr, HttpTxTask *task,
                             void (*work)(HttpTxTask *task))
{
    g_mutex_lock(&mgr->tasks_lock);
    remove_tasks_locked(mgr, task->repo_id);
    GHashTable *table = task->type == TX_TASK_DOWNLOAD ? mgr->download_tasks : mgr->upload_tasks;
    http_tx_task_ref(task);  // the table's
    g_hash_table_insert(table, g_strdup(task->repo_id), task);
    g_mutex_unlock(&mgr->tasks_lock);

    TaskJob *job = g_new0(TaskJob, 1);
    job->task = task;
    job->work = work;
    http_tx_task_ref(task);  // the job's, dropped after the end handler
    // Counted before scheduling, because the job may run and give its count back before the call
    // returns.
    g_atomic_int_inc(&mgr->busy_jobs);
    if (drov_job_manager_schedule_job_full(mgr->session->job_mgr, task_job, task_job_done,
                                           task_job_discard, job) < 0) {
        g_atomic_int_dec_and_test(&mgr->busy_jobs);
        g_mutex_lock(&mgr->tasks_lock);
        // Another task may have taken this place since the lock was released, so the entry is
        // removed only if it is still this task.
        if (g_hash_table_lookup(table, task->repo_id) == task)
            g_hash_table_remove(table, task->repo_id);
        g_mutex_unlock(&mgr->tasks_lock);
        http_tx_task_unref(task);
        g_free(job);
        return -1;
    }
    return 0;
}

// Looks among the uploads first, then the downloads. The result may be a task that has ended; the
// caller must drop the reference it gets.
HttpTxTask *http_tx_manager_find_task(HttpTxManager *mgr, const char *repo_id)
{
    g_mutex_lock(&mgr->tasks_lock);
    HttpTxTask *task = (HttpTxTask *)g_hash_table_lookup(mgr->upload_tasks, repo_id);
    if (!task)
        task = (HttpTxTask *)g_hash_table_lookup(mgr->download_tasks, repo_id);
    if (task)
        http_tx_task_ref(task);
    g_mutex_unlock(&mgr->tasks_lock);
    return task;
}

GList *http_tx_manager_list_downloads(HttpTxManager *mgr)
{
    return list_tasks(mgr, mgr->download_tasks);
}

GList *http_tx_manager_list_uploads(HttpTxManager *mgr)
{
    return list_tasks(mgr, mgr->upload_tasks);
}

void http_tx_task_list_free(GList *tasks)
{
    g_list_free_full(tasks, (GDestroyNotify)http_tx_task_unref);
}

// Only marks the task; a running job has to notice through http_tx_task_is_canceled. The task
// stays in its table and its end is reported later by task_job_done.
void http_tx_manager_cancel_task(HttpTxManager *mgr, const char *repo_id, int type)
{
    g_mutex_lock(&mgr->tasks_lock);
    GHashTable *table = type == TX_TASK_DOWNLOAD ? mgr->download_tasks : mgr->upload_tasks;
    HttpTxTask *task = (HttpTxTask *)g_hash_table_lookup(table, repo_id);
    if (task && task->state != TX_STATE_NORMAL) {
        g_warning("Cannot cancel task not in NORMAL state.\n");
    } else if (task) {
        // A task whose job has not started ends here; the job only reports
        // that end, once, from the main loop.
        int rt = task->runtime_state == TX_RT_INIT ? TX_RT_FINISHED : task->runtime_state;
        set_states_locked(task, TX_STATE_CANCELED, rt);
    }
    g_mutex_unlock(&mgr->tasks_lock);
}

int http_tx_task_get_rate(HttpTxTask *task)
{
    return g_atomic_int_get(&task->rate);
}

int http_tx_task_get_state(HttpTxTask *task)
{
    return g_atomic_int_get(&task->state);
}

int http_tx_task_get_runtime_state(HttpTxTask *task)
{
    return g_atomic_int_get(&task->runtime_state);
}

// The value is the index into the names, so their order must follow the numbers of the state
// constants; values outside the array give "unknown".
const char *http_tx_task_state_name(int state)
{
    static const char *const names[] = {"normal", "canceled", "finished", "error"};
    return state >= 0 && state < (int)G_N_ELEMENTS(names) ? names[state] : "unknown";
}

const char *http_tx_task_rt_state_name(int rt_state)
{
    static const char *const names[] = {"init", "check", "commit", "fs",
                                        "data", "update-branch", "finished"};
    return rt_state >= 0 && rt_state < (int)G_N_ELEMENTS(names) ? names[rt_state] : "unknown";
}

// The current state is read under the lock and written back with the new runtime state. Without
// the lock, a cancellation arriving in between could be overwritten with normal.
void http_tx_task_set_runtime_state(HttpTxTask *task, int rt_state)
{
    g_mutex_lock(&task->manager->tasks_lock);
    set_states_locked(task, task->state, rt_state);
    g_mutex_unlock(&task->manager->tasks_lock);
}

gboolean http_tx_task_is_canceled(HttpTxTask *task)
{
    return http_tx_task_get_state(task) == TX_STATE_CANCELED;
}

// Overwrites an earlier error, unlike http_tx_task_set_error_if_none.
void http_tx_task_set_error(HttpTxTask *task, int error)
{
    g_atomic_int_set(&task->error, error);
}

// Compares and sets in one atomic step, so when several threads of a task fail, the first error
// stays and later ones, often mere consequences, are ignored.
void http_tx_task_set_error_if_none(HttpTxTask *task, int error)
{
    g_atomic_int_compare_and_exchange(&task->error, SYNC_ERR_NONE, error);
}

int http_tx_task_get_error(HttpTxTask *task)
{
    return g_atomic_int_get(&task->error);
}
