/*
 * Ties declarations of the RPC contract to the functions that do the work, so that code holding
 * only a contract entry can look up its handler at compile time. The primary template answers
 * nullptr, and each DROVIK_RPC_SERVE line adds a specialization whose fn is the handler's address
 * with its exact type. Handlers take their own arguments first and a GError ** last, through which
 * they can give a reason besides the return value. A specialization must be seen before the
 * template is first used for that id, so code that looks up handlers needs this header first.
 */
#pragma once
// The handlers of the RPC functions whose work is built so far, each served
// for its declaration in lib/rpc-contract.h: DROVIK_RPC_SERVE(id, handler)
// plugs a handler in, and the table (rpc-table.cpp) registers it. A handler
// must have the declared types; it runs on the RPC library's threads, beside
// the main loop.

#include <cstddef>

#include "lib/rpc-contract.h"

// The handler of a declared function; none until DROVIK_RPC_SERVE names one.
template <const auto *Function> struct DrovikRpcHandler {
    // The type is nullptr_t and not a null function pointer, so code can tell from the type of fn
    // alone, at compile time, that no handler is plugged in.
    static constexpr std::nullptr_t fn = nullptr;
};

// After DROVIK_RPC_SERVE(sync, drovik_rpc_sync), DrovikRpcHandler<&drovik_rpc::sync>::fn is
// &drovik_rpc_sync. The id must already be declared in drovik_rpc, so a misspelt one does not
// compile, and a second line for the same id is a redefinition. The handler has to be declared
// above its line and must not be overloaded, since auto could not choose between overloads. The
// expansion brings its own semicolon, so uses are written without one.
#define DROVIK_RPC_SERVE(id, handler)                                        \
    template <> struct DrovikRpcHandler<&drovik_rpc::id> {                   \
        static constexpr auto fn = &handler;                                 \
    };

char *drovik_rpc_sync_error_id_to_str(int error_id, GError **error);
DROVIK_RPC_SERVE(sync_error_id_to_str, drovik_rpc_sync_error_id_to_str)

char *drovik_rpc_get_config(const char *key, GError **error);
DROVIK_RPC_SERVE(get_config, drovik_rpc_get_config)
int drovik_rpc_set_config(const char *key, const char *value, GError **error);
DROVIK_RPC_SERVE(set_config, drovik_rpc_set_config)
int drovik_rpc_get_config_int(const char *key, GError **error);
DROVIK_RPC_SERVE(get_config_int, drovik_rpc_get_config_int)
int drovik_rpc_set_config_int(const char *key, int value, GError **error);
DROVIK_RPC_SERVE(set_config_int, drovik_rpc_set_config_int)

int drovik_rpc_set_upload_rate_limit(int limit, GError **error);
// The upload and download handlers have identical types, so the compiler would not notice if the
// two were swapped here.
DROVIK_RPC_SERVE(set_upload_rate_limit, drovik_rpc_set_upload_rate_limit)
int drovik_rpc_set_download_rate_limit(int limit, GError **error);
DROVIK_RPC_SERVE(set_download_rate_limit, drovik_rpc_set_download_rate_limit)
int drovik_rpc_get_upload_rate(GError **error);
DROVIK_RPC_SERVE(get_upload_rate, drovik_rpc_get_upload_rate)
int drovik_rpc_get_download_rate(GError **error);
DROVIK_RPC_SERVE(get_download_rate, drovik_rpc_get_download_rate)

DrovikEncryptionInfo *drovik_rpc_generate_magic_and_random_key(int enc_version,
                                                               const char *repo_id,
                                                               const char *passwd,
                                                               const char *pwd_hash_algo,
                                                               const char *pwd_hash_params,
                                                               GError **error);
// A NULL result comes with error set: DROVIK_ERR_BAD_ARGS when an argument fails its check,
// DROVIK_ERR_GENERAL when generating the key material fails.
DROVIK_RPC_SERVE(generate_magic_and_random_key, drovik_rpc_generate_magic_and_random_key)

