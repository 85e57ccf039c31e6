// The monitor thread and its command channel: callers write fixed-size
// command records into cmd_pipe and read a 4-byte result back.
#include "common/worktree/wt-monitor-priv.h"
#include "common/utils/file-access.h"
#include "common/utils/pipe.h"
#include "common/utils/text.h"

#include <errno.h>
#include <initializer_list>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>

namespace {

// Runs one thread that owns the directory watches of the registered worktrees and carries out
// commands from other threads. send_command writes a command and blocks for its result, while
// monitor_thread polls the command pipe and the watch descriptor, passes change records to
// wt_handle_record and retries worktrees that were lost. Events end up in the WTStatus of a
// library, which callers fetch by id. While the thread runs, it alone changes the repos table, so
// it locks for table access but keeps using entries after unlocking. A monitor is created,
// started, used and then freed, which ends the thread.
enum { CMD_WATCH = 0, CMD_UNWATCH = 1, CMD_REFRESH = 2, CMD_QUIT = 100 };

constexpr size_t kCmdSize = 4140;
constexpr int kRearmMs = 1000;
constexpr int kMoveWaitMs = 50;

struct WatchCommand {
    int type;
    char repo_id[37];
    char worktree[4099];
};
// 4 bytes of type, 37 of id and 4099 of path make 4140 without padding. Both ends of the pipe
// transfer exactly this struct, so a changed field needs a new total.
static_assert(sizeof(WatchCommand) == kCmdSize);

void watch_repo_free(WatchRepo *repo)
{
    g_free(repo->repo_id);
    g_free(repo->worktree);
    wt_status_unref(repo->status);
    g_free(repo);
}

void watch_dir_free(WatchDir *dir)
{
    g_free(dir->rel);
    g_free(dir);
}

int arm_repo(DrovWTMonitorPriv *priv, WatchRepo *repo)
{
    struct stat st;
    if (drov_lstat(repo->worktree, &st) < 0 || !S_ISDIR(st.st_mode))
        return -1;
    // The result is not used: -1 can mean that only a subfolder failed, for which an overflow
    // event is already queued, and 0 can mean that the root has just vanished. root_wd tells
    // whether the worktree itself is watched.
    wt_watch_tree(priv, repo, "");
    if (repo->root_wd < 0)
        return -1;
    // Queued after the watches are set, so that changes from before them fall to the scan and
    // later ones arrive as records.
    wt_status_queue_event(repo->status, wt_event_new(WT_KIND_SCAN, "", NULL));
    return 0;
}

int handle_watch(DrovWTMonitorPriv *priv, const WatchCommand *cmd)
{
    // The lock can be dropped between this check and the insert because this thread is the table's
    // only writer. A known id keeps its entry, worktree path included.
    g_mutex_lock(&priv->lock);
    gboolean known = g_hash_table_contains(priv->repos, cmd->repo_id);
    g_mutex_unlock(&priv->lock);
    if (known)
        return 0;
    WatchRepo *repo = g_new0(WatchRepo, 1);
    repo->repo_id = g_strdup(cmd->repo_id);
    repo->worktree = g_strdup(cmd->worktree);
    repo->status = wt_status_new(cmd->repo_id);
    repo->root_wd = -1;
    if (arm_repo(priv, repo) < 0) {
        g_warning("[wt mon] failed to watch worktree of repo %s.\n", cmd->repo_id);
        wt_unwatch_repo_dirs(priv, repo);
        watch_repo_free(repo);
        return -1;
    }
    g_mutex_lock(&priv->lock);
    g_hash_table_insert(priv->repos, g_strdup(cmd->repo_id), repo);
    g_mutex_unlock(&priv->lock);
    g_debug("[wt mon] add watch for repo %s\n", cmd->repo_id);
    return 0;
}

int handle_unwatch(DrovWTMonitorPriv *priv, const WatchCommand *cmd)
{
    g_mutex_lock(&priv->lock);
    gpointer key = NULL, value = NULL;
    // Stealing skips the table's free functions: the entry must outlive its WatchDir entries and
    // pending move, which point to it, so it is freed after them. The key copy is freed by hand.
    // An unknown id leaves value NULL and still succeeds.
    g_hash_table_steal_extended(priv->repos, cmd->repo_id, &key, &value);
    g_mutex_unlock(&priv->lock);
    g_free(key);
    WatchRepo *repo = (WatchRepo *)value;
    if (repo) {
        wt_unwatch_repo_dirs(priv, repo);
        watch_repo_free(repo);
    }
    return 0;
}

// Worktrees that vanished are watched again once they are back; a fresh
// scan covers whatever happened meanwhile.
gboolean rearm_lost(DrovWTMonitorPriv *priv)
{
    gboolean waiting = FALSE;
    g_mutex_lock(&priv->lock);
    GList *repos = g_hash_table_get_values(priv->repos);
    g_mutex_unlock(&priv->lock);
    for (GList *l = repos; l; l = l->next) {
        WatchRepo *repo = (WatchRepo *)l->data;
        if (repo->root_wd >= 0)
            continue;
        // Watches on subfolders can outlast the root's; they are dropped so that no stale path
        // stays in dirs when the tree is walked anew.
        wt_unwatch_repo_dirs(priv, repo);
        if (arm_repo(priv, repo) < 0)
            waiting = TRUE;
        else
            g_message("[wt mon] watching worktree of repo %s again.\n", repo->repo_id);
    }
    g_list_free(repos);
    return waiting;
}

void handle_records(const DirWatchRecord *rec, void *data)
{
    wt_handle_record((DrovWTMonitorPriv *)data, rec);
}

// A failing notification descriptor is replaced; everything is watched
// again and every library rescans, so nothing is lost silently.
void rebuild_watch(DrovWTMonitorPriv *priv)
{
    g_critical("[wt mon] reading change notifications failed: %s; re-arming.\n",
               g_strerror(errno));
    DirWatch *fresh = dir_watch_new();
    if (!fresh) {
        g_critical("[wt mon] cannot re-create the watch: %s.\n", g_strerror(errno));
        return;
    }
    // Watch numbers belong to the old descriptor, and the new one may hand out the same numbers.
    // Entries left here could make the re-arm remove fresh watches.
    g_hash_table_remove_all(priv->dirs);
    dir_watch_free(priv->watch);
    priv->watch = fresh;
    g_mutex_lock(&priv->lock);
    GList *repos = g_hash_table_get_values(priv->repos);
    g_mutex_unlock(&priv->lock);
    for (GList *l = repos; l; l = l->next)
        ((WatchRepo *)l->data)->root_wd = -1;
    g_list_free(repos);
    rearm_lost(priv);
    wt_queue_overflow_all(priv);
}

gboolean handle_command(DrovWTMonitor *monitor)
{
    WatchCommand cmd;
    gssize n = drov_pipe_read_full(monitor->cmd_pipe[0], &cmd, sizeof(cmd));
    if (n != (gssize)sizeof(cmd)) {
        g_warning("[wt mon] command pipe closed; monitor thread ends.\n");
        return FALSE;
    }
    cmd.repo_id[sizeof(cmd.repo_id) - 1] = '\0';
    cmd.worktree[sizeof(cmd.worktree) - 1] = '\0';
    g_debug("recevied a pipe cmd, type %d for repo %s\n", cmd.type, cmd.repo_id);
    int result;
    switch (cmd.type) {
    case CMD_WATCH: result = handle_watch(monitor->priv, &cmd); break;
    case CMD_UNWATCH: result = handle_unwatch(monitor->priv, &cmd); break;
    case CMD_REFRESH: result = 0; break;
    case CMD_QUIT: result = 0; break;
    default: return TRUE;
    }
    if (drov_pipe_write_full(monitor->res_pipe[1], &result, sizeof(result)) !=
        sizeof(result))
        g_warning("[wt mon] fail to write command result.\n");
    // A quit is answered before the thread ends, since send_command waits for a result in that
    // case too.
    return cmd.type != CMD_QUIT;
}

gpointer monitor_thread(gpointer data)
{
    DrovWTMonitor *monitor = (DrovWTMonitor *)data;
    DrovWTMonitorPriv *priv = monitor->priv;
    gboolean waiting_rearm = FALSE;
    for (;;) {
        // Set up anew each round because rebuild_watch may have replaced the descriptor. revents
        // starts at 0, so an interrupted poll falls through with nothing to read.
        struct pollfd fds[2] = {{monitor->cmd_pipe[0], POLLIN, 0},
                                {dir_watch_fd(priv->watch), POLLIN, 0}};
        // A pending move waits 50 ms for its other half; otherwise a missing worktree is retried
        // after 1000 ms, and with neither the thread sleeps until there is input.
        int timeout = priv->move.pending ? kMoveWaitMs
                      : waiting_rearm    ? kRearmMs
                                         : -1;
        int n = poll(fds, 2, timeout);
        if (n < 0 && errno != EINTR) {
            g_critical("[wt mon] poll failed: %s.\n", g_strerror(errno));
            g_usleep(100 * 1000);
            continue;
        }
        if (n == 0)
            wt_flush_pending_move(priv);
        if (fds[1].revents & POLLIN) {
            if (dir_watch_read(priv->watch, handle_records, priv) < 0)
                rebuild_watch(priv);
        }
        // A hangup counts as input, so a closed pipe is read, comes up short and ends the loop.
        if ((fds[0].revents & (POLLIN | POLLHUP)) && !handle_command(monitor))
            break;
        waiting_rearm = rearm_lost(priv);
    }
    return NULL;
}

int send_command(DrovWTMonitor *monitor, int type, const char *repo_id,
                 const char *worktree)
{
    WatchCommand cmd = {};
    cmd.type = type;
    drov_bounded_copy(cmd.repo_id, repo_id, sizeof(cmd.repo_id));
    // Rejected rather than cut, because a truncated path would name a different place.
    if (worktree && strlen(worktree) > 4095) {
        g_warning("[wt mon] worktree path too long: %s.\n", worktree);
        return -1;
    }
    if (worktree)
        drov_bounded_copy(cmd.worktree, worktree, sizeof(cmd.worktree));
    int result = -1;
    // Results carry no id, so the lock covers the write and the read together; otherwise two
    // callers could take each other's answer. The call must not be made on the monitor thread,
    // which has to reply, or with priv->lock held, which the handlers take.
    g_mutex_lock(&monitor->cmd_lock);
    if (drov_pipe_write_full(monitor->cmd_pipe[1], &cmd, sizeof(cmd)) != sizeof(cmd))
        g_warning("[wt mon] fail to write command pipe.\n");
    else if (drov_pipe_read_full(monitor->res_pipe[0], &result, sizeof(result)) !=
             sizeof(result)) {
        g_warning("[wt mon] fail to read result pipe.\n");
        result = -1;
    }
    g_mutex_unlock(&monitor->cmd_lock);
    return result;
}

}  // namespace

