// The manager's three threads and the cleanup of deleted stores.
#include "repo-threads.h"

#include <errno.h>
#include <string.h>

#include "common/utils/dir-walk.h"
#include "common/utils/file-access.h"
#include "session.h"

namespace {

// Folders below deleted_store. In each, the cleanup expects one folder per store, in it folders of
// objects, and in those the files; delete_store, delete_prefix_dir and delete_file each handle one
// of these levels.
const char *const store_kinds[] = {"commits", "fs", "blocks"};

// Files deleted before a pause, and the pauses.
#define CLEANUP_FILES_PER_PAUSE 1000
#define CLEANUP_PAUSE_SECONDS 5
#define CLEANUP_ROUND_SECONDS 60
#define ENC_CHECK_DELAY_SECONDS 60

// Reads the flag under the lock that repo_threads_stop sets it under.
gboolean stopping(DrovRepoManager *mgr)
{
    g_mutex_lock(&mgr->thread_lock);
    gboolean stop = mgr->stopping;
    g_mutex_unlock(&mgr->thread_lock);
    return stop;
}

// State handed down through the nested directory walks as their data pointer.
struct Cleanup {
    DrovRepoManager *mgr;
    int deleted;  // since the last pause
    // Set when an object folder could not be walked; the store's folder then stays for a later
    // round.
    gboolean failed;
};

// The test is "greater than", so the pause comes at the 1001st file and the count starts again.
// Deleting 3003 files pauses three times, 15 seconds in all with the default sleep.
void count_deleted(Cleanup *c)
{
    if (++c->deleted > CLEANUP_FILES_PER_PAUSE) {
        c->mgr->sleep_func(c->mgr, CLEANUP_PAUSE_SECONDS);
        c->deleted = 0;
    }
}

// A file that cannot be deleted is not counted, and the walk goes on to the next one.
int delete_file(const char *dir, const char *name, void *data, gboolean *stop)
{
    Cleanup *c = (Cleanup *)data;
    g_autofree char *path = g_build_filename(dir, name, NULL);
    struct stat st;
    // Only files: a folder here is not the store's and stays.
    if (drov_stat(path, &st) == 0 && !S_ISDIR(st.st_mode) && drov_unlink(path) == 0)
        count_deleted(c);
    *stop = stopping(c->mgr);
    return 0;
}

int delete_prefix_dir(const char *dir, const char *name, void *data, gboolean *stop)
{
    Cleanup *c = (Cleanup *)data;
    g_autofree char *path = g_build_filename(dir, name, NULL);
    struct stat st;
    // What is not a folder at this level is unlinked directly and does not count towards the
    // pause.
    if (drov_stat(path, &st) < 0 || !S_ISDIR(st.st_mode)) {
        drov_unlink(path);
        return 0;
    }
    if (drov_traverse_directory(path, delete_file, c) < 0) {
        g_warning("Failed to open obj dir %s.\n", path);
        c->failed = TRUE;
        *stop = TRUE;
        return 0;
    }
    drov_remove_dir(path);
    *stop = stopping(c->mgr);
    return 0;
}

int delete_store(const char *dir, const char *name, void *data, gboolean *stop)
{
    Cleanup *c = (Cleanup *)data;
    g_autofree char *path = g_build_filename(dir, name, NULL);
    struct stat st;
    if (drov_stat(path, &st) < 0 || !S_ISDIR(st.st_mode))
        return 0;
    g_message("Removing store %s\n", path);
    // The same Cleanup serves all stores of a kind: the failure mark starts afresh for each store,
    // while the count of deleted files carries on.
    c->failed = FALSE;
    drov_traverse_directory(path, delete_prefix_dir, c);
    if (!c->failed)
        drov_remove_dir(path);
    *stop = stopping(c->mgr);
    return 0;
}

gpointer cleanup_thread(gpointer data)
{
    DrovRepoManager *mgr = (DrovRepoManager *)data;
    while (!stopping(mgr)) {
        repo_cleanup_deleted_stores(mgr);
        mgr->sleep_func(mgr, CLEANUP_ROUND_SECONDS);
    }
    return NULL;
}

// Handles requests one at a time, in queue order. The pop blocks without a timeout and does not
// watch mgr->stopping, so only a request without a path ends this thread; those queued before it
// are still handled.
gpointer office_thread(gpointer data)
{
    DrovRepoManager *mgr = (DrovRepoManager *)data;
    for (;;) {
        OfficeLockRequest *req = (OfficeLockRequest *)g_async_queue_pop(mgr->lock_office_job_queue);
        if (!req->path) {  // the stop request
            office_lock_request_free(req);
            return NULL;
        }
        repo_handle_office_request(mgr, req);
        office_lock_request_free(req);
    }
}

// Runs once. A stop during the delay skips the check altogether.
gpointer enc_check_thread(gpointer data)
{
    DrovRepoManager *mgr = (DrovRepoManager *)data;
    mgr->sleep_func(mgr, ENC_CHECK_DELAY_SECONDS);
    if (!stopping(mgr))
        repo_check_enc_repos(mgr);
    return NULL;
}

// failure is a printf format that must hold exactly one %s, for the error's message. On failure
// the result is NULL, and the other threads still run.
GThread *start_thread(const char *name, GThreadFunc func, DrovRepoManager *mgr,
                      const char *failure)
{
    GError *error = NULL;
    GThread *thread = g_thread_try_new(name, func, mgr, &error);
    if (!thread) {
        g_warning(failure, error->message);
        g_clear_error(&error);
    }
    return thread;
}

}  // namespace

