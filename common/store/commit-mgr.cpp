/*
 * Keeps commits as objects in one store and walks their history from a head commit. A commit is
 * turned into bytes when added and rebuilt from them when fetched, with its manager filled in. The
 * traverse functions share one walk, which fetches commits as it goes, keeps a queue sorted by
 * time and remembers every id it has queued. They differ in how they treat a missing parent and
 * whether visits are limited.
 */
#include "common/store/commit-mgr.h"

#include <string.h>

#include "common/store/flush-list.h"

DrovCommitManager *drov_commit_manager_new(const char *data_dir)
{
    DrovObjStore *store = drov_obj_store_new(data_dir, "commits");
    // The store is made first, so a failure here leaves no manager to free.
    if (!store)
        return NULL;
    DrovCommitManager *mgr = g_new0(DrovCommitManager, 1);
    mgr->obj_store = store;
    return mgr;
}

int drov_commit_manager_init(DrovCommitManager *mgr)
{
    if (drov_obj_store_init(mgr->obj_store) < 0) {
        g_warning("[commit mgr] Failed to init commit object store.\n");
        return -1;
    }
    return 0;
}

void drov_commit_manager_free(DrovCommitManager *mgr)
{
    if (!mgr)
        return;
    drov_obj_store_free(mgr->obj_store);
    g_free(mgr);
}

int drov_commit_manager_add_commit(DrovCommitManager *mgr, DrovCommit *commit)
{
    // A failed sync ends the call before the commit is written.
    if (drov_obj_store_sync(mgr->obj_store) < 0)
        return -1;
    gsize len;
    g_autofree char *data = drov_commit_to_data(commit, &len);
    return drov_obj_store_write_obj(mgr->obj_store, commit->repo_id,
                                    commit->version, commit->commit_id, data,
                                    (int)len, TRUE);
}

int drov_commit_manager_add_commit_after(DrovCommitManager *mgr,
                                         DrovCommit *commit,
                                         DrovFlushList *written)
{
    // The caller's list is flushed here in place of the store sync that add_commit does; if that
    // fails, the commit is not written.
    if (drov_flush_list_flush(written) < 0)
        return -1;
    gsize len;
    g_autofree char *data = drov_commit_to_data(commit, &len);
    return drov_obj_store_write_obj_durable(mgr->obj_store, commit->repo_id,
                                            commit->version, commit->commit_id,
                                            data, (int)len);
}

DrovCommit *drov_commit_manager_get_commit(DrovCommitManager *mgr,
                                           const char *repo_id, int version,
                                           const char *id)
{
    // An id is 40 characters, two for each byte of a 20-byte SHA-1. Only the length is checked
    // here.
    if (!id || strlen(id) != 40)
        return NULL;
    void *data = NULL;
    int len = 0;
    if (drov_obj_store_read_obj(mgr->obj_store, repo_id, version, id, &data,
                                &len) < 0)
        return NULL;
    DrovCommit *c = drov_commit_from_data(id, (const char *)data, len);
    g_free(data);
    // Bytes that cannot be parsed give NULL, just like a failed read. The manager is a plain
    // pointer, so it must outlive any use made of it through the commit.
    if (c)
        c->manager = mgr;
    return c;
}

DrovCommit *drov_commit_manager_get_commit_compatible(DrovCommitManager *mgr,
                                                      const char *repo_id,
                                                      const char *id)
{
    // Any failure under version 1, not just a missing object, leads to the try under version 0.
    DrovCommit *c = drov_commit_manager_get_commit(mgr, repo_id, 1, id);
    return c ? c : drov_commit_manager_get_commit(mgr, repo_id, 0, id);
}

void drov_commit_manager_del_commit(DrovCommitManager *mgr,
                                    const char *repo_id, int version,
                                    const char *id)
{
    g_return_if_fail(id != NULL);
    drov_obj_store_delete_obj(mgr->obj_store, repo_id, version, id);
}

gboolean drov_commit_manager_commit_exists(DrovCommitManager *mgr,
                                           const char *repo_id, int version,
                                           const char *id)
{
    return drov_obj_store_obj_exists(mgr->obj_store, repo_id, version, id);
}

/* ---- history walk ---- */

