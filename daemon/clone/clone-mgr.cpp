// Clone tasks: checked requests, the server check (protocol, head), the
// clone download, and the finishing of the new library. Every change of a
// task happens on the main loop; RPC threads go through drov_main_call.
#include "clone-mgr.h"

#include <jansson.h>
#include <string.h>

#include <string>

#include "common/db/db.h"
#include "common/store/branch.h"
#include "common/store/crypt.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "common/utils/paths.h"
#include "clone-mgr-priv.h"
#include "http-download.h"
#include "http-queries.h"
#include "http-tx-mgr.h"
#include "main-call.h"
#include "repo-db.h"
#include "repo-download.h"
#include "repo-mgr.h"
#include "sync-mgr-polls.h"
#include "rpc-errors.h"
#include "session.h"
#include "sync-error.h"
#include "sync-timing.h"
#include "sync-mgr.h"
#include "timer.h"
#include "lib/task.h"

namespace {

// Indexed directly by a task's state, so the strings must stand in the order of the CLONE_STATE_
// constants. The texts are also what list_main hands out as a record's "state", so a changed word
// reaches the callers of the RPC interface.
const char *const kStateNames[N_CLONE_STATES] = {
    "init",     "check server", "fetch",  "done",     "error", "canceling",
    "canceled", "connect",      "connect", "index", "checkout", "merge",
};

DrovRepoManager *repos(DrovCloneManager *mgr)
{
    return mgr->session->repo_mgr;
}

// Every change of state except the one to ERROR goes through here. DONE and CANCELED also drop the
// stored row, so that the next start does not take the clone up again; the record itself stays in
// the table until remove_main takes it out or a new request replaces it.
void transition(DrovCloneTask *t, int state)
{
    g_message("Transition clone state for %.8s from [%s] to [%s].\n", t->repo_id,
              kStateNames[t->state], kStateNames[state]);
    if (state == CLONE_STATE_DONE || state == CLONE_STATE_CANCELED) {
        clone_db_remove_task(t->manager->db, t->repo_id);
        // The password is not needed any more.
        if (t->passwd)
            memset(t->passwd, 0, strlen(t->passwd));
        g_clear_pointer(&t->passwd, g_free);
    }
    t->state = state;
}

// Unlike transition to an end state, this keeps the stored row and the password: retry_errors may
// start the same task again, and a later start of the program can load it from its row.
void set_error(DrovCloneTask *t, int error)
{
    g_message("Transition clone state for %.8s from [%s] to [error]: %s.\n", t->repo_id,
              kStateNames[t->state], sync_error_id_to_str(error));
    t->state = CLONE_STATE_ERROR;
    t->error = error;
}

// A running step answered: a task that was canceled meanwhile ends here.
gboolean ended_by_cancel(DrovCloneTask *t)
{
    if (t->state != CLONE_STATE_CANCELING)
        return FALSE;
    transition(t, CLONE_STATE_CANCELED);
    return TRUE;
}

// Callbacks carry the library id, not the task: a task may be replaced
// while its request runs.
struct Step {
    // Looked up again in the manager's table when the answer comes, see task_of.
    DrovCloneManager *mgr;
    char repo_id[37];
    // Set by version_checked when it asks the second address, the one with port 8082. The same
    // record serves both tries.
    gboolean second;
};

// The callback that receives the record frees it. When the request could not be started no
// callback comes, and the function that tried to start it frees the record instead.
Step *step_new(DrovCloneTask *t)
{
    Step *s = g_new0(Step, 1);
    s->mgr = t->manager;
    g_strlcpy(s->repo_id, t->repo_id, sizeof(s->repo_id));
    return s;
}

// NULL when the task was removed meanwhile. A task that is found can be a newer one for the same
// library, so the callbacks look at its state before they go on.
DrovCloneTask *task_of(Step *s)
{
    return (DrovCloneTask *)g_hash_table_lookup(s->mgr->tasks, s->repo_id);
}

char *fileserver_form(const char *url)
{
    size_t len = strlen(url);
    // Nothing follows the scheme in so short a text, and url + 7 must not point past its end.
    if (len <= 7)
        return g_strdup(url);
    const char *colon = strrchr(url + 7, ':');
    if (!colon)
        return g_strconcat(url, ":8082", NULL);
    return g_strdup_printf("%.*s:8082", (int)(colon - url), url);
}

// Stores what the request knew about the server and the account. The callers open the transaction
// first and call finish or repo_db_end afterwards, so these rows are flushed together with the
// others.
void set_repo_info(DrovCloneTask *t, DrovRepo *repo)
{
    DrovRepoManager *rm = repos(t->manager);
    drov_repo_manager_set_repo_token(rm, repo, t->token);
    drov_repo_manager_set_repo_email(rm, repo, t->email);
    drov_repo_manager_set_repo_relay_info(rm, repo->id, NULL, NULL);
    if (t->server_url)
        drov_repo_manager_set_repo_property(rm, repo->id, "server-url", t->server_url);
    if (t->username)
        drov_repo_manager_set_repo_property(rm, repo->id, "username", t->username);
    // 0 stands for a time that is not known; no row is written for it.
    if (t->repo_creation_timestamp > 0) {
        g_autofree char *ts = g_strdup_printf("%lli", (long long)t->repo_creation_timestamp);
        drov_repo_manager_set_repo_property(rm, repo->id, "repo-creation-timestamp", ts);
    }
}

// Opens the transaction of a finished clone's rows, except while a
// password's key is still to be derived: that can take a second, and every
// other thread that reads repo.db would wait for it all that time.
gboolean begin_finished_rows(DrovCloneTask *t, DrovRepo *repo)
{
    // This condition has to match the branches of write_finished_repo: only an encrypted library
    // that is not a resync derives its key from the password there, while a resync just loads
    // stored keys.
    if (repo->encrypted && !t->resync_enc_repo)
        return FALSE;
    // A transaction that cannot be opened is no failure of the clone: FALSE makes finish treat the
    // rows as single writes. After TRUE the caller must reach repo_db_end, directly or through
    // finish.
    return repo_db_begin(repos(t->manager)) == 0;
}

// The rows of a finished clone; 0, or -1 with the task's error set.
int write_finished_repo(DrovCloneTask *t, DrovRepo *repo)
{
    // Every return of -1 leaves the task in the error state already, so finish only has to roll
    // back and stop. It never commits or rolls back itself.
    DrovikSession *s = t->manager->session;
    DrovRepoManager *rm = repos(t->manager);
    drov_repo_manager_set_repo_worktree(rm, repo, t->worktree);
    DrovBranch *local = drov_branch_manager_get_branch(s->branch_mgr, repo->id, "local");
    if (!local) {
        g_warning("Cannot get branch local for repo %s(%.10s).\n", repo->name, repo->id);
        set_error(t, SYNC_ERR_LOCAL_DATA_CORRUPT);
        return -1;
    }
    // The head must be set before the end of this function, where both head rows are read from
    // repo->head. The reference got from the branch manager is given back right after, so
    // repo->head lives on the library's own one.
    drov_repo_set_head(repo, local);
    drov_branch_unref(local);
    if (repo->encrypted) {
        // A resync finds the library's keys in the local database, which clear_leftovers spared
        // for it, and needs no password. Any other encrypted library fails here when the task
        // carries none.
        if (t->resync_enc_repo) {
            if (drov_repo_manager_load_repo_keys(rm, repo) < 0) {
                g_warning("[Clone mgr] failed to set enc info for %s.\n", repo->id);
                set_error(t, SYNC_ERR_UNKNOWN);
                return -1;
            }
        } else if (!t->passwd || drov_repo_manager_set_repo_passwd(rm, repo, t->passwd) < 0) {
            g_warning("[Clone mgr] failed to set passwd for %s.\n", repo->id);
            set_error(t, SYNC_ERR_UNKNOWN);
            return -1;
        }
    }
    if (t->is_readonly)
        drov_repo_set_readonly(repo);
    if (t->sync_worktree_name)
        drov_repo_manager_set_repo_property(rm, repo->id, "sync-worktree-name", "true");
    if (t->server_url)
        drov_repo_set_text(repo, &repo->server_url, t->server_url);
    // Both rows start at the commit that was just checked out: the server's side and the local
    // side agree at the end of a clone.
    drov_repo_manager_set_repo_property(rm, repo->id, "remote-head", repo->head->commit_id);
    drov_repo_manager_set_repo_property(rm, repo->id, "local-head", repo->head->commit_id);
    return 0;
}

// The dozen rows of a finished clone (its server details from set_repo_info
// and the rest) go to repo.db in one transaction: one disk flush, not one
// per row. The caller opened it (in_tx; without it the rows stand alone);
// a failure rolls them all back and fails the task. Everything called in
// between reads and writes through the repo.db helpers only.
void finish(DrovCloneTask *t, DrovRepo *repo, gboolean in_tx)
{
    DrovRepoManager *rm = repos(t->manager);
    int ret = write_finished_repo(t, repo);
    // repo_db_end runs in both cases, to commit after success and to roll back after a failure.
    // Its own result counts only after success; otherwise write_finished_repo has set the error,
    // and a second one would hide the cause.
    if (in_tx && repo_db_end(rm, ret == 0) < 0 && ret == 0) {
        set_error(t, SYNC_ERR_LOCAL_WRITE_FAILED);
        return;
    }
    if (ret < 0)
        return;
    // Only a library that syncs by itself and has no fixed interval is watched. This comes after
    // the commit, so a failed watch puts the task in error but leaves the stored rows in place.
    if (repo->auto_sync && repo->sync_interval == 0 && drov_repo_manager_watch(rm, repo) < 0) {
        g_warning("failed to watch repo %s(%.10s).\n", repo->name, repo->id);
        set_error(t, SYNC_ERR_UNKNOWN);
        return;
    }
    transition(t, CLONE_STATE_DONE);
}

// The last step of a clone from a server for which on_fetched asked the folder permissions.
// Nothing is finished unless the task is still in FETCH, so a cancel during the request keeps the
// library from being reported as done.
void perms_fetched(void *result, void *data)
{
    Step *s = (Step *)data;
    HttpPollResult *r = (HttpPollResult *)result;
    DrovCloneTask *t = task_of(s);
    if (t && t->state == CLONE_STATE_FETCH) {
        DrovRepo *repo = drov_repo_manager_get_repo(repos(s->mgr), s->repo_id);
        if (!repo) {
            g_warning("[Clone mgr] cannot find repo %s after fetched.\n", s->repo_id);
            set_error(t, SYNC_ERR_LOCAL_DATA_CORRUPT);
        } else {
            // An unsuccessful answer does not fail the clone: the library is finished without
            // storing permissions.
            if (r->success)
                sync_store_folder_perms(repos(s->mgr), NULL, r->results);
            // A new transaction, as on_fetched closed its own before it sent the request.
            finish(t, repo, begin_finished_rows(t, repo));
        }
    }
    g_free(s);
}

// Runs when a download ends, for whatever reason, and leads to one of three ends: canceled, error,
// or the finishing of the library, either at once or by way of perms_fetched.
void on_fetched(DrovikSession *, HttpTxTask *tx, gpointer data)
{
    // The signal is the session's, not the clone manager's, so downloads that belong to no clone
    // are passed over here.
    if (!tx->is_clone)
        return;
    DrovCloneManager *mgr = (DrovCloneManager *)data;
    DrovCloneTask *t = (DrovCloneTask *)g_hash_table_lookup(mgr->tasks, tx->repo_id);
    if (!t) {
        g_warning("on_repo_http_fetched: task != NULL\n");
        return;
    }
    int state = http_tx_task_get_state(tx);
    // This is where a cancel during the download completes: cancel_main only marked the task
    // CANCELING and told the transfer to stop.
    if (state == TX_STATE_CANCELED) {
        transition(t, CLONE_STATE_CANCELED);
        return;
    }
    // The transfer's own error is kept as it is, because retry_due decides by it whether and when
    // the clone is tried again.
    if (state == TX_STATE_ERROR) {
        set_error(t, http_tx_task_get_error(tx));
        return;
    }
    DrovRepo *repo = drov_repo_manager_get_repo(repos(mgr), t->repo_id);
    if (!repo) {
        g_warning("[Clone mgr] cannot find repo %s after fetched.\n", t->repo_id);
        set_error(t, SYNC_ERR_LOCAL_DATA_CORRUPT);
        return;
    }
    // Opened before set_repo_info so that its rows and those of finish share one transaction. The
    // result has to travel on to finish, or be closed below before the permissions are asked.
    gboolean in_tx = begin_finished_rows(t, repo);
    set_repo_info(t, repo);
    if (!repo->server_url || !drov_repo_manager_server_is_pro(repos(mgr), repo->server_url)) {
        finish(t, repo, in_tx);
        return;
    }
    // The folder permissions come first: the rows so far are stored now.
    if (in_tx && repo_db_end(repos(mgr), TRUE) < 0) {
        set_error(t, SYNC_ERR_LOCAL_WRITE_FAILED);
        return;
    }
    HttpPollRequest *req = g_new0(HttpPollRequest, 1);
    req->repo_id = g_strdup(t->repo_id);
    req->token = g_strdup(t->token);
    GList *reqs = g_list_append(NULL, req);
    Step *s = step_new(t);
    if (http_tx_manager_get_folder_perms(mgr->session->http_tx_mgr, t->effective_host,
                                         t->use_fileserver_port, reqs, perms_fetched, s) < 0) {
        g_free(s);
        set_error(t, SYNC_ERR_OUT_OF_MEMORY);
    }
}

// Starts the download, or skips it when the library is already there with a head. That happens
// when an earlier try got all the data but failed while its rows were written: the retry runs the
// server checks again and then only finishes.
void start_fetch(DrovCloneTask *t)
{
    DrovRepo *repo = drov_repo_manager_get_repo(repos(t->manager), t->repo_id);
    if (repo && repo->head) {
        gboolean in_tx = begin_finished_rows(t, repo);
        set_repo_info(t, repo);
        finish(t, repo, in_tx);
        return;
    }
    HttpTxDownloadArgs a = {};
    a.repo_id = t->repo_id;
    a.repo_version = t->repo_version;
    a.host = t->effective_host;
    a.token = t->token;
    a.server_head_id = t->head_commit;
    a.is_clone = TRUE;
    a.passwd = t->passwd;
    a.worktree = t->worktree;
    a.protocol_version = t->protocol_version;
    a.email = t->email;
    a.username = t->username;
    a.use_fileserver_port = t->use_fileserver_port;
    a.repo_name = t->repo_name;
    // The task checks the commit out into the worktree while the objects
    // arrive, and adds the library once they are all durable.
    a.local_step = repo_download_checkout;
    a.local_step_data = repos(t->manager);
    a.step_beside_objects = TRUE;
    GError *error = NULL;
    if (http_tx_manager_start_download(t->manager->session->http_tx_mgr, &a, &error) < 0) {
        g_warning("Failed to start http download: %s.\n", error ? error->message : "");
        g_clear_error(&error);
        set_error(t, SYNC_ERR_OUT_OF_MEMORY);
        return;
    }
    // Only a download that was really started moves the task to FETCH; a refused start has left it
    // in ERROR above.
    transition(t, CLONE_STATE_FETCH);
}

// Second answer of the server check. Everything after it needs the head commit, which start_fetch
// passes on as the download's target.
void head_checked(void *result, void *data)
{
    Step *s = (Step *)data;
    HttpHeadCommit *r = (HttpHeadCommit *)result;
    DrovCloneTask *t = task_of(s);
    g_free(s);
    // Three cases end here: the task is gone, it was canceled already, or it was waiting in
    // CANCELING for just this answer and becomes CANCELED now.
    if (!t || t->state == CLONE_STATE_CANCELED || ended_by_cancel(t))
        return;
    // A library can be deleted or damaged on the server although the request itself succeeded.
    // When the answer carries no error code of its own, SYNC_ERR_SERVER stands in, so that the
    // task never shows an error state without an error.
    if (!r->check_success || r->is_deleted || r->is_corrupted) {
        set_error(t, r->error != SYNC_ERR_NONE ? r->error : SYNC_ERR_SERVER);
        return;
    }
    memcpy(t->head_commit, r->head_commit, 41);
    // The folder is made only once the server has confirmed the library, so a refused clone leaves
    // no empty folder behind. On a retry this also brings back a folder that was deleted in
    // between.
    if (!drov_path_exists(t->worktree) && drov_mkdir_with_parents(t->worktree) < 0) {
        g_warning("[clone mgr] Failed to create worktree %s.\n", t->worktree);
        set_error(t, SYNC_ERR_LOCAL_WRITE_FAILED);
        return;
    }
    start_fetch(t);
}

// Uses the host and port choice that version_checked stored in the task, so it may run only after
// a successful protocol check. The state stays CHECK_SERVER meanwhile.
void start_head_check(DrovCloneTask *t)
{
    Step *s = step_new(t);
    if (http_tx_manager_check_head_commit(t->manager->session->http_tx_mgr, t->repo_id,
                                          t->repo_version, t->effective_host, t->token,
                                          t->use_fileserver_port, head_checked, s) < 0) {
        g_free(s);
        set_error(t, SYNC_ERR_OUT_OF_MEMORY);
    }
}

void version_checked(void *result, void *data)
{
    Step *s = (Step *)data;
    HttpProtocolVersion *r = (HttpProtocolVersion *)result;
    DrovCloneTask *t = task_of(s);
    if (!t || t->state == CLONE_STATE_CANCELED || ended_by_cancel(t)) {
        g_free(s);
        return;
    }
    // An answer that names an unsupported protocol counts as a failure too, and so leads to the
    // second address like a failed request.
    gboolean ok = r->check_success && !r->not_supported;
    if (ok) {
        t->protocol_version = r->version;
        g_free(t->effective_host);
        t->effective_host = s->second ? fileserver_form(t->server_url) : g_strdup(t->server_url);
        t->use_fileserver_port = s->second;
        // s->second was read for the last time above; start_head_check makes a record of its own.
        g_free(s);
        start_head_check(t);
        return;
    }
    // An https address is tried only as given, never on port 8082. The error shown is the one of
    // the last answer.
    if (s->second || g_str_has_prefix(t->server_url, "https")) {
        g_free(s);
        set_error(t, r->error != SYNC_ERR_NONE ? r->error : SYNC_ERR_SERVER);
        return;
    }
    // Must be set before the request goes out, since the next call of this function tells the two
    // tries apart by it.
    s->second = TRUE;
    g_autofree char *url = fileserver_form(t->server_url);
    if (http_tx_manager_check_protocol_version(t->manager->session->http_tx_mgr, url, TRUE,
                                               version_checked, s) < 0) {
        g_free(s);
        set_error(t, SYNC_ERR_OUT_OF_MEMORY);
    }
}

// The common entry for new, loaded and retried tasks. It needs server_url, which its callers check
// first, and a task that is in the table already, because the answers find it there by its id.
void start_server_check(DrovCloneTask *t)
{
    Step *s = step_new(t);
    if (http_tx_manager_check_protocol_version(t->manager->session->http_tx_mgr, t->server_url,
                                               FALSE, version_checked, s) < 0) {
        g_free(s);
        set_error(t, SYNC_ERR_OUT_OF_MEMORY);
        return;
    }
    // The state moves only after the request was accepted; a failed start stays in ERROR, where
    // retry_errors finds it.
    if (t->state != CLONE_STATE_CHECK_SERVER)
        transition(t, CLONE_STATE_CHECK_SERVER);
}

// The key is the repo_id inside the task itself. An old task for the same library is freed by this
// call, so the key must change along with the value: g_hash_table_insert would keep the old key,
// which points into the freed task.
void put_task(DrovCloneManager *mgr, DrovCloneTask *t)
{
    g_hash_table_replace(mgr->tasks, t->repo_id, t);
}

// Called for each stored row at the start, and takes over the record. A task ends up finished and
// freed, waiting in error, or started again from the server check; the download's progress is not
// part of the decision.
void load_task(DrovCloneManager *mgr, DrovCloneTask *t, gboolean needs_passwd)
{
    DrovRepo *repo = drov_repo_manager_get_repo(repos(mgr), t->repo_id);
    // The library was completed before its row was removed. The task never entered the table, so
    // it is freed by hand here.
    if (repo && repo->head) {
        transition(t, CLONE_STATE_DONE);
        clone_task_free(t);
        return;
    }
    if (t->repo_version >= 1) {
        if (!t->server_url || needs_passwd) {
            // No password is kept on disk: the user gives it again.
            if (needs_passwd) {
                g_message("Clone of %.8s needs its password again.\n", t->repo_id);
                t->awaits_passwd = TRUE;
            }
            put_task(mgr, t);
            set_error(t, SYNC_ERR_UNKNOWN);
            return;
        }
        put_task(mgr, t);
        start_server_check(t);
        return;
    }
    put_task(mgr, t);
}

// A network error is tried again at every tick, and so is a file whose
// folder the user moved or deleted while it was written: the next try
// finds the folders as the user left them. A full disk (of the worktree or
// of the data folder) is tried again too, so that the clone goes on by
// itself once there is room, but with a growing pause; what was already
// written is not fetched again.
gboolean retry_due(DrovCloneTask *t, gint64 now)
{
    // These causes have no pause: the answer is yes at each tick for as long as the error lasts.
    if (sync_error_level(t->error) == SYNC_ERR_LEVEL_NETWORK ||
        t->error == SYNC_ERR_CHECKOUT_FAILED)
        return TRUE;
    if (t->error != SYNC_ERR_LOCAL_WRITE_FAILED)
        return FALSE;
    // retry_at is 0 while no pause is running, so this block runs once per failure. The pause
    // doubles up to twelve times the first one: with a first pause of 10 s the tries wait 10, 20,
    // 40, 80, 120 and then again 120 s.
    if (t->retry_at == 0) {
        int first = (int)sync_timing_full_disk_retry();
        t->retry_delay = t->retry_delay ? MIN(t->retry_delay * 2, first * 12) : first;
        t->retry_at = now + t->retry_delay;
        g_message("Clone of %.8s waits %d s for room on the disk.\n", t->repo_id,
                  t->retry_delay);
    }
    if (now < t->retry_at)
        return FALSE;
    // Clears the pause but keeps retry_delay, so that the next failure on a full disk waits longer
    // instead of beginning again with the first pause.
    t->retry_at = 0;
    return TRUE;
}

// The timer's callback. The due tasks are gathered first and started after the walk, because a
// GLib table must not change while an iterator runs over it. The list only borrows the tasks.
int retry_errors(void *data)
{
    DrovCloneManager *mgr = (DrovCloneManager *)data;
    GHashTableIter it;
    gpointer value;
    g_hash_table_iter_init(&it, mgr->tasks);
    GList *retry = NULL;
    // Whole seconds of the monotonic clock, so a change of the system time neither shortens nor
    // stretches a pause.
    gint64 now = g_get_monotonic_time() / G_USEC_PER_SEC;
    while (g_hash_table_iter_next(&it, NULL, &value)) {
        DrovCloneTask *t = (DrovCloneTask *)value;
        if (t->state == CLONE_STATE_ERROR && t->repo_version >= 1 && t->server_url &&
            retry_due(t, now))
            retry = g_list_prepend(retry, t);
    }
    for (GList *l = retry; l; l = l->next) {
        DrovCloneTask *t = (DrovCloneTask *)l->data;
        // Cleared before the start and not after it, since start_server_check may set a new error
        // at once.
        t->error = SYNC_ERR_NONE;
        start_server_check(t);
    }
    g_list_free(retry);
    return 1;
}

// --- requests (main loop) ---

struct RequestInfo {
    // The optional key material of a request, owned by this record and freed with it. It lives on
    // the RPC thread's stack and outlasts the work on the main loop, because the callers of
    // drov_main_call read their result only after it.
    char *salt = NULL, *algo = NULL, *params = NULL, *hash = NULL;
    gboolean resync = FALSE;
    ~RequestInfo()
    {
        g_free(salt);
        g_free(algo);
        g_free(params);
        g_free(hash);
    }
};

// Carries a request from the RPC thread to the main loop and the answer back. The pointers belong
// to the caller; result is a new string that goes to it, and NULL means no task was made.
struct AddRequest {
    DrovCloneManager *mgr;
    const CloneTaskArgs *args;
    gboolean download;
    GError **error;
    const RequestInfo *info;
    char *result;
};

// jansson gives NULL for a key that is missing or not a string, and so does this function. The
// copy is needed because the text belongs to obj and goes away with json_decref.
char *json_text(json_t *obj, const char *key)
{
    const char *v = json_string_value(json_object_get(obj, key));
    return v ? g_strdup(v) : NULL;
}

// Reads the request's more-info; -1 when it is not JSON.
int parse_request_info(const CloneTaskArgs *a, gboolean download, RequestInfo *info)
{
    // A request without more-info is valid; the fields just stay NULL.
    if (!a->more_info)
        return 0;
    json_error_t jerr;
    json_t *obj = json_loads(a->more_info, 0, &jerr);
    if (!obj) {
        g_warning("Failed to load more sync info from json: %s.\n", jerr.text);
        return -1;
    }
    info->salt = json_text(obj, "repo_salt");
    info->algo = json_text(obj, "pwd_hash_algo");
    info->params = json_text(obj, "pwd_hash_params");
    info->hash = json_text(obj, "pwd_hash");
    // Only a clone into a given folder can be a resync. json_integer_value yields 0 for anything
    // but an integer, so a JSON true does not switch it on.
    info->resync = !download && json_integer_value(json_object_get(obj, "resync_enc_repo"));
    json_decref(obj);
    return 0;
}

// Names the first thing that is missing, or NULL when the key material is complete. Version 1
// needs only the magic, version 2 also the random key, versions 3 and 4 the salt as well; a named
// hash algorithm always needs its hash. With an algorithm the version's checks come before the
// magic, otherwise after it, which changes only the message the user sees first.
const char *bad_key_material(const CloneTaskArgs *a, const RequestInfo &info)
{
    auto enc_checks = [&]() {
        if (a->enc_version != 2 && a->enc_version != 3 && a->enc_version != 4)
            return "Unsupported enc version";
        if (!a->random_key || strlen(a->random_key) != 96)
            return "Random key not specified";
        if ((a->enc_version == 3 || a->enc_version == 4) &&
            (!info.salt || strlen(info.salt) != 64))
            return "Repo salt not specified";
        // The cast is required: all returns of the lambda must have the same type, and a bare NULL
        // does not have that of the texts above.
        return (const char *)NULL;
    };
    if (info.algo && !info.hash)
        return "Password hash must be specified";
    const char *bad = info.algo && a->enc_version != 1 ? enc_checks() : NULL;
    if (bad)
        return bad;
    if (!a->magic)
        return "Magic must be specified";
    return a->enc_version != 1 ? enc_checks() : NULL;
}

// The password of an encrypted library against its key material. The
// hash's cost is the server's choice: what a desktop cannot afford is
// refused, and the check runs on the caller's thread, never on the main
// loop, which keeps serving the other libraries meanwhile.
int check_passwd(const CloneTaskArgs *a, const RequestInfo &info, GError **error)
{
    // Without a password there is nothing to compare. An encrypted library that is no resync then
    // fails later, in write_finished_repo.
    if (!a->passwd)
        return 0;
    if (const char *bad = bad_key_material(a, info)) {
        drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "%s", bad);
        return -1;
    }
    // Must come before the comparison below, which is what would spend the time and memory.
    if (info.algo && !drovik_pwd_hash_params_valid(info.algo, info.params)) {
        g_warning("The password hash of library %s (%s %s) costs more than this computer "
                  "affords.\n", a->repo_name ? a->repo_name : a->repo_id, info.algo,
                  info.params ? info.params : "");
        drovik_rpc_set_error(error, DROVIK_ERR_GENERAL,
                             "The password check of library \"%s\" asks for more time or "
                             "memory than this computer can give",
                             a->repo_name ? a->repo_name : a->repo_id);
        return -1;
    }
    // With a hash algorithm the password is checked against the hash, without one against the
    // magic. Both answers are below 0 for a password that does not fit.
    int bad = info.algo ? drovik_pwd_hash_verify_repo_passwd(a->enc_version, a->repo_id,
                                                             a->passwd, info.salt, info.hash,
                                                             info.algo, info.params)
                        : drovik_verify_repo_passwd(a->repo_id, a->passwd, a->magic,
                                                    a->enc_version, info.salt);
    if (bad < 0) {
        drovik_rpc_set_error(error, DROVIK_ERR_GENERAL, "Incorrect password");
        return -1;
    }
    return 0;
}

