#include "daemon/job-mgr.h"

#include <errno.h>
#include <event2/event.h>
#include <string.h>

#include "common/utils/pipe.h"
#include "daemon/session.h"

struct DrovJobManager {
    DrovikSession *session;
    GThreadPool *pool;
};

namespace {

struct DrovJob {
    DrovJobManager *mgr;
    int pipefd[2];  // the pool thread writes one byte to [1] when done
    DrovJobThreadFunc work;
    DrovJobDoneFunc done;
    void *data;
    void *result;
};

void job_thread(gpointer data, gpointer)
{
    DrovJob *job = (DrovJob *)data;
    job->result = job->work(job->data);
    if (drov_pipe_write_full(job->pipefd[1], "a", 1) != 1)
        g_warning("[Job Manager] write to pipe error: %s\n", strerror(errno));
}

void job_done_cb(evutil_socket_t fd, short, void *data)
{
    DrovJob *job = (DrovJob *)data;
    char buf[1];
    if (drov_pipe_read_full(fd, buf, 1) != 1)
        g_warning("[Job Manager] read pipe error: %s\n", strerror(errno));
    drov_pipe_close(job->pipefd[0]);
    drov_pipe_close(job->pipefd[1]);
    if (job->done)
        job->done(job->result);
    g_free(job);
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
    return mgr;
}

void drov_job_manager_free(DrovJobManager *mgr)
{
    if (!mgr)
        return;
    g_thread_pool_free(mgr->pool, TRUE, FALSE);
    g_free(mgr);
}

int drov_job_manager_schedule_job(DrovJobManager *mgr, DrovJobThreadFunc work,
                                  DrovJobDoneFunc done, void *data)
{
    DrovJob *job = g_new0(DrovJob, 1);
    job->mgr = mgr;
    job->work = work;
    job->done = done;
    job->data = data;
    if (drov_pipe(job->pipefd) < 0) {
        g_warning("[Job Manager] pipe error: %s\n", strerror(errno));
        g_free(job);
        return -1;
    }
    // Registered before the push so that a fast job cannot finish unseen.
    if (event_base_once(mgr->session->ev_base, job->pipefd[0], EV_READ,
                        job_done_cb, job, NULL) < 0) {
        g_warning("[Job Manager] failed to watch job pipe.\n");
        drov_pipe_close(job->pipefd[0]);
        drov_pipe_close(job->pipefd[1]);
        g_free(job);
        return -1;
    }
    g_thread_pool_push(mgr->pool, job, NULL);
    return 0;
}