DrovWTMonitor *drov_wt_monitor_new(void *session)
{
    DrovWTMonitor *monitor = g_new0(DrovWTMonitor, 1);
    monitor->session = session;
    // -1 marks an end that is not open, so drov_wt_monitor_free can also clean up a monitor that
    // was never started.
    monitor->cmd_pipe[0] = monitor->cmd_pipe[1] = -1;
    monitor->res_pipe[0] = monitor->res_pipe[1] = -1;
    g_mutex_init(&monitor->cmd_lock);
    DrovWTMonitorPriv *priv = g_new0(DrovWTMonitorPriv, 1);
    g_mutex_init(&priv->lock);
    priv->repos = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                        (GDestroyNotify)watch_repo_free);
    priv->dirs = g_hash_table_new_full(g_direct_hash, g_direct_equal, NULL,
                                       (GDestroyNotify)watch_dir_free);
    monitor->priv = priv;
    return monitor;
}

int drov_wt_monitor_start(DrovWTMonitor *monitor)
{
    if (drov_pipe(monitor->cmd_pipe) < 0) {
        g_warning("[wt mon] failed to create command pipe: %s.\n", g_strerror(errno));
        return -1;
    }
    if (drov_pipe(monitor->res_pipe) < 0) {
        g_warning("[wt mon] failed to create result pipe: %s.\n", g_strerror(errno));
        return -1;
    }
    monitor->priv->watch = dir_watch_new();
    if (!monitor->priv->watch) {
        g_warning("[wt mon] failed to create the directory watch: %s.\n",
                  g_strerror(errno));
        return -1;
    }
    GError *error = NULL;
    monitor->thread = g_thread_try_new("wt-monitor", monitor_thread, monitor, &error);
    if (!monitor->thread) {
        g_warning("[wt mon] failed to start monitor thread.\n");
        g_clear_error(&error);
        return -1;
    }
    return 0;
}