// 0, or -1 (with an error for a refused request). The password was checked
// before, off the main loop.
int validate(AddRequest *r)
{
    // Reads the tables of libraries, syncs and tasks, which is why it runs on the main loop. A
    // library without a head does not count as existing: it is the rest of an unfinished clone,
    // and clear_leftovers deals with it.
    const CloneTaskArgs *a = r->args;
    GError **error = r->error;
    SyncInfo *sinfo = drov_sync_manager_lookup_sync_info(r->mgr->session->sync_mgr, a->repo_id);
    DrovRepo *repo = drov_repo_manager_get_repo(repos(r->mgr), a->repo_id);
    if ((sinfo && sinfo->in_sync) || (repo && repo->head)) {
        drovik_rpc_set_error(error, DROVIK_ERR_GENERAL, "Repo already exists");
        return -1;
    }
    DrovCloneTask *old = drov_clone_manager_get_task(r->mgr, a->repo_id);
    // The one case in which a task that counts as running may be replaced: load_task set it
    // waiting for the password, and this request brings one.
    gboolean gives_passwd = old && old->awaits_passwd && a->passwd;
    if (old && clone_task_is_running(old) && !gives_passwd) {
        drovik_rpc_set_error(error, DROVIK_ERR_GENERAL, "Task is already in progress");
        return -1;
    }
    // The waiting task ends here; the new one takes its folder.
    if (gives_passwd)
        transition(old, CLONE_STATE_CANCELED);
    return 0;
}

