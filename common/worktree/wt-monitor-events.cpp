// Turning directory-watch records into worktree events.
#include "common/worktree/wt-monitor-priv.h"
#include "common/utils/dir-walk.h"
#include "common/utils/file-access.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

namespace {

char *join_rel(const char *rel, const char *name)
{
    return *rel ? g_strconcat(rel, "/", name, NULL) : g_strdup(name);
}

void queue(WatchRepo *repo, int type, const char *path, const char *new_path)
{
    wt_status_queue_event(repo->status, wt_event_new(type, path, new_path));
    g_atomic_int_set(&repo->status->changed_at, (gint)(g_get_real_time() / G_USEC_PER_SEC));
}

void enter_dir(DrovWTMonitorPriv *priv, int wd, WatchRepo *repo, const char *rel)
{
    WatchDir *dir = (WatchDir *)g_hash_table_lookup(priv->dirs, GINT_TO_POINTER(wd));
    if (!dir) {
        dir = g_new0(WatchDir, 1);
        g_hash_table_insert(priv->dirs, GINT_TO_POINTER(wd), dir);
    }
    dir->repo = repo;
    g_free(dir->rel);
    dir->rel = g_strdup(rel);
}

// wds below (or at) rel of repo, optionally rel itself excluded.
GList *wds_below(DrovWTMonitorPriv *priv, WatchRepo *repo, const char *rel)
{
    GList *found = NULL;
    size_t len = strlen(rel);
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, priv->dirs);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        WatchDir *dir = (WatchDir *)value;
        // The root ("") holds every folder of the library.
        if (dir->repo == repo && strncmp(dir->rel, rel, len) == 0 &&
            (len == 0 || dir->rel[len] == '\0' || dir->rel[len] == '/'))
            found = g_list_prepend(found, key);
    }
    return found;
}

void forget_dirs_below(DrovWTMonitorPriv *priv, WatchRepo *repo, const char *rel)
{
    GList *wds = wds_below(priv, repo, rel);
    for (GList *l = wds; l; l = l->next) {
        dir_watch_remove(priv->watch, GPOINTER_TO_INT(l->data));
        g_hash_table_remove(priv->dirs, l->data);
    }
    g_list_free(wds);
}

// A directory moved inside the worktree keeps its watches (they follow
// the directory); only their relative paths change.
void rename_dirs_below(DrovWTMonitorPriv *priv, WatchRepo *repo,
                       const char *old_rel, const char *new_rel)
{
    GList *wds = wds_below(priv, repo, old_rel);
    size_t len = strlen(old_rel);
    for (GList *l = wds; l; l = l->next) {
        WatchDir *dir = (WatchDir *)g_hash_table_lookup(priv->dirs, l->data);
        char *rel = g_strconcat(new_rel, dir->rel + len, NULL);
        g_free(dir->rel);
        dir->rel = rel;
    }
    g_list_free(wds);
}

gboolean is_plain_dir(const char *path)
{
    struct stat st;
    return drov_lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void handle_moved_to(DrovWTMonitorPriv *priv, WatchRepo *repo,
                     const DirWatchRecord *rec, const char *path)
{
    PendingMove *mv = &priv->move;
    if (mv->pending && mv->cookie == rec->cookie && mv->repo == repo) {
        g_debug("Move %s -> %s.\n", mv->path, path);
        // Folders made in it before their creation was handled could not
        // be watched under the names they were made with; walking the tree
        // at its new place adds them (known ones keep their watches).
        if (rec->is_dir) {
            rename_dirs_below(priv, repo, mv->path, path);
            wt_watch_tree(priv, repo, path);
        }
        queue(repo, WT_KIND_MOVED, mv->path, path);
        mv->pending = FALSE;
        g_clear_pointer(&mv->path, g_free);
        return;
    }
    // A pending move-from of the same cookie but another library ends as
    // a removal there (other cookies were flushed before the lookup).
    wt_flush_pending_move(priv);
    // Moved in from outside: new content, a directory to be scanned.
    if (rec->is_dir)
        wt_watch_tree(priv, repo, path);
    queue(repo, WT_KIND_UPDATED, path, NULL);
}

void handle_modified(WatchRepo *repo, const DirWatchRecord *rec, const char *path)
{
    if (rec->is_dir)
        return;
    g_autofree char *full = g_strconcat(repo->worktree, "/", path, NULL);
    struct stat st;
    if (drov_lstat(full, &st) == 0 && !S_ISDIR(st.st_mode))
        queue(repo, WT_KIND_UPDATED, path, NULL);
}

void handle_gone(DrovWTMonitorPriv *priv, WatchDir *dir, int wd)
{
    WatchRepo *repo = dir->repo;
    if (wd == repo->root_wd) {
        g_warning("[wt mon] worktree %s of repo %s is gone; will re-arm when it returns.\n",
                  repo->worktree, repo->repo_id);
        repo->root_wd = -1;
    }
    g_hash_table_remove(priv->dirs, GINT_TO_POINTER(wd));
}

}  // namespace

