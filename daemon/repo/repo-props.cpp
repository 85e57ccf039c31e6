// Library and server properties, tokens, worktree and keys.
#include "repo-mgr.h"

#include <string.h>

#include "common/store/crypt.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "common/utils/paths.h"
#include "repo-db.h"
#include "session.h"

namespace {

// Keeps a library's settings in step between its DrovRepo record in memory and the database.
// drov_repo_manager_set_repo_property is the central path: it finds the record, applies the keys
// that have a live effect, then writes the row through drov_repo_manager_store_repo_property. The
// token, email and worktree setters take the record from the caller and change it before the row.
// Encryption keys have their own table as hex text, and server properties are stored by server
// URL. Throughout, a sync_interval of 0 means a folder with auto_sync on is watched, and a
// positive one means it is not.
gboolean session_started(DrovRepoManager *mgr)
{
    return mgr->session && drovik_session_is_started(mgr->session);
}

// Anything but exactly "true", NULL included, turns syncing off. The hooks are optional and may be
// unset.
void set_auto_sync(DrovRepoManager *mgr, DrovRepo *repo, const char *value)
{
    if (g_strcmp0(value, "true") != 0) {
        repo->auto_sync = 0;
        // With a positive interval set_sync_interval has already removed the watch, so there is
        // none to drop here.
        if (repo->sync_interval == 0)
            drov_repo_manager_unwatch(mgr, repo);
        if (mgr->hooks.cancel_sync_task)
            mgr->hooks.cancel_sync_task(mgr->hooks.data, repo->id);
        if (mgr->hooks.drop_repo_path_status)
            mgr->hooks.drop_repo_path_status(mgr->hooks.data, repo->id);
        return;
    }
    repo->auto_sync = 1;
    if (repo->sync_interval == 0)
        drov_repo_manager_watch(mgr, repo);
    repo->last_sync_time = 0;
}

// Switches a library between watching and an interval. With auto_sync on, going from 0 to "300"
// drops the watch, going from 300 to 600 leaves watching alone, and going back to "0" starts the
// watch again. With auto_sync off only the number changes, and set_auto_sync acts on it later.
void set_sync_interval(DrovRepoManager *mgr, DrovRepo *repo, const char *value)
{
    // Text that does not start with a number parses as 0 and so selects watching, as do NULL and
    // negative values.
    gint64 interval = value ? g_ascii_strtoll(value, NULL, 10) : 0;
    if (interval <= 0) {
        // Read before sync_interval is overwritten; otherwise the change from one mode to the
        // other could not be seen.
        gboolean was_polled = repo->sync_interval > 0;
        repo->sync_interval = 0;
        if (repo->auto_sync && was_polled)
            drov_repo_manager_watch(mgr, repo);
        return;
    }
    gboolean was_watched = repo->sync_interval == 0;
    // Clamped while still 64 bits wide, since the field is an int and a larger value would not
    // fit.
    repo->sync_interval = (int)MIN(interval, G_MAXINT);
    if (repo->auto_sync && was_watched)
        drov_repo_manager_unwatch(mgr, repo);
}

}  // namespace

// The caller frees the returned string. NULL comes back for a missing or malformed id or key,
// before any query is made.
char *drov_repo_manager_get_repo_property(DrovRepoManager *mgr, const char *repo_id,
                                          const char *key)
{
    if (!repo_id || !is_uuid_valid(repo_id) || !key)
        return NULL;
    return repo_db_get_string(mgr, "SELECT value FROM RepoProperty WHERE repo_id=? and key=?",
                              {repo_id, key});
}

// Writes only the database row; the record in memory stays as it is, so keys with a live effect go
// through drov_repo_manager_set_repo_property. A failed existence check returns -1 rather than
// being taken for a missing row.
int drov_repo_manager_store_repo_property(DrovRepoManager *mgr, const char *repo_id,
                                          const char *key, const char *value)
{
    if (!repo_id || !is_uuid_valid(repo_id) || !key)
        return -1;
    int exists = repo_db_row_exists(
        mgr, "SELECT repo_id FROM RepoProperty WHERE repo_id=? AND key=?", {repo_id, key});
    if (exists < 0)
        return -1;
    if (exists)
        return repo_db_exec(mgr, "UPDATE RepoProperty SET value=? WHERE repo_id=? and key=?",
                            {value, repo_id, key});
    return repo_db_exec(mgr, "INSERT INTO RepoProperty VALUES (?, ?, ?)", {repo_id, key, value});
}