// Stores the task and starts it. The row is written before anything runs, so that a clone
// interrupted by the end of the program can be loaded again. Returns a copy of the id, as the task
// itself belongs to the table.
char *create_task(AddRequest *r, const char *worktree, gboolean sync_worktree_name)
{
    const CloneTaskArgs *a = r->args;
    DrovCloneManager *mgr = r->mgr;
    DrovCloneTask *t = clone_task_new(mgr);
    g_strlcpy(t->repo_id, a->repo_id, sizeof(t->repo_id));
    t->repo_version = a->repo_version;
    t->repo_name = g_strdup(a->repo_name);
    t->token = g_strdup(a->token);
    t->email = g_strdup(a->email);
    t->passwd = g_strdup(a->passwd);
    t->enc_version = a->enc_version;
    t->random_key = g_strdup(a->random_key);
    t->worktree = g_strdup(worktree);
    t->sync_worktree_name = sync_worktree_name;
    if (clone_task_parse_more_info(t, a->more_info) < 0 || clone_db_save_task(mgr->db, t) < 0) {
        clone_task_free(t);
        return NULL;
    }
    if (t->repo_version >= 1 && !t->server_url) {
        clone_task_free(t);
        return NULL;
    }
    // Has to come before start_server_check, whose answers look the task up in the table. It also
    // frees an older task for the same library.
    put_task(mgr, t);
    // A server check that cannot be started does not take the id back: the request was accepted,
    // and the failure shows in the task's record.
    if (t->repo_version >= 1)
        start_server_check(t);
    return g_strdup(t->repo_id);
}

