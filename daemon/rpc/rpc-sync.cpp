// RPC functions of the sync manager, the path sync status, the clone
// manager and the file-lock cache. Whatever reads or changes a manager's
// running state goes through the main loop (the managers' own calls).
#include <string.h>

#include <string>

#include "clone-mgr.h"
#include "filelock-mgr.h"
#include "main-call.h"
#include "path-status.h"
#include "repo-mgr.h"
#include "rpc-errors.h"
#include "rpc-functions.h"
#include "session.h"
#include "sync-error.h"
#include "sync-mgr.h"
#include "lib/repo.h"
#include "lib/task.h"

namespace {

// One leading "/" off and, when something is left, one trailing "/".
std::string normalise_path(const char *path)
{
    // "/docs/a/" becomes "docs/a". One slash at most goes from each end, so "//docs" keeps a slash
    // and becomes "/docs".
    std::string p = path;
    if (!p.empty() && p[0] == '/')
        p.erase(0, 1);
    // Tested again because removing the leading slash may have emptied the string, as it does for
    // "/", and back() on an empty string is undefined.
    if (!p.empty() && p.back() == '/')
        p.pop_back();
    return p;
}

// Carries the request into sync_task_main and the answer back. record stays NULL when the library
// is unknown or has no current task to report.
struct TaskQuery {
    const char *repo_id;
    DrovikSyncTask *record;
};

// Builds the record of a library's sync state while on the main loop. The reasons why a library
// can't sync come first: a missing token, then a corrupted key. They are reported as "error" even
// when there is no sync task; past them, a current task is required.
int sync_task_main(void *data)
{
    TaskQuery *q = (TaskQuery *)data;
    DrovRepo *repo = drov_repo_manager_get_repo(drovik->repo_mgr, q->repo_id);
    if (!repo)
        return 0;
    const char *state = NULL;
    int error = SYNC_ERR_NONE;
    gboolean forced = FALSE;
    if (!repo->token) {
        state = "error";
        error = SYNC_ERR_STOPPED_BY_LOGOUT;
    } else if (repo->empty_enc_key && drovik->metadata_check_enabled) {
        state = "error";
        error = SYNC_ERR_ENC_KEY_CORRUPTED;
    } else {
        SyncInfo *info = drov_sync_manager_lookup_sync_info(drovik->sync_mgr, repo->id);
        if (!info || !info->current_task)
            return 0;
        SyncTask *task = info->current_task;
        // A library that is not syncing and has no head commit yet is shown as waiting, whatever
        // state its current task holds. In the other cases the task's own state is named.
        state = !info->in_sync && info->head_commit[0] == '\0' ? "waiting for sync"
                                                               : sync_state_to_str(task->state);
        error = task->error;
        forced = task->is_manual_sync;
    }
    // The record is handed to the RPC caller through the query. The NULL ends the property list,
    // which g_object_new reads as variable arguments.
    q->record = (DrovikSyncTask *)g_object_new(DROVIK_TYPE_SYNC_TASK, "repo-id", repo->id,
                                               "state", state, "error", error, "force-upload",
                                               forced, NULL);
    return 0;
}

// Tests the arguments in order and stops at the first NULL, with one message for the whole list.
// The message goes through "%s", so a percent sign in it is not taken as a format.
gboolean present(GError **error, const char *message, std::initializer_list<const char *> args)
{
    for (const char *a : args) {
        if (!a) {
            drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "%s", message);
            return FALSE;
        }
    }
    return TRUE;
}

// Shared checks of clone and download. The order decides which message the client gets when
// several arguments are bad: library id, worktree, then token and email. Password, magic, random
// key and more_info may be NULL as far as these checks go.
gboolean clone_args_ok(const char *repo_id, const char *worktree, const char *token,
                       const char *email, GError **error)
{
    // NULL is ruled out before strlen, and the length is tested ahead of the general id check so
    // that a wrong length gets this message.
    if (!repo_id || strlen(repo_id) != 36) {
        drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "Invalid repo id");
        return FALSE;
    }
    if (!drovik_rpc_check_repo_id(repo_id, error))
        return FALSE;
    if (!worktree) {
        drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "Worktre must be specified");
        return FALSE;
    }
    return present(error, "Argument can't be NULL", {token, email});
}

// Lock requests: the path normalised, neither empty nor "/".
gboolean lock_args_ok(const char *repo_id, const char *path, std::string *out, GError **error)
{
    // Has to come before normalise_path, which builds a std::string from the pointer and must not
    // be given NULL.
    if (!present(error, "Argument should not be null", {repo_id, path}))
        return FALSE;
    *out = normalise_path(path);
    // Both "" and "/" normalise to an empty string, so a lock can't be asked for the library's
    // root.
    if (out->empty()) {
        drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "Invalid path");
        return FALSE;
    }
    // The id is checked last, so out may already be filled when the result is FALSE; callers use
    // it only after TRUE.
    return drovik_rpc_check_repo_id(repo_id, error);
}

}  // namespace

int drovik_rpc_add_del_confirmation(const char *confirmation_id, int answer, GError **error)
{
    if (!present(error, "Argument should not be null", {confirmation_id}))
        return -1;
    return drov_sync_manager_add_del_confirmation(drovik->sync_mgr, confirmation_id, answer);
}

