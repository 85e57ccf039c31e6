// RPC functions of the repository manager: libraries, their properties,
// server properties, file sync errors and commit diffs. Every library id
// passes the UUID parser before anything is looked up or stored.
#include "rpc-functions.h"

#include <string.h>

#include <initializer_list>

#include "common/store/branch.h"
#include "common/utils/ids.h"
#include "common/utils/paths.h"
#include "common/worktree/diff.h"
#include "main-call.h"
#include "repo-mgr.h"
#include "repo-sync-errors.h"
#include "rpc-errors.h"
#include "session-config.h"
#include "session.h"
#include "lib/repo.h"

namespace {

DrovRepoManager *mgr(void)
{
    return drovik->repo_mgr;
}

// Only NULL fails here; an empty string passes. The loop stops at the first NULL, so error is set
// at most once, which matters because GLib warns when an error is set over another. The message
// goes through "%s" so that a % in it is not read as a format.
gboolean args_present(GError **error, std::initializer_list<const char *> args,
                      const char *message = "Argument should not be null")
{
    for (const char *a : args) {
        if (!a) {
            drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "%s", message);
            return FALSE;
        }
    }
    return TRUE;
}

// The stricter check, for arguments where an empty string is no use either. NULL is tested first,
// so *a is read only from a real string.
gboolean args_not_empty(GError **error, std::initializer_list<const char *> args)
{
    for (const char *a : args) {
        if (!a || !*a) {
            drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "Arguments should not be empty");
            return FALSE;
        }
    }
    return TRUE;
}

// For functions that answer an unknown library with DROVIK_ERR_BAD_REPO. drovik_rpc_destroy_repo
// and drovik_rpc_diff look the library up themselves because they answer DROVIK_ERR_BAD_ARGS, and
// drovik_rpc_get_repo because it sets no error at all.
DrovRepo *find_repo(const char *repo_id, GError **error)
{
    DrovRepo *repo = drov_repo_manager_get_repo(mgr(), repo_id);
    if (!repo)
        drovik_rpc_set_error(error, DROVIK_ERR_BAD_REPO, "Can't find Repo %s", repo_id);
    return repo;
}

// Gives NULL for a library without a head, whose commit id the record needs, and for one with an
// invalid worktree unless the configuration allows those. Callers must expect NULL.
DrovikRepo *repo_record(DrovRepo *repo)
{
    if (!repo->head)
        return NULL;
    if (repo->worktree_invalid && !drovik_session_config_get_allow_invalid_worktree(drovik))
        return NULL;
    // Id, name, description and modification time each go out under two property names, so a
    // change to one has to be made to its twin. The arguments are variadic: GLib reads each with
    // the type of its property, which is why the times and auto_sync are cast, and the final NULL
    // ends the list.
    DrovikRepo *obj = (DrovikRepo *)g_object_new(
        DROVIK_TYPE_REPO, "id", repo->id, "repo-id", repo->id, "name", repo->name, "repo-name",
        repo->name, "desc", repo->desc, "repo-desc", repo->desc, "encrypted", repo->encrypted,
        "enc-version", repo->enc_version, "magic", repo->magic, "head-cmmt-id",
        repo->head->commit_id, "root", repo->root_id, "version", repo->version, "last-modify",
        (int)repo->last_modify, "last-modified", (int)repo->last_modify, "worktree",
        repo->worktree, "worktree-invalid", repo->worktree_invalid, "last-sync-time",
        repo->last_sync_time, "auto-sync", (gboolean)repo->auto_sync, "relay-id", "", NULL);
    return obj;
}