// Removes what an earlier library with this id left behind. It may run only after validate, which
// has ruled out a complete library. keep_keys is set for a resync, whose finishing loads the
// stored keys instead of deriving them from a password.
void clear_leftovers(DrovCloneManager *mgr, const CloneTaskArgs *a, gboolean keep_keys)
{
    if (a->repo_version >= 1)
        drov_repo_manager_remove_garbage_repo(repos(mgr), a->repo_id);
    if (!drov_repo_manager_get_repo(repos(mgr), a->repo_id) && !keep_keys)
        drov_repo_manager_remove_repo_ondisk(repos(mgr), a->repo_id, FALSE);
}

// Trailing "/" and "\" removed.
std::string strip_separators(const char *path)
{
    // A path of a single character is left alone, so that "/" stays the root: "/home/a//" gives
    // "/home/a", and "/" gives "/".
    std::string p = path;
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\'))
        p.pop_back();
    return p;
}

// Clones into the very folder the request names. The folder may exist already as long as no other
// library uses it.
int add_clone_main(void *data)
{
    AddRequest *r = (AddRequest *)data;
    if (validate(r) < 0)
        return -1;
    const CloneTaskArgs *a = r->args;
    // This check answers 0 for a refused path, unlike its neighbours, which return -1.
    if (!clone_check_worktree_path(r->mgr, a->worktree, r->error))
        return -1;
    std::string wt = strip_separators(a->worktree);
    if (drov_path_exists(wt.c_str())) {
        if (!drov_file_test(wt.c_str(), G_FILE_TEST_IS_DIR)) {
            drovik_rpc_set_error(r->error, DROVIK_ERR_GENERAL, "Invalid local directory");
            return -1;
        }
        if (clone_worktree_in_use(r->mgr, wt.c_str())) {
            drovik_rpc_set_error(r->error, DROVIK_ERR_GENERAL, "Already in sync");
            return -1;
        }
    }
    // TRUE when the folder is called like the library, as for "/data/Photos" and "Photos". It ends
    // up as the library's "sync-worktree-name" property.
    const char *slash = strrchr(wt.c_str(), '/');
    gboolean follows_name = a->repo_name && g_strcmp0(slash ? slash + 1 : wt.c_str(),
                                                      a->repo_name) == 0;
    // Comes after all checks, so that a refused request deletes nothing.
    clear_leftovers(r->mgr, a, r->info->resync);
    r->result = create_task(r, wt.c_str(), follows_name);
    return r->result ? 0 : -1;
}

