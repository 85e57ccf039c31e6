// Folder-permission and locked-files polls of the servers with the
// professional features, at most one of each per server every 30 seconds
// (sooner when the notification client asks).
#include "sync-mgr-polls.h"

#include "filelock-mgr.h"
#include "http-queries.h"
#include "notif-mgr.h"
#include "repo-mgr.h"
#include "repo-perms.h"
#include "session.h"
#include "sync-mgr-priv.h"

namespace {

const gint64 kPollInterval = 30;

GList *to_folder_perms(GList *perms)
{
    GList *out = NULL;
    for (GList *l = perms; l; l = l->next) {
        HttpFolderPerm *p = (HttpFolderPerm *)l->data;
        // Prepending and reversing once keeps the server's order without walking to the tail for
        // each entry. The caller frees the new list.
        out = g_list_prepend(out, folder_perm_new(p->path, p->permission));
    }
    return g_list_reverse(out);
}

gboolean is_syncing(DrovSyncManager *mgr, const char *repo_id)
{
    // Without a manager no library counts as syncing, so sync_store_folder_perms called with NULL
    // for skip_syncing stores every result.
    if (!mgr)
        return FALSE;
    SyncInfo *info = drov_sync_manager_lookup_sync_info(mgr, repo_id);
    return info && info->in_sync;
}

struct Poll {
    DrovSyncManager *mgr;
    ServerSyncState *st;
    gboolean locks;
};

// Builds the questions for one server, one per library that has a head and a token. Returns NULL
// when there is nothing to ask.
GList *poll_items(DrovSyncManager *mgr, const char *server_url, gboolean forced, gboolean locks)
{
    DrovikSession *s = mgr->session;
    GList *repos = drov_repo_manager_get_repo_list(s->repo_mgr, -1, -1);
    GList *items = NULL;
    for (GList *l = repos; l; l = l->next) {
        DrovRepo *repo = (DrovRepo *)l->data;
        if (!repo->head || g_strcmp0(repo->server_url, server_url) != 0)
            continue;
        // Subscribed libraries hear of changes through the notification server and are left out of
        // the regular poll. A forced poll includes them.
        if (!forced && s->notif_mgr &&
            notif_manager_is_subscribed(s->notif_mgr, repo->id, repo->server_url))
            continue;
        g_autofree char *token = drov_repo_manager_get_repo_property(s->repo_mgr, repo->id,
                                                                     "token");
        if (!token)
            continue;
        HttpPollRequest *req = g_new0(HttpPollRequest, 1);
        req->repo_id = g_strdup(repo->id);
        req->token = g_strdup(token);
        gint64 ts = locks ? drov_filelock_manager_load_timestamp(s->filelock_mgr, repo->id)
                          : drov_repo_manager_get_folder_perm_timestamp(s->repo_mgr, repo->id);
        // A negative stored timestamp is sent as 0.
        req->timestamp = ts < 0 ? 0 : ts;
        items = g_list_prepend(items, req);
    }
    g_list_free(repos);
    return items;
}

void perms_polled(void *result, void *data)
{
    Poll *p = (Poll *)data;
    HttpPollResult *r = (HttpPollResult *)result;
    ServerSyncState *st = p->st;
    st->folder_perm_poll_running = FALSE;
    if (!r->success) {
        // A time of 0 means no earlier poll has been answered. A failure then marks the server as
        // lacking this feature and ends these polls; a failure after an earlier answer only waits
        // for the next interval.
        if (st->last_folder_perm_poll == 0)
            st->folder_perm_unsupported = TRUE;
    } else {
        sync_store_folder_perms(p->mgr->session->repo_mgr, p->mgr, r->results);
    }
    st->last_folder_perm_poll = time(NULL);
    g_free(p);
}

void locks_polled(void *result, void *data)
{
    Poll *p = (Poll *)data;
    HttpPollResult *r = (HttpPollResult *)result;
    ServerSyncState *st = p->st;
    st->lock_poll_running = FALSE;
    DrovFilelockManager *locks = p->mgr->session->filelock_mgr;
    if (!r->success) {
        g_warning("Locked file polling request failed for host %s\n",
                  st->sync_url ? st->sync_url : "(null)");
        if (st->last_lock_poll == 0)
            st->lock_poll_unsupported = TRUE;
    } else {
        for (GList *l = r->results; l; l = l->next) {
            HttpLockedFilesRes *res = (HttpLockedFilesRes *)l->data;
            // The skipped library keeps its old timestamp too, so the next poll asks from the same
            // point and the locks are not missed.
            if (is_syncing(p->mgr, res->repo_id))
                continue;
            drov_filelock_manager_apply_server_locks(locks, res->repo_id, res->locked_files);
            drov_filelock_manager_save_timestamp(locks, res->repo_id, res->timestamp);
        }
    }
    st->last_lock_poll = time(NULL);
    g_free(p);
}

// Runs one kind of poll for one server; the pointers at the top select the fields, so both kinds
// share the same rules.
void poll_server(DrovSyncManager *mgr, const char *server_url, ServerSyncState *st,
                 gboolean locks)
{
    gboolean *running = locks ? &st->lock_poll_running : &st->folder_perm_poll_running;
    gboolean *now_flag = locks ? &st->lock_poll_now : &st->folder_perm_poll_now;
    gint64 last = locks ? st->last_lock_poll : st->last_folder_perm_poll;
    gboolean unsupported = locks ? st->lock_poll_unsupported : st->folder_perm_unsupported;
    // This comes before the forced flag is read, so a request made while a poll is running stays
    // set and is served after it. An agreed version also guarantees that sync_url is set.
    if (st->protocol_version <= 0 || unsupported || *running)
        return;
    gboolean forced = *now_flag;
    if (forced)
        *now_flag = FALSE;
    else if (last != 0 && time(NULL) - last < kPollInterval)
        return;
    GList *items = poll_items(mgr, server_url, forced, locks);
    // No time is recorded here, so a server with nothing to ask about is looked at again at the
    // next pass.
    if (!items)
        return;
    Poll *p = g_new0(Poll, 1);
    p->mgr = mgr;
    p->st = st;
    p->locks = locks;
    *running = TRUE;
    HttpTxManager *tx = mgr->session->http_tx_mgr;
    int ret = locks ? http_tx_manager_get_locked_files(tx, st->sync_url, st->direct_port, items,
                                                       locks_polled, p)
                    : http_tx_manager_get_folder_perms(tx, st->sync_url, st->direct_port, items,
                                                       perms_polled, p);
    // The callback is not expected after a refused request, so the context is released here and
    // the running flag cleared, or this poll would never start again.
    if (ret < 0) {
        g_warning(locks ? "Failed to schedule check server locked files\n"
                        : "Failed to schedule check folder permissions\n");
        *running = FALSE;
        g_free(p);
    }
}

}  // namespace