DrovikTask *drovik_rpc_find_transfer_task(const char *repo_id, GError **error);
DROVIK_RPC_SERVE(find_transfer_task, drovik_rpc_find_transfer_task)

// The repository manager's (rpc-repo.cpp).
int drovik_rpc_unsync_repos_by_account(const char *server_url, const char *email, GError **error);
DROVIK_RPC_SERVE(unsync_repos_by_account, drovik_rpc_unsync_repos_by_account)
int drovik_rpc_remove_repo_tokens_by_account(const char *server_url, const char *email,
                                             GError **error);
DROVIK_RPC_SERVE(remove_repo_tokens_by_account, drovik_rpc_remove_repo_tokens_by_account)
int drovik_rpc_set_repo_token(const char *repo_id, const char *token, GError **error);
DROVIK_RPC_SERVE(set_repo_token, drovik_rpc_set_repo_token)
int drovik_rpc_destroy_repo(const char *repo_id, GError **error);
DROVIK_RPC_SERVE(destroy_repo, drovik_rpc_destroy_repo)
int drovik_rpc_set_repo_property(const char *repo_id, const char *key, const char *value,
                                 GError **error);
DROVIK_RPC_SERVE(set_repo_property, drovik_rpc_set_repo_property)
char *drovik_rpc_get_repo_property(const char *repo_id, const char *key, GError **error);
// NULL with error unset means that the library exists but the property lookup itself returned
// nothing.
DROVIK_RPC_SERVE(get_repo_property, drovik_rpc_get_repo_property)
int drovik_rpc_update_repos_server_host(const char *old_url, const char *new_url,
                                        GError **error);
DROVIK_RPC_SERVE(update_repos_server_host, drovik_rpc_update_repos_server_host)
GList *drovik_rpc_get_repo_list(int start, int limit, GError **error);
// Libraries that cannot give a record are dropped after start and limit have been applied, so a
// page may hold fewer than limit records without being the last one.
DROVIK_RPC_SERVE(get_repo_list, drovik_rpc_get_repo_list)
DrovikRepo *drovik_rpc_get_repo(const char *repo_id, GError **error);
// An unknown library gives NULL without an error, unlike the property and token functions, which
// set DROVIK_ERR_BAD_REPO.
DROVIK_RPC_SERVE(get_repo, drovik_rpc_get_repo)
char *drovik_rpc_get_server_property(const char *server_url, const char *key, GError **error);
DROVIK_RPC_SERVE(get_server_property, drovik_rpc_get_server_property)
int drovik_rpc_set_server_property(const char *server_url, const char *key, const char *value,
                                   GError **error);
DROVIK_RPC_SERVE(set_server_property, drovik_rpc_set_server_property)
GList *drovik_rpc_get_file_sync_errors(int offset, int limit, GError **error);
DROVIK_RPC_SERVE(get_file_sync_errors, drovik_rpc_get_file_sync_errors)
int drovik_rpc_del_file_sync_error_by_id(int id, GError **error);
DROVIK_RPC_SERVE(del_file_sync_error_by_id, drovik_rpc_del_file_sync_error_by_id)
// Deletes a library's file sync errors with err_id, or all of them for a
// negative err_id.
int drovik_rpc_del_repo_file_sync_errors(const char *repo_id, int err_id, GError **error);
DROVIK_RPC_SERVE(del_repo_file_sync_errors, drovik_rpc_del_repo_file_sync_errors)
GList *drovik_rpc_diff(const char *repo_id, const char *old_commit_id,
                       const char *new_commit_id, int fold_dir_diff, GError **error);
// An empty list is NULL in GLib, so NULL stands for "no differences" as well as for a failure;
// error tells them apart.
DROVIK_RPC_SERVE(diff, drovik_rpc_diff)