// Here the request's worktree is only the parent: the library gets a new folder of its own below
// it, and never one that exists.
int add_download_main(void *data)
{
    AddRequest *r = (AddRequest *)data;
    if (validate(r) < 0)
        return -1;
    const CloneTaskArgs *a = r->args;
    // Must come before the name is joined to the parent, since a name with a separator or ".."
    // would lead to another place.
    if (clone_check_folder_name(a->repo_name, r->error) < 0)
        return -1;
    // Takes the first free name: with "Photos" and "Photos-1" present, the library goes to
    // "Photos-2".
    std::string base = strip_separators(a->worktree) + "/" + a->repo_name;
    std::string wt = base;
    for (int i = 1; drov_path_exists(wt.c_str()); i++)
        wt = base + "-" + std::to_string(i);
    // Checks the final path, number included, as that is the one the task will use.
    if (!clone_check_worktree_path(r->mgr, wt.c_str(), r->error))
        return -1;
    clear_leftovers(r->mgr, a, FALSE);
    // The folder counts as named after the library even when a number was added to it.
    r->result = create_task(r, wt.c_str(), TRUE);
    return r->result ? 0 : -1;
}

struct IdRequest {
    DrovCloneManager *mgr;
    // cancel_account_main takes the server's address from this field instead of a library id.
    const char *repo_id;
    const char *email;
    // Filled by list_main only; the list goes to the caller.
    GList *records;
};

