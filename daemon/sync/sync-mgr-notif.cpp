// The sync manager and the notification server: the one probe per server,
// the connection, and each library's notification token and subscription.
#include <jansson.h>

#include "http-queries.h"
#include "notif-mgr.h"
#include "repo-mgr.h"
#include "session.h"
#include "sync-mgr-priv.h"
#include "sync-timing.h"

namespace {

// Three days: a token younger than this is used as it is.
const gint64 kJwtMaxAge = 259200;

struct Probe {
    DrovSyncManager *mgr;
    ServerSyncState *st;
};

void probed(void *result, void *data)
{
    Probe *p = (Probe *)data;
    if (((HttpNotifPing *)result)->alive) {
        p->st->notif_server_enabled = TRUE;
        g_message("Notification server is enabled on the remote server %s.\n",
                  p->st->sync_url);
    }
    g_free(p);
}

struct JwtRequest {
    DrovSyncManager *mgr;
    ServerSyncState *st;
    char repo_id[37];
};

void jwt_received(void *result, void *data)
{
    JwtRequest *j = (JwtRequest *)data;
    HttpApiGetResult *r = (HttpApiGetResult *)result;
    j->st->jwt_requests_running--;
    DrovRepo *repo = drov_repo_manager_get_repo(j->mgr->session->repo_mgr, j->repo_id);
    gboolean got = FALSE;
    if (r->success && r->rsp_content && repo) {
        json_t *obj = json_loadb(r->rsp_content, r->rsp_size, 0, NULL);
        const char *token = json_string_value(json_object_get(obj, "jwt_token"));
        if (token)
            drov_repo_set_text(repo, &repo->jwt_token, token);
        else
            g_warning("Failed to parse jwt token for repo %s\n", j->repo_id);
        json_decref(obj);
        got = token != NULL;
    }
    // A token the server did not give is asked for again after a check
    // interval, not after the days a token lasts: until then the library
    // would hear of no change but by its periodic checks.
    if (!got && repo)
        repo->jwt_token_time = time(NULL) - kJwtMaxAge + sync_timing_check_interval();
    g_free(j);
}

}  // namespace

void sync_mgr_notif_connect(DrovSyncManager *mgr, DrovRepo *repo)
{
    DrovNotifManager *notif = mgr->session->notif_mgr;
    if (!repo->server_url || !notif)
        return;
    ServerSyncState *st = sync_mgr_server_state(mgr, repo->server_url);
    if (st->notif_server_enabled) {
        notif_manager_connect_server(notif, repo->server_url, repo->use_fileserver_port);
        return;
    }
    if (st->notif_probe_started)
        return;
    g_autofree char *url = st->direct_port ? g_strdup(repo->server_url) : NULL;
    if (st->direct_port) {
        // The notification server's own port.
        const char *colon = strrchr(repo->server_url + MIN(strlen(repo->server_url), 7), ':');
        g_free(url);
        url = colon ? g_strdup_printf("%.*s:8083", (int)(colon - repo->server_url),
                                      repo->server_url)
                    : g_strconcat(repo->server_url, ":8083", NULL);
    }
    Probe *p = g_new0(Probe, 1);
    p->mgr = mgr;
    p->st = st;
    if (http_tx_manager_ping_notification_server(mgr->session->http_tx_mgr,
                                                 url ? url : repo->server_url, st->direct_port,
                                                 probed, p) < 0)
        g_free(p);
    else
        st->notif_probe_started = TRUE;
}

void sync_mgr_refresh_jwt(DrovSyncManager *mgr, DrovRepo *repo)
{
    DrovNotifManager *notif = mgr->session->notif_mgr;
    if (!repo->server_url || !notif || !repo->effective_host)
        return;
    ServerSyncState *st = sync_mgr_server_state(mgr, repo->server_url);
    if (!st->notif_server_enabled || st->jwt_requests_running > 10)
        return;
    gint64 now = time(NULL);
    if (now - repo->jwt_token_time <= kJwtMaxAge) {
        // What changed before the subscription is announced to no one: the
        // library checks its head once the subscription is out.
        if (repo->jwt_token &&
            !notif_manager_is_subscribed(notif, repo->id, repo->server_url) &&
            notif_manager_subscribe(notif, repo->id, repo->server_url, repo->jwt_token))
            sync_mgr_wake_note(mgr, repo->id);
        return;
    }
    repo->jwt_token_time = now;
    g_autofree char *url =
        g_strdup_printf(repo->use_fileserver_port ? "%s/repo/%s/jwt-token"
                                                  : "%s/drovhttp/repo/%s/jwt-token",
                        repo->effective_host, repo->id);
    JwtRequest *j = g_new0(JwtRequest, 1);
    j->mgr = mgr;
    j->st = st;
    g_strlcpy(j->repo_id, repo->id, sizeof(j->repo_id));
    st->jwt_requests_running++;
    if (http_tx_manager_api_get(mgr->session->http_tx_mgr, repo->effective_host, url,
                                repo->token, jwt_received, j) < 0) {
        st->jwt_requests_running--;
        g_free(j);
    }
}
