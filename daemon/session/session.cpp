/*
 * Creates the session object and takes it down again. Creation goes from directories to the data
 * directory's lock, then config.db, the event loop and the managers; a failure on the way drops
 * the object, and the finalizer releases whatever was set by then. drovik_session_close stops the
 * managers and closes the databases ahead of the finalizer, which repeats the release steps, so
 * these must bear a second run. The directory lock is held until the finalizer.
 */
#include "session.h"

#include <errno.h>
#include <event2/event.h>
#include <event2/thread.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

#include "common/utils/file-access.h"
#include "common/utils/paths.h"
#include "session-config.h"
#include "session-lock.h"
#include "session-managers.h"

DrovikSession *drovik = NULL;

G_DEFINE_TYPE(DrovikSession, drovik_session, G_TYPE_OBJECT)

namespace {

void drovik_session_finalize(GObject *object)
{
    DrovikSession *s = DROVIK_SESSION(object);
    drovik_session_free_managers(s);
    drovik_session_config_close(s);
    drovik_proxy_config_clear(&s->proxy);
    g_mutex_clear(&s->config_lock);
    if (s->ev_base)
        event_base_free(s->ev_base);
    // Given up only after config.db is closed, so that another daemon cannot open it earlier. The
    // test is >= 0 because 0 is a valid descriptor; -1 means that no lock was taken.
    if (s->lock_fd >= 0)
        drov_close(s->lock_fd);
    for (char *p : {s->client_id, s->client_name, s->drov_dir, s->tmp_file_dir,
                    s->worktree_dir, s->config_dir, s->deleted_store,
                    s->rpc_pipe_path})
        g_free(p);
    G_OBJECT_CLASS(drovik_session_parent_class)->finalize(object);
}

// Creates dir with its parents; the warning names which directory failed.
int ensure_dir(const char *dir, const char *what)
{
    if (drov_file_test(dir, G_FILE_TEST_IS_DIR) || drov_mkdir_with_parents(dir) == 0)
        return 0;
    // what is itself the format string, so it must be a literal with exactly one %s, for dir.
    g_warning(what, dir);
    return -1;
}

int create_dirs(DrovikSession *s)
{
    if (ensure_dir(s->drov_dir, "Config dir %s does not exist and is unable to create\n") < 0)
        return -1;
    // The data directory holds config.db with the proxy password and the
    // libraries' tokens: the user's alone.
    if (drov_chmod(s->drov_dir, 0700) < 0) {
        g_warning("Failed to restrict access to %s: %s.\n", s->drov_dir,
                  g_strerror(errno));
        return -1;
    }
    // The temp and deleted-store directories lie inside the data directory and are made only after
    // access to it was restricted.
    if (ensure_dir(s->worktree_dir, "Worktree %s does not exist and is unable to create\n") < 0 ||
        ensure_dir(s->tmp_file_dir, "Temp file dir %s does not exist and is unable to create\n") < 0)
        return -1;
    for (const char *sub : {"", "commits", "fs", "blocks"}) {
        char *dir = g_build_filename(s->deleted_store, sub, NULL);
        int ret = ensure_dir(dir, "Directory %s does not exist and is unable to create\n");
        g_free(dir);
        if (ret < 0)
            return -1;
    }
    return 0;
}

gboolean set_dirs(DrovikSession *s, const char *drov_dir,
                  const char *worktree_dir, const char *config_dir)
{
    // Stored before the check, so when one path fails the finalizer still frees the others.
    s->drov_dir = drov_expand_path(drov_dir);
    s->worktree_dir = drov_expand_path(worktree_dir);
    s->config_dir = drov_expand_path(config_dir);
    if (!s->drov_dir || !s->worktree_dir || !s->config_dir) {
        g_warning("Directory path too long.\n");
        return FALSE;
    }
    s->tmp_file_dir = g_build_filename(s->drov_dir, "tmpfiles", NULL);
    s->deleted_store = g_build_filename(s->drov_dir, "deleted_store", NULL);
    return TRUE;
}

// Handlers get one pointer argument and return nothing. The class offset of 0 means that there is
// no default handler, so an emission reaches connected handlers only.
void add_signal(GObjectClass *klass, const char *name)
{
    g_signal_new(name, G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, NULL,
                 NULL, NULL, G_TYPE_NONE, 1, G_TYPE_POINTER);
}

}  // namespace

static void drovik_session_class_init(DrovikSessionClass *klass)
{
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    object_class->finalize = drovik_session_finalize;
    for (const char *name : {"repo-http-fetched", "repo-http-uploaded",
                             "repo-committed", "repo-fetched", "repo-uploaded"})
        add_signal(object_class, name);
}

static void drovik_session_init(DrovikSession *s)
{
    // GObject zero-fills a new instance, so only fields whose unset state is not zero need a value
    // here. The mutex must be ready before any early failure, because the finalizer locks it to
    // close the configuration.
    g_mutex_init(&s->config_lock);
    s->lock_fd = -1;
    s->proxy.port = -1;
}

DrovikSession *drovik_session_new(const char *drov_dir, const char *worktree_dir,
                                  const char *config_dir)
{
    DrovikSession *s = DROVIK_SESSION(g_object_new(DROVIK_TYPE_SESSION, NULL));
    // The order matters: the lock file lies in a directory that create_dirs makes, and the lock is
    // held before config.db is opened, so a second daemon gives up without touching the database.
    if (!set_dirs(s, drov_dir, worktree_dir, config_dir) || create_dirs(s) < 0 ||
        (s->lock_fd = drovik_session_lock_data_dir(s->drov_dir)) < 0) {
        g_object_unref(s);
        return NULL;
    }
    char *db_path = g_build_filename(s->drov_dir, "config.db", NULL);
    s->config_db = drovik_config_open_db(db_path);
    g_free(db_path);
    if (!s->config_db) {
        g_warning("Failed to open config db.\n");
        g_object_unref(s);
        return NULL;
    }
    // RPC threads and signals end the loop from outside the main thread.
    evthread_use_pthreads();
    // Made after evthread_use_pthreads, because libevent gives locks only to bases created after
    // that call.
    s->ev_base = event_base_new();
    if (!s->ev_base || drovik_session_create_managers(s) < 0) {
        g_object_unref(s);
        return NULL;
    }
    return s;
}

gboolean drovik_session_is_started(DrovikSession *session)
{
    // Pairs with the atomic set in start_job_done, so it can be asked from any thread.
    return g_atomic_int_get(&session->started) != 0;
}

void drovik_session_request_stop(DrovikSession *session)
{
    // Only tells the loop to end after the callback it is running; stopping the managers is left
    // to drovik_session_close.
    event_base_loopbreak(session->ev_base);
}

void drovik_session_close(DrovikSession *session)
{
    drovik_session_stop_managers(session);
    drovik_session_free_managers(session);
    // Workers that are still running may read settings, so the database stays open for them.
    if (!session->workers_outlived_stop)
        drovik_session_config_close(session);
}