namespace {

// A parent that cannot be loaded ends that line of history quietly for WALK_TRUNCATED and is an
// error for the other two. WALK_LIMIT also leaves failed callbacks unlogged.
enum WalkKind { WALK_FULL, WALK_TRUNCATED, WALK_LIMIT };

struct Walk {
    DrovCommitManager *mgr;
    const char *repo_id;
    int version;
    WalkKind kind;
    // Holds its own copies of the ids, since commits are released once visited.
    GHashTable *seen;
    GList *queue;  // newest first
};

// The list passes the new commit as a. With times 30 and 20 queued, another 20 goes behind the 30
// and ahead of the old 20.
gint newer_first(gconstpointer a, gconstpointer b)
{
    auto *ca = static_cast<const DrovCommit *>(a);
    auto *cb = static_cast<const DrovCommit *>(b);
    // Before every commit that is not newer: among equal times the one
    // queued last comes first.
    return ca->ctime >= cb->ctime ? -1 : 1;
}

void enqueue(Walk *w, DrovCommit *c)
{
    // Marked when queued rather than when visited, so a commit reached through two children is
    // queued once.
    g_hash_table_add(w->seen, g_strdup(c->commit_id));
    w->queue = g_list_insert_sorted(w->queue, c, newer_first);
}

// Queues one parent; FALSE when it is missing and that is an error.
gboolean add_parent(Walk *w, const char *parent_id, gboolean second)
{
    if (!parent_id || g_hash_table_contains(w->seen, parent_id))
        return TRUE;
    DrovCommit *p = drov_commit_manager_get_commit(w->mgr, w->repo_id,
                                                   w->version, parent_id);
    if (p) {
        enqueue(w, p);
        return TRUE;
    }
    if (w->kind == WALK_TRUNCATED)
        return TRUE;
    g_warning("Failed to find commit %s\n", parent_id);
    if (w->kind == WALK_FULL)
        g_warning(second ? "[comit-mgr]insert second parent commit failed\n"
                         : "[comit-mgr] insert parent commit failed\n");
    return FALSE;
}

gboolean run_walk(Walk *w, const char *head, CommitTraverseFunc func,
                  void *data, int limit, gboolean skip_errors)
{
    DrovCommit *h =
        drov_commit_manager_get_commit(w->mgr, w->repo_id, w->version, head);
    // A missing head fails the walk whatever the kind and even with skip_errors.
    if (!h) {
        g_warning("Failed to find commit %s.\n", head);
        return FALSE;
    }
    enqueue(w, h);
    gboolean ok = TRUE;
    int visited = 0;
    while (w->queue) {
        auto *c = static_cast<DrovCommit *>(w->queue->data);
        w->queue = g_list_delete_link(w->queue, w->queue);
        gboolean stop = FALSE;
        gboolean cb_ok = func(c, data, &stop);
        ++visited;
        if (!cb_ok) {
            if (w->kind != WALK_LIMIT)
                g_warning("[comit-mgr] CommitTraverseFunc failed\n");
            if (!skip_errors)
                ok = FALSE;
        }
        // Checked before the parents are loaded: with a limit of 1 only the head is visited and no
        // parent is read. A limit of 0 means none. Failed callbacks that are skipped count as
        // visits too.
        if (ok && limit > 0 && visited >= limit) {
            drov_commit_unref(c);
            break;
        }
        // The callback's stop holds back this commit's parents only; commits already queued are
        // still visited.
        if (ok && !stop &&
            (!add_parent(w, c->parent_id, FALSE) ||
             !add_parent(w, c->second_parent_id, TRUE)) && !skip_errors)
            ok = FALSE;
        // The walk's reference ends here, so a callback that keeps the commit needs its own.
        drov_commit_unref(c);
        if (!ok)
            break;
    }
    // Commits remain here after a limit or an error; the current one has already left the queue
    // and been released.
    g_list_free_full(w->queue, (GDestroyNotify)drov_commit_unref);
    w->queue = NULL;
    return ok;
}

gboolean walk(DrovCommitManager *mgr, const char *repo_id, int version,
              const char *head, CommitTraverseFunc func, void *data,
              WalkKind kind, int limit, gboolean skip_errors)
{
    Walk w{mgr, repo_id, version, kind,
           g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL), NULL};
    gboolean ok = run_walk(&w, head, func, data, limit, skip_errors);
    g_hash_table_destroy(w.seen);
    return ok;
}

}  // namespace

gboolean drov_commit_manager_traverse_commit_tree(
    DrovCommitManager *mgr, const char *repo_id, int version,
    const char *head, CommitTraverseFunc func, void *data,
    gboolean skip_errors)
{
    return walk(mgr, repo_id, version, head, func, data, WALK_FULL, 0,
                skip_errors);
}

gboolean drov_commit_manager_traverse_commit_tree_truncated(
    DrovCommitManager *mgr, const char *repo_id, int version,
    const char *head, CommitTraverseFunc func, void *data,
    gboolean skip_errors)
{
    return walk(mgr, repo_id, version, head, func, data, WALK_TRUNCATED, 0,
                skip_errors);
}

// Here limit comes before data, the reverse of the order walk() takes.
gboolean drov_commit_manager_traverse_commit_tree_with_limit(
    DrovCommitManager *mgr, const char *repo_id, int version,
    const char *head, CommitTraverseFunc func, int limit, void *data,
    gboolean skip_errors)
{
    return walk(mgr, repo_id, version, head, func, data, WALK_LIMIT, limit,
                skip_errors);
}
