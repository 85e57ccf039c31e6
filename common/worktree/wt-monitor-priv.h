#pragma once
// Monitor internals shared by the thread loop and the record handling.
#include "common/worktree/wt-monitor.h"
#include "platform/dir-watch.h"

#include <stdint.h>

struct WatchRepo {
    char *repo_id;
    char *worktree;
    WTStatus *status;
    int root_wd;     // -1 while the worktree cannot be watched
};

struct WatchDir {
    WatchRepo *repo;
    char *rel;       // "" for the worktree itself
};

struct PendingMove {
    gboolean pending;
    uint32_t cookie;
    WatchRepo *repo;
    char *path;
    gboolean is_dir;
};

struct DrovWTMonitorPriv {
    GMutex lock;        // guards repos (read by other threads)
    GHashTable *repos;  // repo id -> WatchRepo
    GHashTable *dirs;   // wd -> WatchDir (monitor thread only)
    DirWatch *watch;
    PendingMove move;
};

// Watches worktree/rel and every directory below it; 0, or -1 when some
// directory could not be watched (an overflow is queued then).
int wt_watch_tree(DrovWTMonitorPriv *priv, WatchRepo *repo, const char *rel);
void wt_unwatch_repo_dirs(DrovWTMonitorPriv *priv, WatchRepo *repo);
void wt_handle_record(DrovWTMonitorPriv *priv, const DirWatchRecord *rec);
// An unpaired move-from is a removal once no move-to follows it.
void wt_flush_pending_move(DrovWTMonitorPriv *priv);
void wt_queue_overflow_all(DrovWTMonitorPriv *priv);
