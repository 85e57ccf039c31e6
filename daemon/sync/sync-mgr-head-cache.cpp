// The head cache: a thread of its own asks each server, once a period (30 s),
// for the head commits of all its libraries in one request, so that the
// check loop can skip the per-library head check of a library whose server
// head is the one it already has.
#include <stdlib.h>

#include <utility>
#include <vector>

#include "http-queries.h"
#include "log.h"
#include "repo-mgr.h"
#include "session.h"
#include "sync-mgr-priv.h"
#include "sync-timing.h"

struct SyncHeadCacheThread {
    DrovSyncManager *mgr;
    GThread *thread;
    GMutex lock;
    GCond wake;
    gboolean stop;  // under lock
    gint64 period_us;
};

namespace {

gboolean is_bad_gateway(int status)
{
    return status == 502 || status == 503 || status == 504;
}

void refresh_server(DrovSyncManager *mgr, const char *url, ServerSyncState *st)
{
    // The agreed version is published after sync_url and direct_port, which
    // never change afterwards.
    if (g_atomic_int_get(&st->protocol_version) != 2)
        return;
    drovik_debug(DROVIK_DEBUG_SYNC, "Updating repo head commit ids for server %s.\n", url);
    DrovikSession *s = mgr->session;
    GList *ids = drov_repo_manager_get_repo_id_list_by_server(s->repo_mgr, url);
    if (!ids)
        return;
    int status = 200;
    GHashTable *heads = http_tx_manager_get_head_commits_multi(s->http_tx_mgr, st->sync_url,
                                                               st->direct_port, ids, &status);
    g_list_free_full(ids, g_free);
    if (!heads) {
        if (is_bad_gateway(status))
            g_atomic_int_set(&st->server_down, TRUE);
        return;
    }
    // Back after a gateway error: permissions and locks may have changed.
    if (g_atomic_int_get(&st->server_down) && drov_repo_manager_server_is_pro(s->repo_mgr, url)) {
        st->folder_perm_poll_now = TRUE;
        st->lock_poll_now = TRUE;
    }
    g_atomic_int_set(&st->server_down, FALSE);
    g_mutex_lock(&st->head_cache_lock);
    g_hash_table_destroy(st->head_cache);
    st->head_cache = heads;
    st->head_cache_ready = TRUE;
    st->head_cache_time = time(NULL);
    g_mutex_unlock(&st->head_cache_lock);
}

// States are never removed while the thread runs, so the pointers taken
// under the table's lock stay good.
void refresh_all(DrovSyncManager *mgr)
{
    std::vector<std::pair<char *, ServerSyncState *>> servers;
    g_mutex_lock(&mgr->server_states_lock);
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, mgr->server_states);
    while (g_hash_table_iter_next(&it, &key, &value))
        servers.emplace_back(g_strdup((const char *)key), (ServerSyncState *)value);
    g_mutex_unlock(&mgr->server_states_lock);
    for (auto &s : servers) {
        refresh_server(mgr, s.first, s.second);
        g_free(s.first);
    }
}

void *head_cache_run(void *data)
{
    SyncHeadCacheThread *t = (SyncHeadCacheThread *)data;
    g_mutex_lock(&t->lock);
    while (!t->stop) {
        gint64 until = g_get_monotonic_time() + t->period_us;
        while (!t->stop && g_cond_wait_until(&t->wake, &t->lock, until))
            ;
        if (t->stop)
            break;
        g_mutex_unlock(&t->lock);
        refresh_all(t->mgr);
        g_mutex_lock(&t->lock);
    }
    g_mutex_unlock(&t->lock);
    return NULL;
}

}  // namespace

int sync_mgr_head_cache_start(DrovSyncManager *mgr)
{
    SyncHeadCacheThread *t = g_new0(SyncHeadCacheThread, 1);
    t->mgr = mgr;
    g_mutex_init(&t->lock);
    g_cond_init(&t->wake);
    t->period_us = sync_timing_head_cache_period() * G_USEC_PER_SEC;
    GError *error = NULL;
    t->thread = g_thread_try_new("head-cache", head_cache_run, t, &error);
    if (!t->thread) {
        g_warning("Failed to create update cached head commit id thread.\n");
        g_clear_error(&error);
        g_mutex_clear(&t->lock);
        g_cond_clear(&t->wake);
        g_free(t);
        return -1;
    }
    mgr->priv->head_cache_thread = t;
    return 0;
}

void sync_mgr_head_cache_stop(DrovSyncManager *mgr)
{
    SyncHeadCacheThread *t = mgr->priv->head_cache_thread;
    if (!t)
        return;
    g_mutex_lock(&t->lock);
    t->stop = TRUE;
    g_cond_signal(&t->wake);
    g_mutex_unlock(&t->lock);
    g_thread_join(t->thread);  // a running query ends at its time-out
    g_mutex_clear(&t->lock);
    g_cond_clear(&t->wake);
    g_free(t);
    mgr->priv->head_cache_thread = NULL;
}