// Returns 0 when the task is canceled or on its way there, and -1 when there is no such task or it
// has ended already. Asking twice does no harm: a task in CANCELING answers 0 again.
int cancel_main(void *data)
{
    IdRequest *r = (IdRequest *)data;
    DrovCloneTask *t = drov_clone_manager_get_task(r->mgr, r->repo_id);
    if (!t)
        return -1;
    HttpTxManager *tx = r->mgr->session->http_tx_mgr;
    switch (t->state) {
    // No request is running for these states, so no answer would ever complete the cancel; the
    // task ends at once.
    case CLONE_STATE_INIT:
    case CLONE_STATE_ERROR:
    case CLONE_STATE_CONNECT:
        transition(t, CLONE_STATE_CANCELED);
        return 0;
    case CLONE_STATE_CHECK_SERVER:
    case CLONE_STATE_FETCH:
        // A request is still out, so the task ends only with its answer: in ended_by_cancel for
        // the server checks, in on_fetched for the download. The state is set before the transfer
        // is told to stop; the other way round, an answer that came during that call would be
        // overwritten with CANCELING.
        transition(t, CLONE_STATE_CANCELING);
        http_tx_manager_cancel_task(tx, t->repo_id, TX_TASK_DOWNLOAD);
        return 0;
    case CLONE_STATE_CANCELING:
        return 0;
    case CLONE_STATE_DONE:
    case CLONE_STATE_CANCELED:
        g_warning("[Clone mgr] cannot cancel a not-running task.\n");
        return -1;
    default:
        transition(t, CLONE_STATE_CANCELING);
        return 0;
    }
}