void drov_wt_monitor_free(DrovWTMonitor *monitor)
{
    if (!monitor)
        return;
    if (monitor->thread) {
        // Wakes the thread from poll; after the join nothing else uses the tables, so they are
        // torn down without the lock.
        send_command(monitor, CMD_QUIT, "", NULL);
        g_thread_join(monitor->thread);
    }
    for (int fd : {monitor->cmd_pipe[0], monitor->cmd_pipe[1],
                   monitor->res_pipe[0], monitor->res_pipe[1]})
        if (fd >= 0)
            drov_pipe_close(fd);
    DrovWTMonitorPriv *priv = monitor->priv;
    g_free(priv->move.path);
    g_hash_table_destroy(priv->dirs);
    g_hash_table_destroy(priv->repos);
    dir_watch_free(priv->watch);
    g_mutex_clear(&priv->lock);
    g_free(priv);
    g_mutex_clear(&monitor->cmd_lock);
    g_free(monitor);
}

int drov_wt_monitor_watch_repo(DrovWTMonitor *monitor, const char *repo_id,
                               const char *worktree)
{
    g_debug("send a watch command, repo %s\n", repo_id);
    return send_command(monitor, CMD_WATCH, repo_id, worktree);
}

int drov_wt_monitor_unwatch_repo(DrovWTMonitor *monitor, const char *repo_id)
{
    g_debug("send an unwatch command, repo %s\n", repo_id);
    return send_command(monitor, CMD_UNWATCH, repo_id, NULL);
}

int drov_wt_monitor_refresh_repo(DrovWTMonitor *monitor, const char *repo_id)
{
    g_debug("send a refresh command, repo %s\n", repo_id);
    return send_command(monitor, CMD_REFRESH, repo_id, NULL);
}

WTStatus *drov_wt_monitor_get_worktree_status(DrovWTMonitor *monitor,
                                              const char *repo_id)
{
    DrovWTMonitorPriv *priv = monitor->priv;
    g_mutex_lock(&priv->lock);
    WatchRepo *repo = (WatchRepo *)g_hash_table_lookup(priv->repos, repo_id);
    WTStatus *status = repo ? repo->status : NULL;
    // The reference is taken under the lock, as an unwatch right after it could free the entry and
    // drop the last one. The caller has to release it.
    if (status)
        wt_status_ref(status);
    g_mutex_unlock(&priv->lock);
    return status;
}

void drov_wt_monitor_inject_overflow(DrovWTMonitor *monitor)
{
    dir_watch_inject_overflow(monitor->priv->watch);
}