int wt_watch_tree(DrovWTMonitorPriv *priv, WatchRepo *repo, const char *rel)
{
    g_autofree char *full = *rel ? g_strconcat(repo->worktree, "/", rel, NULL)
                                 : g_strdup(repo->worktree);
    int wd = dir_watch_add(priv->watch, full);
    if (wd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return 0;  // gone again before we got to it
        g_warning("[wt mon] failed to watch %s: %s; falling back to scans.\n",
                  full, g_strerror(errno));
        queue(repo, WT_KIND_OVERFLOWED, NULL, NULL);
        return -1;
    }
    enter_dir(priv, wd, repo, rel);
    if (!*rel)
        repo->root_wd = wd;
    DrovDir *d = drov_dir_open(full);
    if (!d)
        return 0;
    int ret = 0;
    const char *name;
    unsigned char type;
    while ((name = drov_dir_next(d, &type)) != NULL) {
        g_autofree char *child_full = g_strconcat(full, "/", name, NULL);
        if (type == DT_DIR || (type == DT_UNKNOWN && is_plain_dir(child_full))) {
            g_autofree char *child = join_rel(rel, name);
            if (wt_watch_tree(priv, repo, child) < 0)
                ret = -1;
        }
    }
    drov_dir_close(d);
    return ret;
}

void wt_unwatch_repo_dirs(DrovWTMonitorPriv *priv, WatchRepo *repo)
{
    forget_dirs_below(priv, repo, "");
    if (priv->move.pending && priv->move.repo == repo) {
        priv->move.pending = FALSE;
        g_clear_pointer(&priv->move.path, g_free);
    }
}

void wt_flush_pending_move(DrovWTMonitorPriv *priv)
{
    PendingMove *mv = &priv->move;
    if (!mv->pending)
        return;
    // Moved out of the worktree: its watches would report stale paths.
    if (mv->is_dir)
        forget_dirs_below(priv, mv->repo, mv->path);
    queue(mv->repo, WT_KIND_REMOVED, mv->path, NULL);
    mv->pending = FALSE;
    g_clear_pointer(&mv->path, g_free);
}

void wt_queue_overflow_all(DrovWTMonitorPriv *priv)
{
    g_mutex_lock(&priv->lock);
    GHashTableIter it;
    gpointer value;
    g_hash_table_iter_init(&it, priv->repos);
    while (g_hash_table_iter_next(&it, NULL, &value))
        queue((WatchRepo *)value, WT_KIND_OVERFLOWED, NULL, NULL);
    g_mutex_unlock(&priv->lock);
}

void wt_handle_record(DrovWTMonitorPriv *priv, const DirWatchRecord *rec)
{
    if (rec->kind == DIR_WATCH_OVERFLOW) {
        wt_flush_pending_move(priv);
        wt_queue_overflow_all(priv);
        return;
    }
    // Flush before the lookup: a folder moved out of the worktree loses its
    // watches in the flush, and records from inside it must find none.
    if (!(rec->kind == DIR_WATCH_MOVED_TO && priv->move.pending &&
          priv->move.cookie == rec->cookie))
        wt_flush_pending_move(priv);
    WatchDir *dir = (WatchDir *)g_hash_table_lookup(priv->dirs, GINT_TO_POINTER(rec->wd));
    if (!dir)
        return;  // a watch already dropped
    if (rec->kind == DIR_WATCH_GONE) {
        handle_gone(priv, dir, rec->wd);
        return;
    }
    WatchRepo *repo = dir->repo;
    g_autofree char *path = join_rel(dir->rel, rec->name);
    switch (rec->kind) {
    case DIR_WATCH_CREATED:
        g_debug("Created %s.\n", path);
        if (rec->is_dir)
            wt_watch_tree(priv, repo, path);
        queue(repo, WT_KIND_UPDATED, path, NULL);
        break;
    case DIR_WATCH_MODIFIED:
        handle_modified(repo, rec, path);
        break;
    case DIR_WATCH_REMOVED:
        g_debug("Deleted %s.\n", path);
        queue(repo, WT_KIND_REMOVED, path, NULL);
        break;
    case DIR_WATCH_MOVED_FROM:
        g_debug("Move %s ->\n", path);
        priv->move = {TRUE, rec->cookie, repo, g_strdup(path), rec->is_dir};
        break;
    case DIR_WATCH_MOVED_TO:
        handle_moved_to(priv, repo, rec, path);
        break;
    default:
        break;
    }
}