// The sync manager's, the clone manager's and the file-lock cache's
// (rpc-sync.cpp).
int drovik_rpc_add_del_confirmation(const char *confirmation_id, int answer, GError **error);
DROVIK_RPC_SERVE(add_del_confirmation, drovik_rpc_add_del_confirmation)
int drovik_rpc_disable_auto_sync(GError **error);
DROVIK_RPC_SERVE(disable_auto_sync, drovik_rpc_disable_auto_sync)
int drovik_rpc_enable_auto_sync(GError **error);
DROVIK_RPC_SERVE(enable_auto_sync, drovik_rpc_enable_auto_sync)
int drovik_rpc_is_auto_sync_enabled(GError **error);
DROVIK_RPC_SERVE(is_auto_sync_enabled, drovik_rpc_is_auto_sync_enabled)
char *drovik_rpc_gen_default_worktree(const char *parent, const char *name, GError **error);
// The table serves this one as "gen_default_worktree", without the drovik_ prefix that the other
// names carry.
DROVIK_RPC_SERVE(gen_default_worktree, drovik_rpc_gen_default_worktree)
int drovik_rpc_check_path_for_clone(const char *path, GError **error);
DROVIK_RPC_SERVE(check_path_for_clone, drovik_rpc_check_path_for_clone)
char *drovik_rpc_clone(const char *repo_id, int repo_version, const char *repo_name,
                       const char *worktree, const char *token, const char *passwd,
                       const char *magic, const char *email, const char *random_key,
                       int enc_version, const char *more_info, GError **error);
DROVIK_RPC_SERVE(clone, drovik_rpc_clone)
char *drovik_rpc_download(const char *repo_id, int repo_version, const char *repo_name,
                          const char *worktree_parent, const char *token, const char *passwd,
                          const char *magic, const char *email, const char *random_key,
                          int enc_version, const char *more_info, GError **error);
// The parameter types match those of drovik_rpc_clone one for one, so swapping the two handlers
// would still compile. The fourth argument differs in meaning: here it is the parent of the
// worktree, there the worktree itself.
DROVIK_RPC_SERVE(download, drovik_rpc_download)
int drovik_rpc_cancel_clone_task(const char *repo_id, GError **error);
DROVIK_RPC_SERVE(cancel_clone_task, drovik_rpc_cancel_clone_task)
// Forgets a finished or canceled clone task; -1 for one still running.
int drovik_rpc_remove_clone_task(const char *repo_id, GError **error);
DROVIK_RPC_SERVE(remove_clone_task, drovik_rpc_remove_clone_task)
GList *drovik_rpc_get_clone_tasks(GError **error);
DROVIK_RPC_SERVE(get_clone_tasks, drovik_rpc_get_clone_tasks)
int drovik_rpc_sync(const char *repo_id, const char *unused, GError **error);
// The second argument is part of the handler's type and has to stay as long as the contract
// declares it, whatever its name says.
DROVIK_RPC_SERVE(sync, drovik_rpc_sync)
DrovikSyncTask *drovik_rpc_get_repo_sync_task(const char *repo_id, GError **error);
DROVIK_RPC_SERVE(get_repo_sync_task, drovik_rpc_get_repo_sync_task)
char *drovik_rpc_get_path_sync_status(const char *repo_id, const char *path, int is_dir,
                                      GError **error);
DROVIK_RPC_SERVE(get_path_sync_status, drovik_rpc_get_path_sync_status)
int drovik_rpc_mark_file_locked(const char *repo_id, const char *path, GError **error);
DROVIK_RPC_SERVE(mark_file_locked, drovik_rpc_mark_file_locked)
int drovik_rpc_mark_file_unlocked(const char *repo_id, const char *path, GError **error);
DROVIK_RPC_SERVE(mark_file_unlocked, drovik_rpc_mark_file_unlocked)
json_t *drovik_rpc_get_sync_notification(GError **error);
// This is the one handler here that answers with a JSON value; the others return numbers, strings,
// objects or lists.
DROVIK_RPC_SERVE(get_sync_notification, drovik_rpc_get_sync_notification)
int drovik_rpc_shutdown(GError **error);
DROVIK_RPC_SERVE(shutdown, drovik_rpc_shutdown)