// Keys without a branch below, such as "worktree", are only stored. An unknown library or a NULL
// key gives -1.
int drov_repo_manager_set_repo_property(DrovRepoManager *mgr, const char *repo_id,
                                        const char *key, const char *value)
{
    DrovRepo *repo = drov_repo_manager_get_repo(mgr, repo_id);
    if (!repo || !key)
        return -1;
    g_autofree char *stored = g_strdup(value);
    if (strcmp(key, "auto-sync") == 0 || strcmp(key, "sync-interval") == 0) {
        // Before the session has started these two keys are neither applied nor stored, yet the
        // call returns 0.
        if (!session_started(mgr)) {
            g_message("System not started, skip setting auto sync value.\n");
            return 0;
        }
        if (strcmp(key, "auto-sync") == 0)
            set_auto_sync(mgr, repo, value);
        else
            set_sync_interval(mgr, repo, value);
    } else if (strcmp(key, "server-url") == 0) {
        // The first copy is freed by hand because g_autofree releases only what the variable holds
        // at the end of the scope.
        g_free(stored);
        stored = value ? drov_strip_trailing_slash(value) : NULL;
        drov_repo_set_text(repo, &repo->server_url, stored);
        // The effective host belonged to the previous URL, so it is cleared along with the change.
        drov_repo_set_text(repo, &repo->effective_host, NULL);
    } else if (strcmp(key, "is-readonly") == 0) {
        repo->is_readonly = g_strcmp0(value, "true") == 0;
    } else if (strcmp(key, "username") == 0) {
        drov_repo_set_text(repo, &repo->username, value);
    }
    drov_repo_manager_store_repo_property(mgr, repo_id, key, stored);
    return 0;
}

// Unlike the email setter, this reports a failed write as -1; the record has the new token even
// then.
int drov_repo_manager_set_repo_token(DrovRepoManager *mgr, DrovRepo *repo, const char *token)
{
    drov_repo_set_text(repo, &repo->token, token);
    return drov_repo_manager_store_repo_property(mgr, repo->id, "token", token) < 0 ? -1 : 0;
}

int drov_repo_manager_remove_repo_token(DrovRepoManager *mgr, DrovRepo *repo)
{
    drov_repo_set_text(repo, &repo->token, NULL);
    return repo_db_exec(mgr, "DELETE FROM RepoProperty WHERE repo_id = ? AND key = ?",
                        {repo->id, "token"}) < 0 ? -1 : 0;
}

int drov_repo_manager_set_repo_email(DrovRepoManager *mgr, DrovRepo *repo, const char *email)
{
    drov_repo_set_text(repo, &repo->email, email);
    drov_repo_manager_store_repo_property(mgr, repo->id, "email", email);
    return 0;
}

// The folder must already exist, or nothing changes and -1 is returned.
int drov_repo_manager_set_repo_worktree(DrovRepoManager *mgr, DrovRepo *repo,
                                        const char *worktree)
{
    if (!worktree || !drov_path_exists(worktree))
        return -1;
    drov_repo_set_text(repo, &repo->worktree, worktree);
    // The record was updated just above because the property setter has no branch for this key and
    // only stores it.
    drov_repo_manager_set_repo_property(mgr, repo->id, "worktree", worktree);
    repo->worktree_invalid = FALSE;
    return 0;
}

int drov_repo_manager_set_repo_relay_info(DrovRepoManager *mgr, const char *repo_id,
                                          const char *addr, const char *port)
{
    drov_repo_manager_store_repo_property(mgr, repo_id, "relay-address", addr);
    drov_repo_manager_store_repo_property(mgr, repo_id, "relay-port", port);
    return 0;
}

// REPLACE overwrites a conflicting row, so setting a new key needs no delete first. Both values
// are hex text, in the form read_keys parses.
int drov_repo_manager_set_repo_keys(DrovRepoManager *mgr, const char *repo_id, const char *key,
                                    const char *iv)
{
    if (!repo_id || !is_uuid_valid(repo_id))
        return -1;
    return repo_db_exec(mgr, "REPLACE INTO RepoKeys VALUES (?, ?, ?)", {repo_id, key, iv});
}