// The libraries of an account: server URL (one trailing "/" dropped)
// and e-mail both equal.
GList *account_repos(const char *server_url, const char *email)
{
    g_autofree char *url = drov_strip_trailing_slash(server_url);
    GList *all = drov_repo_manager_get_repo_list(mgr(), -1, -1);
    GList *mine = NULL;
    for (GList *l = all; l; l = l->next) {
        DrovRepo *repo = (DrovRepo *)l->data;
        // g_strcmp0 accepts NULL and treats it as different from any string, so a library that has
        // no server URL or e-mail yet is passed over.
        if (g_strcmp0(repo->server_url, url) == 0 && g_strcmp0(repo->email, email) == 0)
            mine = g_list_prepend(mine, repo);
    }
    // Only the list nodes are freed. The libraries in them stay with the manager, and callers
    // likewise free just the nodes of the list they get.
    g_list_free(all);
    return mine;
}

gboolean has_any_repo(void)
{
    GList *all = drov_repo_manager_get_repo_list(mgr(), -1, -1);
    gboolean any = all != NULL;
    g_list_free(all);
    return any;
}

void cancel_account_clones(const char *server_url, const char *email)
{
    DrovRepoHooks *h = &mgr()->hooks;
    // The hook may be unset, and then there is nothing to cancel.
    if (h->cancel_account_clones) {
        g_autofree char *url = drov_strip_trailing_slash(server_url);
        h->cancel_account_clones(h->data, url, email);
    }
}

// Stops syncing the library and removes it, or marks it for removal when
// a sync of it is running.
int remove_repo_main(void *data)
{
    // The library is looked up again by id, since it may have gone between the request and this
    // run on the main loop.
    DrovRepoManager *m = mgr();
    DrovRepo *repo = drov_repo_manager_get_repo(m, (const char *)data);
    if (!repo)
        return 0;  // removed meanwhile
    if (repo->auto_sync && repo->sync_interval == 0)
        drov_repo_manager_unwatch(m, repo);
    // The cancel comes before the test below, so that a sync which stops at once no longer counts
    // as running. Both hooks are optional: without repo_is_syncing the library is taken as idle
    // and deleted right away.
    if (m->hooks.cancel_sync_task)
        m->hooks.cancel_sync_task(m->hooks.data, repo->id);
    if (m->hooks.repo_is_syncing && m->hooks.repo_is_syncing(m->hooks.data, repo->id))
        return drov_repo_manager_mark_repo_deleted(m, repo);
    return drov_repo_manager_del_repo(m, repo);
}

// On the main loop: a run that ends there between the cancel and the test
// for a running sync would leave the library marked deleted and never
// removed.
int remove_repo(DrovRepo *repo)
{
    return drov_main_call(drovik, remove_repo_main, repo->id);
}

// An unlisted status gives NULL, which drovik_rpc_diff puts into the record as it is, without
// raising an error.
const char *status_name(char status)
{
    switch (status) {
    case DIFF_STATUS_ADDED: return "add";
    case DIFF_STATUS_DIR_ADDED: return "newdir";
    case DIFF_STATUS_DIR_DELETED: return "deldir";
    case DIFF_STATUS_DELETED: return "del";
    case DIFF_STATUS_MODIFIED: return "mod";
    case DIFF_STATUS_RENAMED: return "mov";
    default: return NULL;
    }
}

}  // namespace

// Collects the account's libraries first and then removes them one by one, so the loop does not
// walk the manager's own list while it shrinks. The first non-zero result ends the loop and is
// returned, and nothing is rolled back: if the second of three fails, the first is already removed
// or marked, the third is untouched and the clones are not canceled.
int drovik_rpc_unsync_repos_by_account(const char *server_url, const char *email, GError **error)
{
    if (!args_present(error, {server_url, email}))
        return -1;
    // With no library at all the function ends here, before the clones are canceled. When only
    // other accounts have libraries, the list below is empty but the cancel still runs.
    if (!has_any_repo())
        return 0;
    GList *repos = account_repos(server_url, email);
    int ret = 0;
    for (GList *l = repos; l && ret == 0; l = l->next)
        ret = remove_repo((DrovRepo *)l->data);
    g_list_free(repos);
    if (ret == 0)
        cancel_account_clones(server_url, email);
    return ret;
}

