#pragma once
// Runs slow work on a pool thread and its completion on the main loop.
#include <glib.h>

struct DrovikSession;
struct DrovJobManager;

typedef void *(*DrovJobThreadFunc)(void *data);
typedef void (*DrovJobDoneFunc)(void *result);

#define DROVIK_JOB_THREADS 50
// How long the daemon's stop waits for running jobs: well within the time
// the applet gives the daemon to end before it kills it.
#define DROVIK_JOB_STOP_WAIT_MS 5000

DrovJobManager *drov_job_manager_new(DrovikSession *session, int max_threads);
// After the main loop has ended: asks running jobs to stop at their next
// safe point (drov_job_manager_stopping), lets queued ones end without
// running, and waits up to wait_ms for all of them. 0 once none runs; -1,
// logged, while some still do: nothing they use may be freed then.
int drov_job_manager_stop(DrovJobManager *mgr, int wait_ms);
// TRUE once the stop has begun (FALSE for NULL): long work checks it
// between files or blocks and gives up, leaving things as they were.
gboolean drov_job_manager_stopping(DrovJobManager *mgr);
// Stops (as above, if not done yet) and frees the manager. Completions that
// never ran hand their job's result (its data when the work never ran) to
// the job's discard function. Kept, and logged, while a job still runs.
void drov_job_manager_free(DrovJobManager *mgr);

// work(data) runs on a pool thread, then done(result) on the main loop.
// 0, or -1 when nothing was scheduled.
int drov_job_manager_schedule_job(DrovJobManager *mgr, DrovJobThreadFunc work,
                                  DrovJobDoneFunc done, void *data);
// The same; discard frees what done would have been given when the daemon
// stops before done runs.
int drov_job_manager_schedule_job_full(DrovJobManager *mgr, DrovJobThreadFunc work,
                                       DrovJobDoneFunc done, GDestroyNotify discard,
                                       void *data);