// Decryption writes the key and IV straight into the record; they are then stored as hex for
// drov_repo_manager_load_repo_keys to restore. A NULL or rejected password returns -1 before
// anything is stored.
int drov_repo_manager_set_repo_passwd(DrovRepoManager *mgr, DrovRepo *repo, const char *passwd)
{
    if (!passwd || drovik_decrypt_repo_enc_key(repo->enc_version, passwd, repo->random_key,
                                               repo->salt, repo->enc_key, repo->enc_iv) < 0)
        return -1;
    int key_len = repo->enc_version == 1 ? 16 : 32;
    // Two hex digits a byte plus the terminator: 32 * 2 + 1 = 65 for the longest key and 16 * 2 +
    // 1 = 33 for the IV.
    char key_hex[65], iv_hex[33];
    drov_bytes_to_hex(repo->enc_key, key_len, key_hex);
    drov_bytes_to_hex(repo->enc_iv, 16, iv_hex);
    int ret = drov_repo_manager_set_repo_keys(mgr, repo->id, key_hex, iv_hex);
    memset(key_hex, 0, sizeof(key_hex));
    return ret;
}

namespace {

// Row callback that turns the stored hex back into the record's key and IV. enc_version must be
// filled in before the keys are loaded, because it decides how many key bytes are expected.
gboolean read_keys(sqlite3_stmt *stmt, void *data)
{
    DrovRepo *repo = (DrovRepo *)data;
    const char *key = (const char *)sqlite3_column_text(stmt, 0);
    const char *iv = (const char *)sqlite3_column_text(stmt, 1);
    int key_len = repo->enc_version == 1 ? 16 : 32;
    // The order matters: NULL columns are ruled out before strlen, and lengths before conversion,
    // which is given only a byte count. Version 1 needs at least 32 key digits, later versions 64,
    // and the IV needs 32.
    if (!key || !iv || (int)strlen(key) < key_len * 2 || strlen(iv) < 32 ||
        drov_hex_to_bytes(key, repo->enc_key, key_len) < 0 ||
        drov_hex_to_bytes(iv, repo->enc_iv, 16) < 0)
        g_warning("Bad key for repo %.8s.\n", repo->id);
    return FALSE;
}

}  // namespace

int drov_repo_manager_load_repo_keys(DrovRepoManager *mgr, DrovRepo *repo)
{
    return repo_db_foreach(mgr, "SELECT key, iv FROM RepoKeys WHERE repo_id=?", read_keys, repo,
                           {repo->id}) < 0 ? -1 : 0;
}

// The URL is matched exactly as given, while the setter below stores it stripped of its trailing
// slash, so pass the stripped form.
char *drov_repo_manager_get_server_property(DrovRepoManager *mgr, const char *server_url,
                                            const char *key)
{
    return repo_db_get_string(mgr, "SELECT value FROM ServerProperty WHERE server_url=? AND key=?;",
                              {server_url, key});
}

int drov_repo_manager_set_server_property(DrovRepoManager *mgr, const char *server_url,
                                          const char *key, const char *value)
{
    if (!server_url || !key)
        return -1;
    g_autofree char *url = drov_strip_trailing_slash(server_url);
    return repo_db_exec(mgr, "REPLACE INTO ServerProperty VALUES (?, ?, ?);", {url, key, value});
}

// A missing value counts as not pro; the comparison ignores case, so "True" also matches.
gboolean drov_repo_manager_server_is_pro(DrovRepoManager *mgr, const char *server_url)
{
    if (!server_url)
        return FALSE;
    g_autofree char *value = drov_repo_manager_get_server_property(mgr, server_url, "is_pro");
    return value && g_ascii_strcasecmp(value, "true") == 0;
}

// Moves every listed library whose stored URL equals the old one, and that server's properties
// with it. Both arguments are stripped first to match the stored form. If no library uses the old
// URL, the server's properties stay under it.
int drov_repo_manager_update_server_url(DrovRepoManager *mgr, const char *old_server_url,
                                        const char *new_server_url)
{
    if (!old_server_url || !new_server_url)
        return -1;
    g_autofree char *old_url = drov_strip_trailing_slash(old_server_url);
    g_autofree char *new_url = drov_strip_trailing_slash(new_server_url);
    GList *repos = drov_repo_manager_get_repo_list(mgr, -1, -1);
    for (GList *l = repos; l; l = l->next) {
        DrovRepo *repo = (DrovRepo *)l->data;
        g_autofree char *url =
            drov_repo_manager_get_repo_property(mgr, repo->id, "server-url");
        if (g_strcmp0(url, old_url) != 0)
            continue;
        repo_db_exec(mgr, "UPDATE ServerProperty SET server_url=? WHERE server_url=?;",
                     {new_url, url});
        // Going through the property setter also updates the URL in the record and clears its
        // effective host.
        drov_repo_manager_set_repo_property(mgr, repo->id, "server-url", new_url);
    }
    // Frees only the list cells; the records in it are left alone.
    g_list_free(repos);
    return 0;
}