// Follows the same steps as drovik_rpc_unsync_repos_by_account, but the libraries stay and only
// their tokens are removed. The manager is called directly, without the detour over the main loop
// that remove_repo takes.
int drovik_rpc_remove_repo_tokens_by_account(const char *server_url, const char *email,
                                             GError **error)
{
    if (!args_present(error, {server_url, email}))
        return -1;
    if (!has_any_repo())
        return 0;
    GList *repos = account_repos(server_url, email);
    int ret = 0;
    for (GList *l = repos; l && ret == 0; l = l->next)
        ret = drov_repo_manager_remove_repo_token(mgr(), (DrovRepo *)l->data);
    g_list_free(repos);
    if (ret == 0)
        cancel_account_clones(server_url, email);
    return ret;
}

int drovik_rpc_set_repo_token(const char *repo_id, const char *token, GError **error)
{
    // The checks run from cheap to costly and stop at the first failure: presence, then UUID form,
    // then the lookup. Each sets its own error, so at most one is set.
    if (!args_not_empty(error, {repo_id, token}) || !drovik_rpc_check_repo_id(repo_id, error))
        return -1;
    DrovRepo *repo = find_repo(repo_id, error);
    if (!repo)
        return -1;
    if (drov_repo_manager_set_repo_token(mgr(), repo, token) < 0) {
        drovik_rpc_set_error(error, DROVIK_ERR_INTERNAL, "Failed to set token for repo %s",
                             repo_id);
        return -1;
    }
    return 0;
}

int drovik_rpc_destroy_repo(const char *repo_id, GError **error)
{
    if (!args_present(error, {repo_id}) || !drovik_rpc_check_repo_id(repo_id, error))
        return -1;
    // Before the session has started nothing is removed. The caller gets -1 with no error set, and
    // the reason appears only in the log.
    if (!drovik_session_is_started(drovik)) {
        g_message("System not started, skip removing repo.\n");
        return -1;
    }
    DrovRepo *repo = drov_repo_manager_get_repo(mgr(), repo_id);
    if (!repo) {
        drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "No such repository");
        return -1;
    }
    // A library that was only marked for removal because a sync is running also counts as success
    // here, provided the marking did not fail.
    return remove_repo(repo) < 0 ? -1 : 0;
}

int drovik_rpc_set_repo_property(const char *repo_id, const char *key, const char *value,
                                 GError **error)
{
    // The library found here is not used further; the lookup only keeps properties from being
    // stored for an id the manager does not know.
    if (!args_not_empty(error, {repo_id, key, value}) ||
        !drovik_rpc_check_repo_id(repo_id, error) || !find_repo(repo_id, error))
        return -1;
    if (drov_repo_manager_set_repo_property(mgr(), repo_id, key, value) < 0) {
        drovik_rpc_set_error(error, DROVIK_ERR_INTERNAL, "Failed to set key for repo %s",
                             repo_id);
        return -1;
    }
    return 0;
}

char *drovik_rpc_get_repo_property(const char *repo_id, const char *key, GError **error)
{
    if (!args_not_empty(error, {repo_id, key}) || !drovik_rpc_check_repo_id(repo_id, error) ||
        !find_repo(repo_id, error))
        return NULL;
    return drov_repo_manager_get_repo_property(mgr(), repo_id, key);
}

int drovik_rpc_update_repos_server_host(const char *old_url, const char *new_url,
                                        GError **error)
{
    if (!args_present(error, {old_url, new_url}))
        return -1;
    return drov_repo_manager_update_server_url(mgr(), old_url, new_url);
}

GList *drovik_rpc_get_repo_list(int start, int limit, GError **)
{
    GList *repos = drov_repo_manager_get_repo_list(mgr(), start, limit);
    GList *records = NULL;
    // A library that cannot give a record is left out, not the others.
    for (GList *l = repos; l; l = l->next)
        if (DrovikRepo *record = repo_record((DrovRepo *)l->data))
            records = g_list_prepend(records, record);
    // Frees the nodes only. The records were prepended, which is cheap but builds the list
    // backwards, so the reversal below restores the manager's order.
    g_list_free(repos);
    return g_list_reverse(records);
}

