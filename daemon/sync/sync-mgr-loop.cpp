// The sync manager's clockwork: construction and start, the one-second check
// loop, the per-server protocol agreement, the transfer report, the
// auto-sync switch, and the requests of RPC threads handed to the main loop.
#include <string.h>

#include <algorithm>
#include <vector>

#include "common/store/branch.h"
#include "clone-mgr.h"
#include "http-queries.h"
#include "main-call.h"
#include "mq-mgr.h"
#include "notif-mgr.h"
#include "path-status.h"
#include "repo-mgr.h"
#include "rpc-errors.h"
#include "session-config.h"
#include "session.h"
#include "sync-mgr-polls.h"
#include "sync-mgr-priv.h"
#include "sync-timing.h"
#include "timer.h"

namespace {

DrovRepoManager *repos(DrovSyncManager *mgr)
{
    return mgr->session->repo_mgr;
}

// Value destructor of the server_states table. The waiting set is tested first because it is
// created on the first queued sync and detached again when the queue runs, so it is often NULL
// here.
void server_state_free(gpointer p)
{
    ServerSyncState *st = (ServerSyncState *)p;
    g_free(st->probe_url);
    g_free(st->sync_url);
    g_hash_table_destroy(st->head_cache);
    if (st->waiting_syncs)
        g_hash_table_destroy(st->waiting_syncs);
    g_mutex_clear(&st->head_cache_lock);
    g_free(st);
}

// The address with its port replaced by (or extended with) the given one.
char *port_form(const char *url, const char *port)
{
    size_t len = strlen(url);
    if (len <= 7)
        return g_strdup(url);
    const char *colon = strrchr(url + 7, ':');
    if (!colon)
        return g_strconcat(url, ":", port, NULL);
    return g_strdup_printf("%.*s:%s", (int)(colon - url), url, port);
}

// --- protocol agreement ---

void run_waiting_syncs(DrovSyncManager *mgr, ServerSyncState *st);
void drop_waiting_syncs(ServerSyncState *st);

// Context of one agreement attempt. The same allocation serves the first probe and the fallback
// probe, with `second` telling the callback which answer it holds. It must be freed on every path
// that starts no further request.
struct VersionCheck {
    DrovSyncManager *mgr;
    ServerSyncState *st;
    gboolean second;
};

// The version goes last: the head-cache thread reads sync_url and
// direct_port once it sees a version.
void agree(ServerSyncState *st, HttpProtocolVersion *r, const char *url, gboolean direct)
{
    g_free(st->sync_url);
    st->sync_url = g_strdup(url);
    st->direct_port = direct;
    // The agreed version is the lower of the server's and the client's 2: a server at 3 gives 2, a
    // server at 1 gives 1. Any value above 0 means agreed, and from then on sync_url is set.
    g_atomic_int_set(&st->protocol_version, MIN(r->version, 2));
    g_message("File syncing protocol version on server %s is %d. Client file syncing "
              "protocol version is %d. Use version %d.\n",
              url, r->version, 2, st->protocol_version);
}

// Handles both probes. A good first answer settles on the server's own address. A failed first
// answer leads to one more try on port 8082, unless the address is https. When the attempt ends in
// failure, the syncs queued for it are dropped, and a later protocol check starts afresh.
void version_checked(void *result, void *data)
{
    HttpProtocolVersion *r = (HttpProtocolVersion *)result;
    VersionCheck *c = (VersionCheck *)data;
    ServerSyncState *st = c->st;
    gboolean ok = r->check_success && !r->not_supported;
    DrovSyncManager *mgr = c->mgr;
    if (c->second) {
        st->version_check_running = FALSE;
        if (ok) {
            g_autofree char *url = port_form(st->probe_url, "8082");
            agree(st, r, url, TRUE);
            run_waiting_syncs(mgr, st);
        }
        // After a successful answer run_waiting_syncs has already detached the set, so this finds
        // nothing to drop. It matters for the failed second probe.
        drop_waiting_syncs(st);
        g_free(c);
        return;
    }
    if (ok) {
        st->version_check_running = FALSE;
        agree(st, r, st->probe_url, FALSE);
        run_waiting_syncs(mgr, st);
        g_free(c);
        return;
    }
    if (g_str_has_prefix(st->probe_url, "https")) {
        st->version_check_running = FALSE;
        drop_waiting_syncs(st);
        g_free(c);
        return;
    }
    // The flag has to be set before the request goes out, since the callback reads it to tell the
    // answers apart. version_check_running stays TRUE across both probes, so no other check of
    // this server starts in between and forced syncs go on queueing.
    c->second = TRUE;
    g_autofree char *url = port_form(st->probe_url, "8082");
    if (http_tx_manager_check_protocol_version(mgr->session->http_tx_mgr, url, TRUE,
                                               version_checked, c) < 0) {
        st->version_check_running = FALSE;
        drop_waiting_syncs(st);
        g_free(c);
    }
}

// --- the loop ---

gboolean auto_sync_on(DrovSyncManager *mgr)
{
    return mgr->priv->auto_sync_enabled;
}

// TRUE when the library's turn ends because its worktree is not usable.
gboolean worktree_unusable(DrovSyncManager *mgr, DrovRepo *repo)
{
    // A library without a head is not judged by its worktree. The visit goes on and stops at its
    // own test for a missing head.
    if (!repo->head)
        return FALSE;
    if (drov_repo_check_worktree(repo) < 0) {
        // The loss is handled once. On later passes the flag is already set and the turn just
        // ends, without invalidating or deleting again.
        if (repo->worktree_invalid)
            return TRUE;
        drov_repo_manager_invalidate_worktree(repos(mgr), repo);
        if (drovik_session_config_get_allow_invalid_worktree(mgr->session))
            return TRUE;
        g_message("Auto deleted repo '%s'.\n", repo->name);
        sync_mgr_cancel_task(mgr, repo->id);
        SyncInfo *info = drov_sync_manager_lookup_sync_info(mgr, repo->id);
        // The name is copied before the removal because the message is pushed afterwards, when the
        // library object may no longer exist. For the same reason the function returns TRUE, so
        // that the caller does not touch the library again.
        g_autofree char *name = g_strdup(repo->name);
        // A library still in a sync is only marked as deleted, because the running task may still
        // refer to it. An idle one is removed right away.
        if (info && info->in_sync)
            drov_repo_manager_mark_repo_deleted(repos(mgr), repo);
        else
            drov_repo_manager_del_repo(repos(mgr), repo);
        drovik_mq_manager_push(mgr->session->mq_mgr, "repo.removed", name);
        return TRUE;
    }
    // The worktree is back. This pass only restores the valid state, and syncing resumes at the
    // next one.
    if (repo->worktree_invalid) {
        drov_repo_manager_validate_worktree(repos(mgr), repo);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// One library's turn in the loop. The tests run in order and the first that fails ends the turn.
// The protocol check must precede the notification and sync calls, because it fills in
// effective_host and the port choice that they and the token refresh use.
void sync_mgr_visit_repo(DrovSyncManager *mgr, DrovRepo *repo)
{
    if (!auto_sync_on(mgr) || !repo->auto_sync)
        return;
    if (worktree_unusable(mgr, repo))
        return;
    repo->worktree_invalid = FALSE;
    if (!repo->token || !repo->head)
        return;
    if (sync_mgr_check_locked_files(mgr, repo))
        return;
    SyncInfo *info = drov_sync_manager_get_sync_info(mgr, repo->id);
    // Up to two permission errors are tolerated. At the third the library is passed over until a
    // forced sync sets the count back to 0.
    if (info->in_sync || info->perm_error_count > 2)
        return;
    // A key not set is all zero bytes; a real key starts with a zero byte
    // once in 256 libraries.
    if (repo->encrypted && drov_repo_enc_key_is_empty(repo)) {
        repo->empty_enc_key = TRUE;
        return;
    }
    if (repo->version <= 0) {
        // Refused at every pass; said once.
        if (!info->refusal_logged)
            g_message("Repo %s(%s) is version 0 library. Syncing is no longer supported.\n",
                      repo->name, repo->id);
        info->refusal_logged = TRUE;
        return;
    }
    if (!drov_sync_manager_check_protocol(mgr, repo))
        return;
    sync_mgr_notif_connect(mgr, repo);
    int ret;
    // Interval 0 means the library is offered for syncing at every pass, as a non-manual sync.
    // Otherwise it syncs by the clock: with a last sync at 1000 and an interval of 600, the first
    // pass at 1601 or later starts one, since the comparison is strict.
    if (repo->sync_interval == 0)
        ret = drov_sync_manager_sync_library(mgr, repo, FALSE);
    else if (time(NULL) > repo->last_sync_time + repo->sync_interval)
        ret = drov_sync_manager_sync_library(mgr, repo, TRUE);
    else
        return;
    if (ret >= 0)
        sync_mgr_refresh_jwt(mgr, repo);
}

namespace {

int check_loop(void *data)
{
    DrovSyncManager *mgr = (DrovSyncManager *)data;
    sync_mgr_run_polls(mgr);
    GList *list = drov_repo_manager_get_repo_list(repos(mgr), -1, -1);
    // The libraries are copied into a vector so they can be sorted and the list released before
    // any visit. A visit may delete its library, which is harmless to the rest of the pass only
    // because each entry is used for its own turn and not looked at again.
    std::vector<DrovRepo *> order;
    for (GList *l = list; l; l = l->next)
        order.push_back((DrovRepo *)l->data);
    g_list_free(list);
    // The longest unsynced libraries go first, so that the same few do not take every free slot.
    // The stable sort keeps the repo manager's order among equal times.
    std::stable_sort(order.begin(), order.end(), [](DrovRepo *a, DrovRepo *b) {
        return a->last_sync_time < b->last_sync_time;
    });
    for (DrovRepo *repo : order)
        sync_mgr_visit_repo(mgr, repo);
    return 1;
}

// Appends one line per running transfer, such as "upload", a tab, "2048 Photos". Tasks that are
// initialising, finished or not in the normal state are left out. A download whose library is not
// yet known is still listed if it is a clone, under the name the task carries.
void report_tasks(GString *out, DrovSyncManager *mgr, GList *tasks, gboolean upload)
{
    for (GList *l = tasks; l; l = l->next) {
        HttpTxTask *t = (HttpTxTask *)l->data;
        int rt = http_tx_task_get_runtime_state(t);
        if (http_tx_task_get_state(t) != TX_STATE_NORMAL || rt == TX_RT_INIT ||
            rt == TX_RT_FINISHED)
            continue;
        DrovRepo *repo = drov_repo_manager_get_repo(repos(mgr), t->repo_id);
        const char *name = repo ? repo->name : NULL;
        if (!repo) {
            if (upload || !t->is_clone)
                continue;
            name = t->repo_name;
        }
        g_string_append_printf(out, "%s\t%d %s\n", upload ? "upload" : "download",
                               http_tx_task_get_rate(t), name ? name : "");
    }
}

int transfer_report(void *data)
{
    DrovSyncManager *mgr = (DrovSyncManager *)data;
    // The AND with 0 returns the old count and clears it in one atomic step, so bytes added by
    // transfer threads meanwhile land in the next period instead of being lost. As the timer fires
    // every 1000 ms, the count taken is a rate in bytes per second.
    mgr->upload_rate = g_atomic_int_and(&mgr->sent_bytes, 0);
    mgr->download_rate = g_atomic_int_and(&mgr->recv_bytes, 0);
    HttpTxManager *tx = mgr->session->http_tx_mgr;
    GString *out = g_string_new(NULL);
    GList *downloads = http_tx_manager_list_downloads(tx);
    GList *uploads = http_tx_manager_list_uploads(tx);
    report_tasks(out, mgr, downloads, FALSE);
    report_tasks(out, mgr, uploads, TRUE);
    http_tx_task_list_free(downloads);
    http_tx_task_list_free(uploads);
    if (out->len)
        drovik_mq_manager_push(mgr->session->mq_mgr, "transfer", out->str);
    g_string_free(out, TRUE);
    return 1;
}

// --- requests of RPC threads, run on the main loop ---

struct SyncRequest {
    // The request lives on the stack of the calling thread and borrows repo_id, so drov_main_call
    // must not return before the handler is done with it. The auto-sync switch uses `code` as
    // input instead: 1 for on, 0 for off.
    DrovSyncManager *mgr;
    const char *repo_id;
    int code;  // an RPC error code, 0 for none
};

// A forced sync of one library; an RPC error code, 0 for none.
int force_sync(DrovSyncManager *mgr, DrovRepo *repo)
{
    if (drov_repo_check_worktree(repo) < 0)
        return DROVIK_ERR_WORKTREE_MISSING;
    SyncInfo *info = drov_sync_manager_get_sync_info(mgr, repo->id);
    // A sync already under way satisfies the request, so this counts as success and the error
    // count is left alone.
    if (info->in_sync)
        return 0;
    if (repo->version <= 0) {
        g_message("Repo %s(%s) is version 0 library. Syncing is no longer supported.\n",
                  repo->name, repo->id);
        return 0;
    }
    // A forced sync also brings back a library that stopped after
    // repeated permission errors.
    info->perm_error_count = 0;
    if (drov_sync_manager_check_protocol(mgr, repo)) {
        drov_sync_manager_sync_library(mgr, repo, TRUE);
        return 0;
    }
    // No agreed protocol yet. If a check is running, perhaps started by the call just above, the
    // library is remembered and synced when the answer comes. If none is running, for instance
    // within ten seconds of a failed check, nothing is queued and 0 is returned all the same.
    ServerSyncState *st = repo->server_url ? sync_mgr_server_state(mgr, repo->server_url) : NULL;
    if (st && st->version_check_running) {
        if (!st->waiting_syncs)
            st->waiting_syncs = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
        // A set of ids: several requests for one library during the check lead to one sync. Ids
        // are kept, not pointers, since the library may be gone when the answer arrives.
        g_hash_table_add(st->waiting_syncs, g_strdup(repo->id));
    }
    return 0;
}

void drop_waiting_syncs(ServerSyncState *st)
{
    if (st->waiting_syncs)
        g_hash_table_remove_all(st->waiting_syncs);
}

void run_waiting_syncs(DrovSyncManager *mgr, ServerSyncState *st)
{
    if (!st->waiting_syncs)
        return;
    // The set is detached before the walk because force_sync can add to st->waiting_syncs, and
    // changing a GLib hash table while iterating over it invalidates the iterator.
    GHashTable *ids = st->waiting_syncs;
    st->waiting_syncs = NULL;
    GHashTableIter it;
    gpointer id;
    g_hash_table_iter_init(&it, ids);
    while (g_hash_table_iter_next(&it, &id, NULL)) {
        DrovRepo *repo = drov_repo_manager_get_repo(repos(mgr), (const char *)id);
        if (repo)
            force_sync(mgr, repo);
    }
    g_hash_table_destroy(ids);
}

int request_sync_main(void *data)
{
    SyncRequest *r = (SyncRequest *)data;
    DrovSyncManager *mgr = r->mgr;
    DrovRepo *repo = drov_repo_manager_get_repo(repos(mgr), r->repo_id);
    if (!repo) {
        g_message("[sync mgr] cannot find repo %s.\n", r->repo_id);
        r->code = DROVIK_ERR_BAD_REPO;
        return -1;
    }
    r->code = force_sync(mgr, repo);
    return r->code ? -1 : 0;
}

int cancel_main(void *data)
{
    SyncRequest *r = (SyncRequest *)data;
    sync_mgr_cancel_task(r->mgr, r->repo_id);
    return 0;
}

int switch_auto_sync_main(void *data)
{
    SyncRequest *r = (SyncRequest *)data;
    DrovSyncManager *mgr = r->mgr;
    // Here `code` carries the wanted state, not an error.
    gboolean on = r->code;
    GList *list = drov_repo_manager_get_repo_list(repos(mgr), -1, -1);
    for (GList *l = list; l; l = l->next) {
        DrovRepo *repo = (DrovRepo *)l->data;
        if (on) {
            // Only libraries with interval 0 depend on the file watcher; those with an interval
            // sync by the clock and are neither watched nor unwatched here.
            if (repo->sync_interval == 0)
                drov_repo_manager_watch(repos(mgr), repo);
            continue;
        }
        if (repo->sync_interval == 0)
            drov_repo_manager_unwatch(repos(mgr), repo);
        sync_mgr_cancel_task(mgr, repo->id);
        drov_sync_manager_remove_repo_path_status(mgr, repo->id);
    }
    g_list_free(list);
    // Set on the main loop, after the walk. Since check_loop runs there too, no pass sees the
    // switch half done.
    mgr->priv->auto_sync_enabled = on;
    g_debug("[sync mgr] auto sync is %s\n", on ? "enabled" : "disabled");
    return 0;
}

}  // namespace

// Finds the server's state or creates it, so the result is never NULL. Callers keep using the
// pointer after the lock is released, so an entry must stay in the table as long as they may hold
// it.
ServerSyncState *sync_mgr_server_state(DrovSyncManager *mgr, const char *server_url)
{
    g_mutex_lock(&mgr->server_states_lock);
    ServerSyncState *st = (ServerSyncState *)g_hash_table_lookup(mgr->server_states, server_url);
    if (!st) {
        st = g_new0(ServerSyncState, 1);
        g_mutex_init(&st->head_cache_lock);
        st->head_cache = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        g_hash_table_insert(mgr->server_states, g_strdup(server_url), st);
    }
    g_mutex_unlock(&mgr->server_states_lock);
    return st;
}

gboolean sync_mgr_head_unchanged(DrovSyncManager *mgr, DrovRepo *repo, const char *master_head)
{
    if (!repo->server_url)
        return FALSE;
    ServerSyncState *st = sync_mgr_server_state(mgr, repo->server_url);
    g_mutex_lock(&st->head_cache_lock);
    const char *cached = (const char *)g_hash_table_lookup(st->head_cache, repo->id);
    // The cache vouches for "unchanged" only if it has been filled, is recent enough and holds
    // exactly this head. A missing entry gives FALSE, so doubt leads to a real check. The cached
    // string is compared under the lock because a replacement frees it.
    gboolean unchanged = st->head_cache_ready &&
                         time(NULL) - st->head_cache_time < SYNC_HEAD_CACHE_MAX_AGE &&
                         cached && strcmp(cached, master_head) == 0;
    g_mutex_unlock(&st->head_cache_lock);
    if (unchanged)
        g_debug("Repo %s is not changed on server %s.\n", repo->name, repo->server_url);
    return unchanged;
}

gboolean drov_sync_manager_check_protocol(DrovSyncManager *mgr, DrovRepo *repo)
{
    if (!repo->server_url)
        return FALSE;
    ServerSyncState *st = sync_mgr_server_state(mgr, repo->server_url);
    if (st->version_check_running)
        return FALSE;
    if (st->protocol_version > 0) {
        // The agreed address is copied to the library only once; a library that already has an
        // effective_host keeps it, together with its port choice.
        if (!repo->effective_host) {
            drov_repo_set_text(repo, &repo->effective_host, st->sync_url);
            repo->use_fileserver_port = st->direct_port;
        }
        return TRUE;
    }
    gint64 now = time(NULL);
    // At most one attempt per server in ten seconds, counted from the start of the last one. The
    // time is stored before the request is made, so a request that could not be scheduled also
    // waits.
    if (now - st->last_version_check < 10)
        return FALSE;
    g_free(st->probe_url);
    st->probe_url = g_strdup(repo->server_url);
    st->last_version_check = now;
    VersionCheck *c = g_new0(VersionCheck, 1);
    c->mgr = mgr;
    c->st = st;
    if (http_tx_manager_check_protocol_version(mgr->session->http_tx_mgr, st->probe_url, FALSE,
                                               version_checked, c) < 0)
        g_free(c);
    else
        st->version_check_running = TRUE;
    return FALSE;
}

DrovSyncManager *drov_sync_manager_new(DrovikSession *session)
{
    DrovSyncManager *mgr = g_new0(DrovSyncManager, 1);
    mgr->session = session;
    mgr->sync_interval = (int)sync_timing_check_interval();
    // This table owns neither keys nor values; drov_sync_manager_free releases the infos itself.
    mgr->sync_infos = g_hash_table_new(g_str_hash, g_str_equal);
    mgr->server_states = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                               server_state_free);
    g_mutex_init(&mgr->server_states_lock);
    mgr->priv = g_new0(DrovSyncManagerPriv, 1);
    mgr->priv->auto_sync_enabled = TRUE;
    mgr->priv->del_confirmations = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    g_mutex_init(&mgr->priv->del_confirmation_lock);
    path_status_init(mgr);
    return mgr;
}

void sync_info_free(gpointer p)
{
    SyncInfo *info = (SyncInfo *)p;
    if (info->current_task) {
        // The retry timer goes before its task, so it cannot fire on freed memory.
        drov_timer_free(&info->current_task->commit_retry_timer);
        g_free(info->current_task);
    }
    g_free(info);
}

void drov_sync_manager_stop(DrovSyncManager *mgr)
{
    sync_mgr_head_cache_stop(mgr);
}

void drov_sync_manager_free(DrovSyncManager *mgr)
{
    if (!mgr)
        return;
    // The head-cache thread reads the server states, so it is stopped before they are destroyed.
    // After drov_sync_manager_stop this is a second call, which the function has to tolerate. The
    // timers likewise go before the tables their callbacks use.
    sync_mgr_head_cache_stop(mgr);
    sync_mgr_wake_free(mgr);
    drov_timer_free(&mgr->priv->check_timer);
    drov_timer_free(&mgr->priv->report_timer);
    GHashTableIter it;
    gpointer value;
    g_hash_table_iter_init(&it, mgr->sync_infos);
    while (g_hash_table_iter_next(&it, NULL, &value))
        sync_info_free(value);
    g_hash_table_destroy(mgr->sync_infos);
    g_hash_table_destroy(mgr->server_states);
    g_mutex_clear(&mgr->server_states_lock);
    path_status_free(mgr);
    g_hash_table_destroy(mgr->priv->del_confirmations);
    g_mutex_clear(&mgr->priv->del_confirmation_lock);
    g_free(mgr->priv);
    g_free(mgr);
}

int drov_sync_manager_init(DrovSyncManager *)
{
    return 0;
}

int drov_sync_manager_start(DrovSyncManager *mgr)
{
    drov_main_call_init(mgr->session);
    sync_mgr_wake_start(mgr);
    mgr->priv->check_timer = drov_timer_new(mgr->session->ev_base, check_loop, mgr,
                                            sync_timing_loop_tick() * 1000);
    mgr->priv->report_timer = drov_timer_new(mgr->session->ev_base, transfer_report, mgr, 1000);
    sync_mgr_connect_transfers(mgr);
    // If either timer is missing the start fails before the head-cache thread is launched. A timer
    // that was created stays until drov_sync_manager_free.
    if (!mgr->priv->check_timer || !mgr->priv->report_timer)
        return -1;
    return sync_mgr_head_cache_start(mgr);
}

int drov_sync_manager_request_sync(DrovSyncManager *mgr, const char *repo_id, GError **error)
{
    // Refused without setting `error`: a caller that gets -1 must not assume that an error object
    // exists.
    if (!drovik_session_is_started(mgr->session)) {
        g_message("sync manager is not started, skip sync request.\n");
        return -1;
    }
    SyncRequest r = {mgr, repo_id, 0};
    int ret = drov_main_call(mgr->session, request_sync_main, &r);
    if (r.code == DROVIK_ERR_BAD_REPO)
        drovik_rpc_set_error(error, r.code, "Invalid repo");
    else if (r.code == DROVIK_ERR_WORKTREE_MISSING)
        drovik_rpc_set_error(error, r.code, "Worktree doesn't exist");
    return ret;
}

void drov_sync_manager_cancel_sync_task(DrovSyncManager *mgr, const char *repo_id)
{
    if (!drovik_session_is_started(mgr->session)) {
        g_message("sync manager is not started, skip cancel request.\n");
        return;
    }
    SyncRequest r = {mgr, repo_id, 0};
    drov_main_call(mgr->session, cancel_main, &r);
}

int drov_sync_manager_add_del_confirmation(DrovSyncManager *mgr, const char *confirmation_id,
                                           int answer)
{
    return drov_sync_manager_store_del_answer(mgr, confirmation_id, answer);
}

int drov_sync_manager_enable_auto_sync(DrovSyncManager *mgr)
{
    if (!drovik_session_is_started(mgr->session)) {
        g_message("sync manager is not started, skip enable auto sync.\n");
        return -1;
    }
    SyncRequest r = {mgr, NULL, 1};
    return drov_main_call(mgr->session, switch_auto_sync_main, &r);
}

int drov_sync_manager_disable_auto_sync(DrovSyncManager *mgr)
{
    if (!drovik_session_is_started(mgr->session)) {
        g_message("sync manager is not started, skip disable auto sync.\n");
        return -1;
    }
    SyncRequest r = {mgr, NULL, 0};
    return drov_main_call(mgr->session, switch_auto_sync_main, &r);
}

gboolean drov_sync_manager_is_auto_sync_enabled(DrovSyncManager *mgr)
{
    return mgr->priv->auto_sync_enabled;
}

// Notification worker thread: the cache entry is read by the loop, which
// the wake brings to the library at once (sync-mgr-wake.cpp).
void drov_sync_manager_note_server_head(DrovSyncManager *mgr, const char *repo_id,
                                        const char *commit_id)
{
    DrovRepo *repo = drov_repo_manager_get_repo(repos(mgr), repo_id);
    if (!repo || !repo->server_url)
        return;
    DrovBranch *master =
        drov_branch_manager_get_branch(mgr->session->branch_mgr, repo_id, "master");
    if (!master)
        return;
    // Only a head that differs from the local master is recorded and wakes the loop. An
    // announcement of the commit this client already has is ignored.
    if (strcmp(master->commit_id, commit_id) != 0) {
        ServerSyncState *st = sync_mgr_server_state(mgr, repo->server_url);
        g_mutex_lock(&st->head_cache_lock);
        g_hash_table_replace(st->head_cache, g_strdup(repo_id), g_strdup(commit_id));
        g_mutex_unlock(&st->head_cache_lock);
        sync_mgr_wake_note(mgr, repo_id);
    }
    drov_branch_unref(master);
}

void drov_sync_manager_poll_server_now(DrovSyncManager *mgr, const char *server_url)
{
    g_mutex_lock(&mgr->server_states_lock);
    // A plain lookup, so asking about an unknown server creates no state. The flags only ask:
    // poll_server takes them up at the next pass and then skips the 30-second wait.
    ServerSyncState *st =
        (ServerSyncState *)g_hash_table_lookup(mgr->server_states, server_url);
    g_mutex_unlock(&mgr->server_states_lock);
    if (!st || !drov_repo_manager_server_is_pro(repos(mgr), server_url))
        return;
    st->folder_perm_poll_now = TRUE;
    st->lock_poll_now = TRUE;
}