int drovik_rpc_disable_auto_sync(GError **)
{
    return drov_sync_manager_disable_auto_sync(drovik->sync_mgr);
}

int drovik_rpc_enable_auto_sync(GError **)
{
    return drov_sync_manager_enable_auto_sync(drovik->sync_mgr);
}

int drovik_rpc_is_auto_sync_enabled(GError **)
{
    // Reduces the manager's answer to exactly 1 or 0 for the client.
    return drov_sync_manager_is_auto_sync_enabled(drovik->sync_mgr) ? 1 : 0;
}

char *drovik_rpc_gen_default_worktree(const char *parent, const char *name, GError **error)
{
    // Empty strings are refused along with NULL. The pointers are tested before they are
    // dereferenced.
    if (!parent || !name || !*parent || !*name) {
        drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "Empty args");
        return NULL;
    }
    return drov_clone_manager_gen_default_worktree(drovik->clone_mgr, parent, name, error);
}

int drovik_rpc_check_path_for_clone(const char *path, GError **error)
{
    if (!present(error, "Argument should not be null", {path}))
        return -1;
    // Turns the manager's true or false into the 0 or -1 that this call returns; the manager
    // receives error to fill in the reason.
    return drov_clone_manager_check_worktree_path(drovik->clone_mgr, path, error) ? 0 : -1;
}

char *drovik_rpc_clone(const char *repo_id, int repo_version, const char *repo_name,
                       const char *worktree, const char *token, const char *passwd,
                       const char *magic, const char *email, const char *random_key,
                       int enc_version, const char *more_info, GError **error)
{
    if (!clone_args_ok(repo_id, worktree, token, email, error))
        return NULL;
    // Filled by position, in the order of the struct's fields and not of the parameters:
    // enc_version comes before random_key, and worktree after it. Swapping two neighbouring
    // strings would still compile.
    CloneTaskArgs a = {repo_id, repo_version, repo_name, token, passwd, magic, enc_version,
                       random_key, worktree, email, more_info};
    return drov_clone_manager_add_task(drovik->clone_mgr, &a, error);
}

char *drovik_rpc_download(const char *repo_id, int repo_version, const char *repo_name,
                          const char *worktree_parent, const char *token, const char *passwd,
                          const char *magic, const char *email, const char *random_key,
                          int enc_version, const char *more_info, GError **error)
{
    if (!clone_args_ok(repo_id, worktree_parent, token, email, error))
        return NULL;
    // Same struct as for a clone, but the worktree position carries the parent directory; the
    // download call is what tells the two apart.
    CloneTaskArgs a = {repo_id, repo_version, repo_name, token, passwd, magic, enc_version,
                       random_key, worktree_parent, email, more_info};
    return drov_clone_manager_add_download_task(drovik->clone_mgr, &a, error);
}

int drovik_rpc_cancel_clone_task(const char *repo_id, GError **)
{
    // A missing id is answered with -1 and no error text, unlike the calls that go through
    // present().
    if (!repo_id)
        return -1;
    return drov_clone_manager_cancel_task(drovik->clone_mgr, repo_id);
}

int drovik_rpc_remove_clone_task(const char *repo_id, GError **)
{
    if (!repo_id)
        return -1;
    return drov_clone_manager_remove_task(drovik->clone_mgr, repo_id);
}

GList *drovik_rpc_get_clone_tasks(GError **)
{
    return drov_clone_manager_get_task_records(drovik->clone_mgr);
}

// The second parameter is part of the call's signature but is not used, hence no name.
int drovik_rpc_sync(const char *repo_id, const char *, GError **error)
{
    if (!present(error, "Repo ID should not be null", {repo_id}))
        return -1;
    return drov_sync_manager_request_sync(drovik->sync_mgr, repo_id, error);
}

DrovikSyncTask *drovik_rpc_get_repo_sync_task(const char *repo_id, GError **)
{
    if (!repo_id)
        return NULL;
    // The query lives on this stack frame, so the main-loop call has to be finished before record
    // is read.
    TaskQuery q = {repo_id, NULL};
    drov_main_call(drovik, sync_task_main, &q);
    return q.record;
}

char *drovik_rpc_get_path_sync_status(const char *repo_id, const char *path, int is_dir,
                                      GError **error)
{
    if (!present(error, "Argument should not be null", {repo_id, path}))
        return NULL;
    // "/" becomes "" here and is passed on, so the status of the library's root can be asked for,
    // which lock requests refuse.
    std::string p = normalise_path(path);
    return drov_sync_manager_get_path_status(drovik->sync_mgr, repo_id, p.c_str(), is_dir);
}

int drovik_rpc_mark_file_locked(const char *repo_id, const char *path, GError **error)
{
    std::string p;
    if (!lock_args_ok(repo_id, path, &p, error))
        return -1;
    // The path is stored without its outer slashes; unlocking normalises in the same way, so
    // "/a.txt" and "a.txt" reach the same lock.
    return drov_filelock_manager_set_lock(drovik->filelock_mgr, repo_id, p.c_str(),
                                          LOCK_VALUE_MINE);
}

int drovik_rpc_mark_file_unlocked(const char *repo_id, const char *path, GError **error)
{
    std::string p;
    if (!lock_args_ok(repo_id, path, &p, error))
        return -1;
    return drov_filelock_manager_clear_lock(drovik->filelock_mgr, repo_id, p.c_str());
}
