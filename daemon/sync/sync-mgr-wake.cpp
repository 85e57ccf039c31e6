// The sync loop's wake on a server's announcement; the glue to the sync
// manager below the wake itself.
#include "sync-mgr-wake.h"

#include "event-mgr.h"
#include "repo-mgr.h"
#include "session.h"
#include "sync-mgr-priv.h"

struct SyncWake {
    GMutex lock;
    GHashTable *noted;  // library ids; bounded by the libraries the daemon has
    gboolean posted;    // an event is on its way: further notes only add ids
    SyncWakePost post;
    void *data;
};

SyncWake *sync_wake_new(SyncWakePost post, void *data)
{
    SyncWake *w = g_new0(SyncWake, 1);
    g_mutex_init(&w->lock);
    w->noted = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    w->post = post;
    w->data = data;
    return w;
}

void sync_wake_free(SyncWake *w)
{
    if (!w)
        return;
    g_hash_table_destroy(w->noted);
    g_mutex_clear(&w->lock);
    g_free(w);
}

void sync_wake_note(SyncWake *w, const char *repo_id)
{
    g_mutex_lock(&w->lock);
    g_hash_table_add(w->noted, g_strdup(repo_id));
    gboolean post = !w->posted;
    w->posted = TRUE;
    g_mutex_unlock(&w->lock);
    if (post)
        w->post(w->data);
}

GHashTable *sync_wake_take(SyncWake *w)
{
    g_mutex_lock(&w->lock);
    GHashTable *taken = w->noted;
    w->noted = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    w->posted = FALSE;
    g_mutex_unlock(&w->lock);
    return taken;
}

gboolean sync_wake_spaced(gint64 last_us, gint64 now_us)
{
    return last_us == 0 || now_us - last_us >= SYNC_WAKE_SPACING_US;
}

namespace {

void post_event(void *data)
{
    DrovSyncManager *mgr = (DrovSyncManager *)data;
    drov_event_manager_add_event(mgr->session->ev_mgr, mgr->priv->wake_event, NULL);
}

// Main loop. Each noted library is due at once (as the tick would find it
// after a note) and owes a head check of its own; one not running and not
// woken within the spacing takes its turn now, under every rule of the
// loop's own visit. One running takes it as its sync ends, unless that
// sync's head check goes out after the note (and so reads the announced
// head or a newer one).
void run_wake(DrovEvent *, void *data)
{
    DrovSyncManager *mgr = (DrovSyncManager *)data;
    GHashTable *ids = sync_wake_take(mgr->priv->wake);
    GHashTableIter it;
    gpointer id;
    g_hash_table_iter_init(&it, ids);
    while (g_hash_table_iter_next(&it, &id, NULL)) {
        DrovRepo *repo = drov_repo_manager_get_repo(mgr->session->repo_mgr, (const char *)id);
        if (!repo)
            continue;
        repo->last_sync_time = 0;
        SyncInfo *info = drov_sync_manager_get_sync_info(mgr, repo->id);
        info->head_check_owed = TRUE;
        if (info->in_sync) {
            info->wake_pending = TRUE;
            continue;
        }
        gint64 now = g_get_monotonic_time();
        if (!sync_wake_spaced(info->woken_at, now))
            continue;
        info->woken_at = now;
        sync_mgr_visit_repo(mgr, repo);
    }
    g_hash_table_destroy(ids);
}

}  // namespace

int sync_mgr_wake_start(DrovSyncManager *mgr)
{
    mgr->priv->wake_event = drov_event_manager_register(mgr->session->ev_mgr, run_wake, mgr);
    mgr->priv->wake = sync_wake_new(post_event, mgr);
    return 0;
}

void sync_mgr_wake_note(DrovSyncManager *mgr, const char *repo_id)
{
    if (mgr->priv->wake)
        sync_wake_note(mgr->priv->wake, repo_id);
}

// Noted again rather than visited here: the run's end is deep in its
// last step, and the event comes once that step has returned.
void sync_mgr_wake_run_ended(DrovSyncManager *mgr, SyncInfo *info)
{
    if (!info->wake_pending)
        return;
    info->wake_pending = FALSE;
    sync_mgr_wake_note(mgr, info->repo_id);
}

void sync_mgr_wake_free(DrovSyncManager *mgr)
{
    sync_wake_free(mgr->priv->wake);
    mgr->priv->wake = NULL;
}
