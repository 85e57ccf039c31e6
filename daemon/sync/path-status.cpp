// Path sync status: a table of stored statuses per library and two path
// trees (syncing, synced) so that a folder reads the state of what lies
// below it in one walk down its path.
#include "path-status.h"

#include <string.h>

#include "filelock-mgr.h"
#include "repo-mgr.h"
#include "repo-perms.h"
#include "session.h"
#include "sync-mgr-priv.h"

namespace {

// Indexed by the SYNC_STATUS values, so the order must follow that enum and a new status needs its
// name at the same position.
const char *const kNames[N_SYNC_STATUS] = {
    "none", "syncing", "error", "ignored", "synced", "paused", "readonly", "locked",
    "locked_by_me",
};

// The bit in mode that makes a node a directory. Only nodes created with it get a table of
// children.
const unsigned kDirMode = 0x4000;

struct PathTreeNode {
    char *name;
    unsigned mode;
    GHashTable *children;  // name -> PathTreeNode, directories only
};

// Frees a whole subtree, since destroying the children table calls this function for each child.
void node_free(gpointer p)
{
    PathTreeNode *n = (PathTreeNode *)p;
    if (n->children)
        g_hash_table_destroy(n->children);
    g_free(n->name);
    g_free(n);
}

GHashTable *children_new(void)
{
    // The key is the node's own name, which node_free releases. A key destroy function here would
    // free it twice.
    return g_hash_table_new_full(g_str_hash, g_str_equal, NULL, node_free);
}

PathTreeNode *node_new(const char *name, unsigned mode)
{
    PathTreeNode *n = g_new0(PathTreeNode, 1);
    n->name = g_strdup(name);
    n->mode = mode;
    if (mode & kDirMode)
        n->children = children_new();
    return n;
}

struct PathTree {
    char *base;
    GHashTable *root;
};

// paths holds the status set for each exact path, while the trees also hold the parent folders of
// those paths. A change of status takes the path out of its old tree before adding it to the new
// one.
struct RepoPathStatus {
    GHashTable *paths;  // relative path -> status
    PathTree syncing;
    PathTree synced;
};

void tree_init(PathTree *t, const char *base)
{
    t->base = g_strdup(base);
    t->root = children_new();
}

void tree_clear(PathTree *t)
{
    g_free(t->base);
    g_hash_table_destroy(t->root);
}

void repo_status_free(gpointer p)
{
    RepoPathStatus *r = (RepoPathStatus *)p;
    g_hash_table_destroy(r->paths);
    tree_clear(&r->syncing);
    tree_clear(&r->synced);
    g_free(r);
}

struct PathStatusTable {
    GMutex lock;
    GHashTable *repos;  // repo id -> RepoPathStatus
    guint64 refreshed;  // paths announced to the shell
};

PathStatusTable *table_of(DrovSyncManager *mgr)
{
    return (PathStatusTable *)mgr->priv->path_status;
}

// Creates the missing nodes along path and, if asked, refreshes each new one. With base "/w" and
// an empty tree, "a/b.txt" creates folder a and then b.txt, refreshing "/w/a" and "/w/a/b.txt".
// Adding "a/c.txt" next refreshes only "/w/a/c.txt".
void tree_add(DrovSyncManager *mgr, PathTree *t, const char *path, unsigned mode,
              gboolean refresh)
{
    gchar **parts = g_strsplit(path, "/", 0);
    GHashTable *level = t->root;
    GString *abs = g_string_new(t->base);
    for (int i = 0; parts[i] && level; i++) {
        gboolean last = parts[i + 1] == NULL;
        g_string_append_printf(abs, "/%s", parts[i]);
        PathTreeNode *n = (PathTreeNode *)g_hash_table_lookup(level, parts[i]);
        if (n) {
            // Stops when the path is already there, or when a node that is not a directory stands
            // where a folder is needed.
            if (!(n->mode & kDirMode) || last)
                break;
            level = n->children;
            continue;
        }
        n = node_new(parts[i], last ? mode : kDirMode);
        g_hash_table_insert(level, n->name, n);
        if (refresh)
            drov_sync_manager_refresh_path(mgr, abs->str);
        level = n->children;
    }
    g_string_free(abs, TRUE);
    g_strfreev(parts);
}

// Removes parts[i..] below level; folders left empty go too.
void tree_remove_at(GHashTable *level, gchar **parts, int i)
{
    PathTreeNode *n = (PathTreeNode *)g_hash_table_lookup(level, parts[i]);
    if (!n)
        return;
    gboolean last = parts[i + 1] == NULL;
    if (!last && n->children)
        tree_remove_at(n->children, parts, i + 1);
    if (last || (n->children && g_hash_table_size(n->children) == 0))
        g_hash_table_remove(level, parts[i]);
}

void tree_remove(PathTree *t, const char *path)
{
    gchar **parts = g_strsplit(path, "/", 0);
    // Splitting an empty path gives no parts, and a NULL key must not reach the string hash.
    if (parts[0])
        tree_remove_at(t->root, parts, 0);
    g_strfreev(parts);
}

// Any node on a stored path counts as found, so a folder is found as soon as something below it
// has been added. An empty path is not found.
gboolean tree_lookup(PathTree *t, const char *path)
{
    gchar **parts = g_strsplit(path, "/", 0);
    GHashTable *level = t->root;
    gboolean found = parts[0] != NULL;
    for (int i = 0; parts[i] && found; i++) {
        PathTreeNode *n = level ? (PathTreeNode *)g_hash_table_lookup(level, parts[i]) : NULL;
        if (!n)
            found = FALSE;
        else if (parts[i + 1] && !n->children)
            found = FALSE;
        else
            level = n->children;
    }
    g_strfreev(parts);
    return found;
}

// An empty path is accepted, as it stands for the library's root; only a NULL path is refused.
gboolean bad_args(const char *repo_id, const char *path)
{
    if (repo_id && *repo_id && path)
        return FALSE;
    g_warning("BUG: empty repo_id or path.\n");
    return TRUE;
}

// The order of the checks sets the priority: a sync error hides everything else, and paused hides
// a running task. The caller frees the result.
char *root_status(DrovSyncManager *mgr, const char *repo_id)
{
    SyncInfo *info = drov_sync_manager_lookup_sync_info(mgr, repo_id);
    if (info && info->in_error)
        return g_strdup(kNames[SYNC_STATUS_ERROR]);
    DrovRepo *repo = drov_repo_manager_get_repo(mgr->session->repo_mgr, repo_id);
    if (!repo)
        return g_strdup(kNames[SYNC_STATUS_NONE]);
    if (!repo->auto_sync || !drov_sync_manager_is_auto_sync_enabled(mgr))
        return g_strdup(kNames[SYNC_STATUS_PAUSED]);
    gboolean in_sync = info && info->in_sync;
    // Without a running sync or a known head commit there is nothing to show as synced yet.
    if (!in_sync && (!info || info->head_commit[0] == '\0'))
        return g_strdup(kNames[SYNC_STATUS_NONE]);
    // A task in another state than these four falls through and shows as synced or readonly.
    if (in_sync && info->current_task) {
        int st = info->current_task->state;
        if (st == SYNC_STATE_COMMITTING || st == SYNC_STATE_DOWNLOADING ||
            st == SYNC_STATE_MERGING || st == SYNC_STATE_UPLOADING)
            return g_strdup(kNames[SYNC_STATUS_SYNCING]);
    }
    return g_strdup(kNames[repo->is_readonly ? SYNC_STATUS_READONLY : SYNC_STATUS_SYNCED]);
}

// Missing write permission outranks a lock, and the user's own lock is tested before somebody
// else's. The lock manager may be NULL, in which case locks are not considered.
int synced_refined(DrovSyncManager *mgr, const char *repo_id, const char *path)
{
    DrovikSession *s = mgr->session;
    if (!drov_repo_manager_is_path_writable(s->repo_mgr, repo_id, path))
        return SYNC_STATUS_READONLY;
    if (s->filelock_mgr) {
        if (drov_filelock_manager_locked_by_me(s->filelock_mgr, repo_id, path))
            return SYNC_STATUS_LOCKED_BY_ME;
        if (drov_filelock_manager_locked_by_other(s->filelock_mgr, repo_id, path))
            return SYNC_STATUS_LOCKED;
    }
    return SYNC_STATUS_SYNCED;
}

}  // namespace