void repo_thread_sleep(DrovRepoManager *mgr, unsigned int seconds)
{
    // Monotonic time, which g_cond_wait_until expects, keeps the pause unaffected by changes of
    // the system clock.
    gint64 end = g_get_monotonic_time() + (gint64)seconds * G_USEC_PER_SEC;
    g_mutex_lock(&mgr->thread_lock);
    // The wait can wake without cause, so it is repeated until the stop flag is set or the end
    // time passes. Checking the flag under the lock means a stop just before the wait is not
    // missed.
    while (!mgr->stopping && g_cond_wait_until(&mgr->thread_cond, &mgr->thread_lock, end))
        ;
    g_mutex_unlock(&mgr->thread_lock);
}

void repo_threads_start(DrovRepoManager *mgr)
{
    mgr->threads[0] = start_thread("repo-cleanup", cleanup_thread, mgr,
                                   "Failed to start cleanup thread: %s\n");
    mgr->threads[1] = start_thread("repo-office-lock", office_thread, mgr,
                                   "Failed to start lock office file thread: %s\n");
    mgr->threads[2] = start_thread("repo-enc-check", enc_check_thread, mgr,
                                   "Failed to start check enc blocks thread: %s\n");
}

void repo_threads_stop(DrovRepoManager *mgr)
{
    g_mutex_lock(&mgr->thread_lock);
    mgr->stopping = TRUE;
    // Broadcast, because the cleanup and the check thread may both be asleep on this condition.
    g_cond_broadcast(&mgr->thread_cond);
    g_mutex_unlock(&mgr->thread_lock);
    // The office thread waits on its queue, not on the condition. The zeroed request has a NULL
    // path, which is its signal to end; without it the join below would hang.
    if (mgr->threads[1])
        g_async_queue_push(mgr->lock_office_job_queue, g_new0(OfficeLockRequest, 1));
    for (GThread *&t : mgr->threads) {
        if (t)
            g_thread_join(t);
        // A cleared slot makes a second call skip the join.
        t = NULL;
    }
}

void repo_cleanup_deleted_stores(DrovRepoManager *mgr)
{
    for (const char *kind : store_kinds) {
        g_autofree char *dir = g_build_filename(mgr->session->deleted_store, kind, NULL);
        // Counting starts anew for each kind.
        Cleanup c = {mgr, 0, FALSE};
        if (drov_traverse_directory(dir, delete_store, &c) < 0)
            g_warning("Failed to open store dir %s: %s.\n", dir, g_strerror(errno));
        if (stopping(mgr))
            return;
    }
}