// Only a finished or canceled task can be removed; one in error has to be canceled first. The
// table frees the task together with its entry.
int remove_main(void *data)
{
    IdRequest *r = (IdRequest *)data;
    DrovCloneTask *t = drov_clone_manager_get_task(r->mgr, r->repo_id);
    if (!t || (t->state != CLONE_STATE_DONE && t->state != CLONE_STATE_CANCELED))
        return -1;
    g_hash_table_remove(r->mgr->tasks, r->repo_id);
    return 0;
}

// Cancels the tasks of one account on one server. The ids in the list point into the tasks, which
// is fine because cancel_main changes states but takes nothing out of the table. Its result is
// ignored, as tasks that have ended simply refuse.
int cancel_account_main(void *data)
{
    IdRequest *r = (IdRequest *)data;
    GList *ids = NULL;
    GHashTableIter it;
    gpointer value;
    g_hash_table_iter_init(&it, r->mgr->tasks);
    while (g_hash_table_iter_next(&it, NULL, &value)) {
        DrovCloneTask *t = (DrovCloneTask *)value;
        if (g_strcmp0(t->server_url, r->repo_id) == 0 && g_strcmp0(t->email, r->email) == 0)
            ids = g_list_prepend(ids, t->repo_id);
    }
    for (GList *l = ids; l; l = l->next) {
        IdRequest one = {r->mgr, (const char *)l->data, NULL, NULL};
        cancel_main(&one);
    }
    g_list_free(ids);
    return 0;
}

// Builds the records on the main loop, so that the RPC thread gets objects of its own and never
// reads a task while it changes. Their order is that of the hash table and means nothing.
int list_main(void *data)
{
    IdRequest *r = (IdRequest *)data;
    GHashTableIter it;
    gpointer value;
    g_hash_table_iter_init(&it, r->mgr->tasks);
    while (g_hash_table_iter_next(&it, NULL, &value)) {
        DrovCloneTask *t = (DrovCloneTask *)value;
        r->records = g_list_prepend(
            r->records, g_object_new(DROVIK_TYPE_CLONE_TASK, "state", kStateNames[t->state],
                                     "error", t->error, "repo-id", t->repo_id, "repo-name",
                                     t->repo_name, "worktree", t->worktree, NULL));
    }
    return 0;
}

// Shared by the two path requests. For the default worktree, path is the parent folder and name
// the library's name; the plain check leaves name and result unused.
struct PathRequest {
    DrovCloneManager *mgr;
    const char *path;
    const char *name;
    GError **error;
    char *result;
};

// Passes the check's own answer on, so 0 means refused here, not success.
int check_path_main(void *data)
{
    PathRequest *r = (PathRequest *)data;
    return clone_check_worktree_path(r->mgr, r->path, r->error);
}

int default_worktree_main(void *data)
{
    PathRequest *r = (PathRequest *)data;
    r->result = clone_gen_default_worktree(r->mgr, r->path, r->name, r->error);
    return r->result ? 0 : -1;
}

// Guards the calls that add, cancel or remove tasks. Listing and the path requests do without it
// and also answer before the session has started.
gboolean not_started(DrovCloneManager *mgr, const char *what)
{
    if (drovik_session_is_started(mgr->session))
        return FALSE;
    g_message("System not started, skip %s clone task.\n", what);
    return TRUE;
}

}  // namespace