void path_status_init(DrovSyncManager *mgr)
{
    PathStatusTable *t = g_new0(PathStatusTable, 1);
    g_mutex_init(&t->lock);
    t->repos = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, repo_status_free);
    mgr->priv->path_status = t;
}

void path_status_free(DrovSyncManager *mgr)
{
    PathStatusTable *t = table_of(mgr);
    g_hash_table_destroy(t->repos);
    g_mutex_clear(&t->lock);
    g_free(t);
}

// The table lock is held to the end, including the refresh calls. Repeating the current status
// changes nothing and refreshes nothing.
void drov_sync_manager_set_path_status(DrovSyncManager *mgr, const char *repo_id,
                                       const char *path, int mode, int status,
                                       gboolean refresh)
{
    if (bad_args(repo_id, path))
        return;
    if (status <= SYNC_STATUS_NONE || status >= N_SYNC_STATUS) {
        g_warning("BUG: invalid sync status %d.\n", status);
        return;
    }
    PathStatusTable *t = table_of(mgr);
    g_mutex_lock(&t->lock);
    RepoPathStatus *r = (RepoPathStatus *)g_hash_table_lookup(t->repos, repo_id);
    if (!r) {
        DrovRepo *repo = drov_repo_manager_get_repo(mgr->session->repo_mgr, repo_id);
        // A status for an unknown library or one without a worktree is dropped silently.
        if (!repo || !repo->worktree) {
            g_mutex_unlock(&t->lock);
            return;
        }
        r = g_new0(RepoPathStatus, 1);
        r->paths = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
        // The worktree path is copied here, so a later change of it only shows after the library's
        // entry has been removed and created again.
        tree_init(&r->syncing, repo->worktree);
        tree_init(&r->synced, repo->worktree);
        g_hash_table_insert(t->repos, g_strdup(repo_id), r);
    }
    gpointer old;
    if (g_hash_table_lookup_extended(r->paths, path, NULL, &old)) {
        int was = GPOINTER_TO_INT(old);
        if (was == status) {
            g_mutex_unlock(&t->lock);
            return;
        }
        if (was == SYNC_STATUS_SYNCING)
            tree_remove(&r->syncing, path);
        else if (was == SYNC_STATUS_SYNCED)
            tree_remove(&r->synced, path);
    }
    g_hash_table_replace(r->paths, g_strdup(path), GINT_TO_POINTER(status));
    if (status == SYNC_STATUS_SYNCING) {
        tree_add(mgr, &r->syncing, path, mode, refresh);
    } else if (status == SYNC_STATUS_SYNCED) {
        tree_add(mgr, &r->synced, path, mode, refresh);
    } else if (refresh) {
        // These statuses have no tree. Both trees share the same base, so either would do for the
        // full path.
        g_autofree char *abs = g_strconcat(r->syncing.base, "/", path, NULL);
        drov_sync_manager_refresh_path(mgr, abs);
    }
    g_mutex_unlock(&t->lock);
}

