// What the notification client asks of the repository manager.
#include "repo-notif-link.h"

#include "notif-mgr.h"
#include "repo-mgr.h"
#include "repo-perms.h"
#include "session.h"

namespace {

// The table's data is the session, shared with the other managers' entries.
DrovRepoManager *mgr_of(void *data)
{
    return ((DrovikSession *)data)->repo_mgr;
}

DrovRepo *repo_of(void *data, const char *repo_id)
{
    return drov_repo_manager_get_repo(mgr_of(data), repo_id);
}

gboolean repo_exists(void *data, const char *repo_id)
{
    return drov_repo_manager_repo_exists(mgr_of(data), repo_id);
}

gboolean server_is_pro(void *data, const char *repo_id)
{
    DrovRepo *repo = repo_of(data, repo_id);
    return repo && drov_repo_manager_server_is_pro(mgr_of(data), repo->server_url);
}

char *repo_email(void *data, const char *repo_id)
{
    DrovRepo *repo = repo_of(data, repo_id);
    return repo ? g_strdup(repo->email) : NULL;
}

// The sync manager fetches a new token at its next check of the library.
void reset_jwt_token_time(void *data, const char *repo_id)
{
    DrovRepo *repo = repo_of(data, repo_id);
    if (repo)
        repo->jwt_token_time = 0;
}

void set_folder_perm(void *data, const char *repo_id, const char *path, const char *permission,
                     gboolean is_group)
{
    FolderPerm perm = {(char *)path, (char *)permission};
    drov_repo_manager_update_folder_perm(mgr_of(data), repo_id,
                                         is_group ? FOLDER_PERM_TYPE_GROUP : FOLDER_PERM_TYPE_USER,
                                         &perm);
}

// An empty path would mean "every permission of the kind" to the manager;
// an event names one folder, so an empty one names none.
void remove_folder_perm(void *data, const char *repo_id, const char *path, const char *permission,
                        gboolean is_group)
{
    if (!path || !*path)
        return;
    FolderPerm perm = {(char *)path, (char *)permission};
    drov_repo_manager_delete_folder_perm(mgr_of(data), repo_id,
                                         is_group ? FOLDER_PERM_TYPE_GROUP : FOLDER_PERM_TYPE_USER,
                                         &perm);
}

}  // namespace

void repo_link_notifications(DrovikSession *s)
{
    if (!s->repo_mgr || !s->notif_mgr)
        return;
    NotifHooks hooks = s->notif_mgr->hooks;  // keep what other managers filled
    hooks.data = s;
    hooks.repo_exists = repo_exists;
    hooks.server_is_pro = server_is_pro;
    hooks.repo_email = repo_email;
    hooks.reset_jwt_token_time = reset_jwt_token_time;
    hooks.set_folder_perm = set_folder_perm;
    hooks.remove_folder_perm = remove_folder_perm;
    notif_manager_set_hooks(s->notif_mgr, &hooks);
}
