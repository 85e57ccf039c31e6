/*
 * Carries each job from the main loop to a pool thread and back through a pipe of its own.
 * Scheduling registers a read event and pushes the job; the thread runs the work and writes one
 * byte, which wakes the main loop to free the job and call its completion. The manager counts jobs
 * in the pool separately from jobs whose completion is due, because stopping waits for the first
 * and freeing has to discard the second.
 */
#include "job-mgr.h"

#include <errno.h>
#include <event2/event.h>
#include <string.h>

#include "common/utils/pipe.h"
#include "session.h"

struct DrovJobManager {
    DrovikSession *session;
    GThreadPool *pool;
    gint stopping;       // atomic: set by drov_job_manager_stop
    GMutex lock;         // guards the two below
    GCond all_ended;     // signalled when in_pool drops to 0
    int in_pool;         // jobs pushed whose thread function has not returned
    GHashTable *unfinished;  // DrovJob whose completion has not run
};

namespace {

struct DrovJob {
    DrovJobManager *mgr;
    int pipefd[2];  // the pool thread writes one byte to [1] when done
    struct event *ev;
    DrovJobThreadFunc work;
    DrovJobDoneFunc done;
    GDestroyNotify discard;
    void *data;
    void *result;
    gboolean ran;
};

void job_free(DrovJob *job)
{
    // The event goes first: it still refers to the read end, which must not be closed while
    // libevent watches it.
    if (job->ev)
        event_free(job->ev);
    drov_pipe_close(job->pipefd[0]);
    drov_pipe_close(job->pipefd[1]);
    g_free(job);
}

void job_thread(gpointer data, gpointer)
{
    DrovJob *job = (DrovJob *)data;
    // The job may be freed on the main loop as soon as the byte is written.
    DrovJobManager *mgr = job->mgr;
    // A job still queued when the stop begins skips its work but takes the rest of the path, so
    // in_pool still reaches 0. ran stays FALSE, which tells discard_unfinished to hand over data,
    // not result.
    if (!g_atomic_int_get(&mgr->stopping)) {
        job->result = job->work(job->data);
        job->ran = TRUE;
    }
    if (drov_pipe_write_full(job->pipefd[1], "a", 1) != 1)
        g_warning("[Job Manager] write to pipe error: %s\n", strerror(errno));
    // Counted down only after the pipe write: once in_pool is 0, no pool thread touches a job
    // again and the leftovers can be freed.
    g_mutex_lock(&mgr->lock);
    if (--mgr->in_pool == 0)
        g_cond_broadcast(&mgr->all_ended);
    g_mutex_unlock(&mgr->lock);
}

void job_done_cb(evutil_socket_t fd, short, void *data)
{
    DrovJob *job = (DrovJob *)data;
    char buf[1];
    if (drov_pipe_read_full(fd, buf, 1) != 1)
        g_warning("[Job Manager] read pipe error: %s\n", strerror(errno));
    DrovJobManager *mgr = job->mgr;
    g_mutex_lock(&mgr->lock);
    g_hash_table_remove(mgr->unfinished, job);
    g_mutex_unlock(&mgr->lock);
    // Copied out because the job is freed before done runs. The lock is released by then too, so
    // done may schedule another job without deadlocking.
    DrovJobDoneFunc done = job->done;
    void *result = job->result;
    job_free(job);
    if (done)
        done(result);
}

// Jobs whose completion will never run: what they hold goes to discard.
void discard_unfinished(DrovJobManager *mgr)
{
    GHashTableIter it;
    gpointer key;
    g_hash_table_iter_init(&it, mgr->unfinished);
    while (g_hash_table_iter_next(&it, &key, NULL)) {
        DrovJob *job = (DrovJob *)key;
        if (job->discard)
            job->discard(job->ran ? job->result : job->data);
        // The table still holds this key after the free, which works because direct hashing never
        // dereferences keys. No lock is needed, as the pool has already been shut down.
        job_free(job);
    }
    g_hash_table_remove_all(mgr->unfinished);
}

}  // namespace