DrovikRepo *drovik_rpc_get_repo(const char *repo_id, GError **error)
{
    if (!args_present(error, {repo_id}) || !drovik_rpc_check_repo_id(repo_id, error))
        return NULL;
    DrovRepo *repo = drov_repo_manager_get_repo(mgr(), repo_id);
    // Both an unknown library and one that cannot give a record end as NULL with no error.
    return repo ? repo_record(repo) : NULL;
}

char *drovik_rpc_get_server_property(const char *server_url, const char *key, GError **error)
{
    if (!args_present(error, {server_url, key}))
        return NULL;
    return drov_repo_manager_get_server_property(mgr(), server_url, key);
}

int drovik_rpc_set_server_property(const char *server_url, const char *key, const char *value,
                                   GError **error)
{
    // Only NULL is refused, so a server property can be set to an empty string, which
    // drovik_rpc_set_repo_property does not allow.
    if (!args_present(error, {server_url, key, value}))
        return -1;
    return drov_repo_manager_set_server_property(mgr(), server_url, key, value);
}

GList *drovik_rpc_get_file_sync_errors(int offset, int limit, GError **)
{
    return drov_repo_manager_get_file_sync_errors(mgr(), offset, limit);
}

int drovik_rpc_del_file_sync_error_by_id(int id, GError **)
{
    return drov_repo_manager_del_file_sync_error_by_id(mgr(), id);
}

int drovik_rpc_del_repo_file_sync_errors(const char *repo_id, int err_id, GError **error)
{
    if (!args_present(error, {repo_id}))
        return -1;
    return drov_repo_manager_del_repo_file_sync_errors(mgr(), repo_id, err_id);
}

GList *drovik_rpc_diff(const char *repo_id, const char *old_commit_id,
                       const char *new_commit_id, int fold_dir_diff, GError **error)
{
    // old_commit_id is left out of this check on purpose: it may be NULL or empty and is then
    // handed to drov_repo_diff as it is. When it does hold text, it must be a valid object id,
    // just as new_commit_id must.
    if (!args_present(error, {repo_id, new_commit_id}) ||
        !drovik_rpc_check_repo_id(repo_id, error))
        return NULL;
    if (!is_object_id_valid(new_commit_id) ||
        (old_commit_id && *old_commit_id && !is_object_id_valid(old_commit_id))) {
        drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "Invalid commit id");
        return NULL;
    }
    DrovRepo *repo = drov_repo_manager_get_repo(mgr(), repo_id);
    if (!repo) {
        drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "No such repository");
        return NULL;
    }
    g_autofree char *err = NULL;
    GList *results = drov_repo_diff(repo, old_commit_id, new_commit_id, fold_dir_diff, &err);
    // Failure is recognized by err and not by the list, since a diff without changes may be an
    // empty list, which is NULL. The code is -1 and not one of the DROVIK_ERR values, so callers
    // have to go by the text.
    if (err) {
        drovik_rpc_set_error(error, -1, "%s", err);
        return NULL;
    }
    GList *records = NULL;
    for (GList *l = results; l; l = l->next) {
        DiffEntry *de = (DiffEntry *)l->data;
        GObject *obj = (GObject *)g_object_new(DROVIK_TYPE_DIFF_ENTRY, "status",
                                               status_name(de->status), "name", de->name, NULL);
        // The property is set only for entries that carry a second name; for the others it keeps
        // its default.
        if (de->new_name)
            g_object_set(obj, "new-name", de->new_name, NULL);
        records = g_list_prepend(records, obj);
    }
    // This has to wait until the loop is done, because the names are read from these entries.
    diff_results_free(results);
    return g_list_reverse(records);
}