char *drov_sync_manager_get_path_status(DrovSyncManager *mgr, const char *repo_id,
                                        const char *path, gboolean is_dir)
{
    if (bad_args(repo_id, path))
        return NULL;
    if (*path == '\0')
        return root_status(mgr, repo_id);
    SyncInfo *info = drov_sync_manager_lookup_sync_info(mgr, repo_id);
    // While the library is in error, only its root shows that; paths below it report "none".
    if (info && info->in_error)
        return g_strdup(kNames[SYNC_STATUS_NONE]);
    PathStatusTable *t = table_of(mgr);
    g_mutex_lock(&t->lock);
    RepoPathStatus *r = (RepoPathStatus *)g_hash_table_lookup(t->repos, repo_id);
    int status = SYNC_STATUS_NONE;
    if (r) {
        status = GPOINTER_TO_INT(g_hash_table_lookup(r->paths, path));
        // A folder with no status of its own takes one from what lies below. Syncing is looked up
        // first, so a single syncing file outweighs any number of synced ones.
        if (is_dir && status == SYNC_STATUS_NONE) {
            if (tree_lookup(&r->syncing, path))
                status = SYNC_STATUS_SYNCING;
            else if (tree_lookup(&r->synced, path))
                status = SYNC_STATUS_SYNCED;
        }
    }
    g_mutex_unlock(&t->lock);
    // Done after the table lock is released, because it calls into the library and lock managers,
    // and the latter takes its own lock.
    if (status == SYNC_STATUS_SYNCED)
        status = synced_refined(mgr, repo_id, path);
    return g_strdup(kNames[status]);
}

void drov_sync_manager_delete_path_status(DrovSyncManager *mgr, const char *repo_id,
                                          const char *path)
{
    if (bad_args(repo_id, path))
        return;
    PathStatusTable *t = table_of(mgr);
    g_mutex_lock(&t->lock);
    RepoPathStatus *r = (RepoPathStatus *)g_hash_table_lookup(t->repos, repo_id);
    if (r) {
        // The path's old status is not looked up, so both trees are tried; removing a path that a
        // tree lacks does nothing.
        g_hash_table_remove(r->paths, path);
        tree_remove(&r->syncing, path);
        tree_remove(&r->synced, path);
    }
    g_mutex_unlock(&t->lock);
}

void drov_sync_manager_remove_repo_path_status(DrovSyncManager *mgr, const char *repo_id)
{
    PathStatusTable *t = table_of(mgr);
    g_mutex_lock(&t->lock);
    g_hash_table_remove(t->repos, repo_id);
    g_mutex_unlock(&t->lock);
}

// Only counts the request and ignores the path. It must not take the table lock, because
// drov_sync_manager_set_path_status calls it with that lock held. Others call it without the lock,
// hence the atomic counter.
void drov_sync_manager_refresh_path(DrovSyncManager *mgr, const char *)
{
    PathStatusTable *t = table_of(mgr);
    __atomic_add_fetch(&t->refreshed, 1, __ATOMIC_RELAXED);
}

void drov_sync_manager_notify_path_changed(DrovSyncManager *mgr, const char *path)
{
    drov_sync_manager_refresh_path(mgr, path);
}