DrovJobManager *drov_job_manager_new(DrovikSession *session, int max_threads)
{
    GError *error = NULL;
    GThreadPool *pool = g_thread_pool_new(job_thread, NULL, max_threads, FALSE,
                                          &error);
    if (!pool) {
        g_warning("Failed to create job thread pool: %s.\n", error->message);
        g_error_free(error);
        return NULL;
    }
    DrovJobManager *mgr = g_new0(DrovJobManager, 1);
    mgr->session = session;
    mgr->pool = pool;
    g_mutex_init(&mgr->lock);
    g_cond_init(&mgr->all_ended);
    mgr->unfinished = g_hash_table_new(g_direct_hash, g_direct_equal);
    return mgr;
}

gboolean drov_job_manager_stopping(DrovJobManager *mgr)
{
    return mgr && g_atomic_int_get(&mgr->stopping);
}

int drov_job_manager_stop(DrovJobManager *mgr, int wait_ms)
{
    if (!mgr)
        return 0;
    g_atomic_int_set(&mgr->stopping, 1);
    // The deadline is fixed once, so a spurious wakeup does not extend the wait: 5000 ms becomes
    // 5000000 us from now, however often the loop turns.
    gint64 end = g_get_monotonic_time() + (gint64)wait_ms * 1000;
    g_mutex_lock(&mgr->lock);
    while (mgr->in_pool > 0 && g_cond_wait_until(&mgr->all_ended, &mgr->lock, end))
        ;
    int left = mgr->in_pool;
    g_mutex_unlock(&mgr->lock);
    if (left == 0)
        return 0;
    g_warning("[Job Manager] %d jobs still run %d ms after they were asked to stop.\n", left,
              wait_ms);
    return -1;
}

void drov_job_manager_free(DrovJobManager *mgr)
{
    if (!mgr)
        return;
    // A job still running holds the manager and whatever its work reaches.
    if (drov_job_manager_stop(mgr, DROVIK_JOB_STOP_WAIT_MS) < 0) {
        g_warning("[Job Manager] kept for the jobs that still run.\n");
        return;
    }
    // Waiting for the pool matters even with in_pool at 0: the last thread may still be inside its
    // unlock of mgr->lock, which is cleared below.
    g_thread_pool_free(mgr->pool, FALSE, TRUE);
    discard_unfinished(mgr);
    g_hash_table_destroy(mgr->unfinished);
    g_cond_clear(&mgr->all_ended);
    g_mutex_clear(&mgr->lock);
    g_free(mgr);
}

int drov_job_manager_schedule_job_full(DrovJobManager *mgr, DrovJobThreadFunc work,
                                       DrovJobDoneFunc done, GDestroyNotify discard,
                                       void *data)
{
    // On either failure path only the job itself is freed; discard is not called, so data still
    // belongs to the caller after -1.
    DrovJob *job = g_new0(DrovJob, 1);
    job->mgr = mgr;
    job->work = work;
    job->done = done;
    job->discard = discard;
    job->data = data;
    if (drov_pipe(job->pipefd) < 0) {
        g_warning("[Job Manager] pipe error: %s\n", strerror(errno));
        // Not job_free: the descriptors are still unset here, and it would try to close them.
        g_free(job);
        return -1;
    }
    // Watched before the push so that a fast job cannot finish unseen.
    job->ev = event_new(mgr->session->ev_base, job->pipefd[0], EV_READ, job_done_cb, job);
    if (!job->ev || event_add(job->ev, NULL) < 0) {
        g_warning("[Job Manager] failed to watch job pipe.\n");
        job_free(job);
        return -1;
    }
    g_mutex_lock(&mgr->lock);
    g_hash_table_add(mgr->unfinished, job);
    // Counted before the push; otherwise a fast thread could decrement first, and a stop could see
    // 0 while a job is on its way.
    mgr->in_pool++;
    g_mutex_unlock(&mgr->lock);
    g_thread_pool_push(mgr->pool, job, NULL);
    return 0;
}

int drov_job_manager_schedule_job(DrovJobManager *mgr, DrovJobThreadFunc work,
                                  DrovJobDoneFunc done, void *data)
{
    return drov_job_manager_schedule_job_full(mgr, work, done, NULL, data);
}