void sync_store_folder_perms(DrovRepoManager *repos, DrovSyncManager *skip_syncing,
                             GList *results)
{
    for (GList *l = results; l; l = l->next) {
        HttpFolderPermRes *res = (HttpFolderPermRes *)l->data;
        // Both the permissions and the timestamp are left as they were, so the next poll covers
        // this library again.
        if (is_syncing(skip_syncing, res->repo_id))
            continue;
        GList *user = to_folder_perms(res->user_perms);
        GList *group = to_folder_perms(res->group_perms);
        // Kind 0 holds the user's permissions and 1 the group's. The lists are freed below, so the
        // update must not keep them.
        drov_repo_manager_update_folder_perms(repos, res->repo_id, 0, user);
        drov_repo_manager_update_folder_perms(repos, res->repo_id, 1, group);
        drov_repo_manager_update_folder_perm_timestamp(repos, res->repo_id, res->timestamp);
        folder_perm_list_free(user);
        folder_perm_list_free(group);
    }
}

void sync_mgr_run_polls(DrovSyncManager *mgr)
{
    DrovRepoManager *repos = mgr->session->repo_mgr;
    g_mutex_lock(&mgr->server_states_lock);
    GList *urls = g_hash_table_get_keys(mgr->server_states);
    // The lock must be released before the loop, because sync_mgr_server_state takes it again and
    // a GMutex is not recursive. Only the list is a copy; the address strings still belong to the
    // table.
    g_mutex_unlock(&mgr->server_states_lock);
    for (GList *l = urls; l; l = l->next) {
        const char *url = (const char *)l->data;
        if (!drov_repo_manager_server_is_pro(repos, url))
            continue;
        ServerSyncState *st = sync_mgr_server_state(mgr, url);
        poll_server(mgr, url, st, FALSE);
        if (mgr->session->filelock_mgr)
            poll_server(mgr, url, st, TRUE);
    }
    g_list_free(urls);
}
