#pragma once
// The worktree monitor: one thread watching the worktree of every synced
// library and queueing worktree events per library (WTStatus).
#include <glib.h>

enum {
    WT_KIND_UPDATED = 0,
    WT_KIND_REMOVED = 1,
    WT_KIND_MOVED = 2,
    WT_KIND_ATTRIBUTES = 3,
    WT_KIND_OVERFLOWED = 4,
    WT_KIND_SCAN = 5,
};

struct WTEvent {
    int type;
    char *path;        // relative, '/'-separated; NULL for an overflow
    char *new_path;    // target of a move
    GQueue *remaining_paths;  // filled by the consumer of a scan event
    gint64 queued_at;         // monotonic time it was queued
};

struct WTStatus {
    int ref_count;
    char repo_id[37];
    gint checked_at;
    gint changed_at;     // atomic
    gint more_to_commit;
    GMutex event_lock;
    GQueue *event_q;
    GMutex recent_lock;
    GQueue *recent_paths;
    // Monotonic time the last completed full scan of the worktree began;
    // set once such a scan ended, read by the commit jobs (one at a time).
    gint64 scan_began;
};

struct DrovWTMonitorPriv;

struct DrovWTMonitor {
    void *session;
    DrovWTMonitorPriv *priv;
    int cmd_pipe[2];
    int res_pipe[2];
    GThread *thread;
    GMutex cmd_lock;  // pairs each command with its result
};

WTEvent *wt_event_new(int type, const char *path, const char *new_path);
void wt_event_free(WTEvent *event);
const char *wt_event_type_name(int type);

WTStatus *wt_status_new(const char *repo_id);
void wt_status_ref(WTStatus *status);
void wt_status_unref(WTStatus *status);
// Appends under event_lock, stamping queued_at; an update also lands in the
// recent paths. An update of the path the newest queued update names is
// not queued again: that one takes its time (a file written in many small
// writes queues one event, not one per write).
void wt_status_queue_event(WTStatus *status, WTEvent *event);
// Takes the oldest event, or NULL.
WTEvent *wt_status_pop_event(WTStatus *status);

DrovWTMonitor *drov_wt_monitor_new(void *session);
int drov_wt_monitor_start(DrovWTMonitor *monitor);
// Ends the thread and frees the monitor (NULL allowed).
void drov_wt_monitor_free(DrovWTMonitor *monitor);
int drov_wt_monitor_watch_repo(DrovWTMonitor *monitor, const char *repo_id,
                               const char *worktree);
int drov_wt_monitor_unwatch_repo(DrovWTMonitor *monitor, const char *repo_id);
int drov_wt_monitor_refresh_repo(DrovWTMonitor *monitor, const char *repo_id);
WTStatus *drov_wt_monitor_get_worktree_status(DrovWTMonitor *monitor,
                                              const char *repo_id);
// Reports lost changes for every watched library, as a kernel queue
// overflow does.
void drov_wt_monitor_inject_overflow(DrovWTMonitor *monitor);
