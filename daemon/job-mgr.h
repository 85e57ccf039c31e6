#pragma once
// Runs slow work on a pool thread and its completion on the main loop.
#include <glib.h>

struct DrovikSession;
struct DrovJobManager;

typedef void *(*DrovJobThreadFunc)(void *data);
typedef void (*DrovJobDoneFunc)(void *result);

#define DROVIK_JOB_THREADS 50

DrovJobManager *drov_job_manager_new(DrovikSession *session, int max_threads);
// Drops queued work at once; running work is not waited for.
void drov_job_manager_free(DrovJobManager *mgr);

// work(data) runs on a pool thread, then done(result) on the main loop.
// 0, or -1 when nothing was scheduled.
int drov_job_manager_schedule_job(DrovJobManager *mgr, DrovJobThreadFunc work,
                                  DrovJobDoneFunc done, void *data);