// NULL for a number outside the table of names.
const char *clone_task_state_to_str(int state)
{
    return state >= 0 && state < N_CLONE_STATES ? kStateNames[state] : NULL;
}

// Only opens the database; NULL when that fails. drov_clone_manager_init must follow to create the
// tables, and then drov_clone_manager_start, which reads the stored tasks from them.
DrovCloneManager *drov_clone_manager_new(DrovikSession *session)
{
    g_autofree char *path = g_build_filename(session->drov_dir, "clone.db", NULL);
    sqlite3 *db = NULL;
    if (sqlite_open_db(path, &db) < 0) {
        g_critical("[Clone mgr] Failed to open db\n");
        return NULL;
    }
    DrovCloneManager *mgr = g_new0(DrovCloneManager, 1);
    mgr->session = session;
    mgr->db = db;
    // No destructor for the key, as it is part of the task; the value's destructor frees both.
    mgr->tasks = g_hash_table_new_full(g_str_hash, g_str_equal, NULL,
                                       (GDestroyNotify)clone_task_free);
    return mgr;
}

int drov_clone_manager_init(DrovCloneManager *mgr)
{
    return clone_db_create_tables(mgr->db);
}

int drov_clone_manager_start(DrovCloneManager *mgr)
{
    mgr->retry_timer = drov_timer_new(mgr->session->ev_base, retry_errors, mgr, 5000);
    // load_task starts at most the server checks. A download begins only after both of their
    // answers, so connecting its signal after the loading misses none.
    if (clone_db_load_tasks(mgr, load_task) < 0)
        return -1;
    g_signal_connect(mgr->session, "repo-http-fetched", G_CALLBACK(on_fetched), mgr);
    return 0;
}

void drov_clone_manager_free(DrovCloneManager *mgr)
{
    if (!mgr)
        return;
    // The timer goes first because its callback walks the table of tasks, which is destroyed next.
    drov_timer_free(&mgr->retry_timer);
    g_hash_table_destroy(mgr->tasks);
    sqlite_close_db(mgr->db);
    g_free(mgr);
}

// The task stays the table's: the pointer is good only until the task is removed or replaced, so
// it must not be kept across a return to the main loop.
DrovCloneTask *drov_clone_manager_get_task(DrovCloneManager *mgr, const char *repo_id)
{
    return (DrovCloneTask *)g_hash_table_lookup(mgr->tasks, repo_id);
}

// Clones into args->worktree itself. Returns the library id of the new task, to be freed by the
// caller, or NULL. The password is checked here, on the calling thread, and only then does the
// request go to the main loop.
char *drov_clone_manager_add_task(DrovCloneManager *mgr, const CloneTaskArgs *args,
                                  GError **error)
{
    if (not_started(mgr, "adding"))
        return NULL;
    RequestInfo info;
    if (parse_request_info(args, FALSE, &info) < 0 || check_passwd(args, info, error) < 0)
        return NULL;
    AddRequest r = {mgr, args, FALSE, error, &info, NULL};
    drov_main_call(mgr->session, add_clone_main, &r);
    return r.result;
}

// Like drov_clone_manager_add_task, but args->worktree is the parent of the folder to be made, and
// a wish for a resync in the more-info is ignored.
char *drov_clone_manager_add_download_task(DrovCloneManager *mgr, const CloneTaskArgs *args,
                                           GError **error)
{
    if (not_started(mgr, "adding"))
        return NULL;
    RequestInfo info;
    if (parse_request_info(args, TRUE, &info) < 0 || check_passwd(args, info, error) < 0)
        return NULL;
    AddRequest r = {mgr, args, TRUE, error, &info, NULL};
    drov_main_call(mgr->session, add_download_main, &r);
    return r.result;
}

// 0 may only mean that the cancel was begun: the task can stay in CANCELING until its running
// request has answered.
int drov_clone_manager_cancel_task(DrovCloneManager *mgr, const char *repo_id)
{
    if (not_started(mgr, "canceling"))
        return -1;
    IdRequest r = {mgr, repo_id, NULL, NULL};
    return drov_main_call(mgr->session, cancel_main, &r);
}

int drov_clone_manager_remove_task(DrovCloneManager *mgr, const char *repo_id)
{
    if (not_started(mgr, "removing"))
        return -1;
    IdRequest r = {mgr, repo_id, NULL, NULL};
    return drov_main_call(mgr->session, remove_main, &r);
}

void drov_clone_manager_cancel_account(DrovCloneManager *mgr, const char *server_url,
                                       const char *email)
{
    if (not_started(mgr, "canceling"))
        return;
    // The server's address travels in the repo_id field, where cancel_account_main expects it.
    IdRequest r = {mgr, server_url, email, NULL};
    drov_main_call(mgr->session, cancel_account_main, &r);
}

GList *drov_clone_manager_get_task_records(DrovCloneManager *mgr)
{
    IdRequest r = {mgr, NULL, NULL, NULL};
    drov_main_call(mgr->session, list_main, &r);
    return r.records;
}

// The result is that of clone_check_worktree_path: 0 for a refused path, with the error set by the
// check.
int drov_clone_manager_check_worktree_path(DrovCloneManager *mgr, const char *path,
                                           GError **error)
{
    PathRequest r = {mgr, path, NULL, error, NULL};
    return drov_main_call(mgr->session, check_path_main, &r);
}

char *drov_clone_manager_gen_default_worktree(DrovCloneManager *mgr,
                                              const char *worktree_parent,
                                              const char *repo_name, GError **error)
{
    PathRequest r = {mgr, worktree_parent, repo_name, error, NULL};
    drov_main_call(mgr->session, default_worktree_main, &r);
    return r.result;
}
