// The daemon's RPC functions, each declared once: its wire name, its service,
// its result and the types of its arguments. The daemon serves them from
// this list, and the client-side wrappers and the applet call them through
// it: a handler or a call that does not fit its declaration does not
// compile (see drovrpc/typed-call.h).
//
// Adding a function: one line in DROVIK_RPC_FUNCTIONS below, then its
// handler in the daemon (daemon/rpc/rpc-functions.h).
#pragma once

#include "drovrpc/typed-call.h"
#include "lib/repo.h"
#include "lib/task.h"

// The service is part of each function's declaration, so a row names it once and both sides read
// the same text. A client has to be made for the service of the function it calls: diff is the one
// row under the threaded name, and the rest of the list belongs here. Moving a function to the
// other service therefore also affects which client its callers must use.
#define DROVIK_RPC_SERVICE "drovik-rpcserver"
// drovik_diff alone, run on worker threads of its own.
#define DROVIK_THREADED_RPC_SERVICE "drovik-threaded-rpcserver"

namespace drovik_rpc {

using drovrpc::List;
using Str = const char *; // UTF-8, may be NULL

} // namespace drovik_rpc

// F(id, wire name, service, result(arguments)), in the daemon's order of
// registration. Results: int, char * (text), json_t *, a record pointer, or
// List<record>.
#define DROVIK_RPC_FUNCTIONS(F)                                                                    \
    F(sync_error_id_to_str, "drovik_sync_error_id_to_str", DROVIK_RPC_SERVICE, char *(int))         \
    F(add_del_confirmation, "drovik_add_del_confirmation", DROVIK_RPC_SERVICE, int(Str, int))       \
    F(get_config, "drovik_get_config", DROVIK_RPC_SERVICE, char *(Str))                            \
    F(set_config, "drovik_set_config", DROVIK_RPC_SERVICE, int(Str, Str))                          \
    F(get_config_int, "drovik_get_config_int", DROVIK_RPC_SERVICE, int(Str))                       \
    F(set_config_int, "drovik_set_config_int", DROVIK_RPC_SERVICE, int(Str, int))                  \
    F(set_upload_rate_limit, "drovik_set_upload_rate_limit", DROVIK_RPC_SERVICE, int(int))         \
    F(set_download_rate_limit, "drovik_set_download_rate_limit", DROVIK_RPC_SERVICE, int(int))     \
    F(unsync_repos_by_account, "drovik_unsync_repos_by_account", DROVIK_RPC_SERVICE,               \
      int(Str server_url, Str email))                                                              \
    F(remove_repo_tokens_by_account, "drovik_remove_repo_tokens_by_account", DROVIK_RPC_SERVICE,   \
      int(Str server_url, Str email))                                                              \
    F(set_repo_token, "drovik_set_repo_token", DROVIK_RPC_SERVICE, int(Str repo_id, Str token))    \
    F(get_upload_rate, "drovik_get_upload_rate", DROVIK_RPC_SERVICE, int())                        \
    F(get_download_rate, "drovik_get_download_rate", DROVIK_RPC_SERVICE, int())                    \
    F(destroy_repo, "drovik_destroy_repo", DROVIK_RPC_SERVICE, int(Str repo_id))                   \
    F(set_repo_property, "drovik_set_repo_property", DROVIK_RPC_SERVICE,                           \
      int(Str repo_id, Str key, Str value))                                                        \
    F(get_repo_property, "drovik_get_repo_property", DROVIK_RPC_SERVICE,                           \
      char *(Str repo_id, Str key))                                                                \
    F(update_repos_server_host, "drovik_update_repos_server_host", DROVIK_RPC_SERVICE,             \
      int(Str old_url, Str new_url))                                                               \
    F(disable_auto_sync, "drovik_disable_auto_sync", DROVIK_RPC_SERVICE, int())                    \
    F(enable_auto_sync, "drovik_enable_auto_sync", DROVIK_RPC_SERVICE, int())                      \
    F(is_auto_sync_enabled, "drovik_is_auto_sync_enabled", DROVIK_RPC_SERVICE, int())              \
    F(gen_default_worktree, "gen_default_worktree", DROVIK_RPC_SERVICE,                            \
      char *(Str worktree_parent, Str repo_name))                                                  \
    F(check_path_for_clone, "drovik_check_path_for_clone", DROVIK_RPC_SERVICE, int(Str path))      \
    F(clone, "drovik_clone", DROVIK_RPC_SERVICE,                                                   \
      char *(Str repo_id, int repo_version, Str repo_name, Str worktree, Str token, Str passwd,     \
             Str magic, Str email, Str random_key, int enc_version, Str more_info))                \
    F(download, "drovik_download", DROVIK_RPC_SERVICE,                                             \
      char *(Str repo_id, int repo_version, Str repo_name, Str worktree_parent, Str token,         \
             Str passwd, Str magic, Str email, Str random_key, int enc_version, Str more_info))    \
    F(cancel_clone_task, "drovik_cancel_clone_task", DROVIK_RPC_SERVICE, int(Str repo_id))         \
    F(get_clone_tasks, "drovik_get_clone_tasks", DROVIK_RPC_SERVICE, List<DrovikCloneTask>())      \
    F(sync, "drovik_sync", DROVIK_RPC_SERVICE, int(Str repo_id, Str unused))                       \
    F(get_repo_list, "drovik_get_repo_list", DROVIK_RPC_SERVICE,                                   \
      List<DrovikRepo>(int start, int limit))                                                      \
    F(get_repo, "drovik_get_repo", DROVIK_RPC_SERVICE, DrovikRepo *(Str repo_id))                  \
    F(get_repo_sync_task, "drovik_get_repo_sync_task", DROVIK_RPC_SERVICE,                         \
      DrovikSyncTask *(Str repo_id))                                                               \
    F(find_transfer_task, "drovik_find_transfer_task", DROVIK_RPC_SERVICE,                         \
      DrovikTask *(Str repo_id))                                                                   \
    F(get_path_sync_status, "drovik_get_path_sync_status", DROVIK_RPC_SERVICE,                     \
      char *(Str repo_id, Str path, int is_dir))                                                   \
    F(mark_file_locked, "drovik_mark_file_locked", DROVIK_RPC_SERVICE,                             \
      int(Str repo_id, Str path))                                                                  \
    F(mark_file_unlocked, "drovik_mark_file_unlocked", DROVIK_RPC_SERVICE,                         \
      int(Str repo_id, Str path))                                                                  \
    F(generate_magic_and_random_key, "drovik_generate_magic_and_random_key", DROVIK_RPC_SERVICE,   \
      DrovikEncryptionInfo *(int enc_version, Str repo_id, Str passwd, Str pwd_hash_algo,          \
                             Str pwd_hash_params))                                                 \
    F(get_server_property, "drovik_get_server_property", DROVIK_RPC_SERVICE,                       \
      char *(Str server_url, Str key))                                                             \
    F(set_server_property, "drovik_set_server_property", DROVIK_RPC_SERVICE,                       \
      int(Str server_url, Str key, Str value))                                                     \
    F(get_file_sync_errors, "drovik_get_file_sync_errors", DROVIK_RPC_SERVICE,                     \
      List<DrovikFileSyncError>(int offset, int limit))                                            \
    F(del_file_sync_error_by_id, "drovik_del_file_sync_error_by_id", DROVIK_RPC_SERVICE,           \
      int(int id))                                                                                 \
    F(get_sync_notification, "drovik_get_sync_notification", DROVIK_RPC_SERVICE, json_t *())       \
    F(shutdown, "drovik_shutdown", DROVIK_RPC_SERVICE, int())                                      \
    F(diff, "drovik_diff", DROVIK_THREADED_RPC_SERVICE,                                            \
      List<DrovikDiffEntry>(Str repo_id, Str old_commit_id, Str new_commit_id, int fold_dirs))     \
    F(remove_clone_task, "drovik_remove_clone_task", DROVIK_RPC_SERVICE, int(Str repo_id))         \
    F(del_repo_file_sync_errors, "drovik_del_repo_file_sync_errors", DROVIK_RPC_SERVICE,           \
      int(Str repo_id, int err_id))

// Declares drovik_rpc::<id>, a drovrpc::Function.
#define DROVIK_RPC_DECLARE(id, name, service, ...)                                                 \
    inline constexpr drovrpc::Function<__VA_ARGS__> id{name, service};

namespace drovik_rpc {

// Each row becomes one constant; get_repo, for example, turns into a drovrpc::Function<DrovikRepo
// *(Str repo_id)> holding "drovik_get_repo" and the service name. The expansion must stand inside
// this namespace, where Str and List resolve and where ids such as sync and shutdown stay apart
// from the POSIX functions. Being inline, the constants can be defined in several source files.
// The wire name is written out because it does not always follow from the id: gen_default_worktree
// has no prefix. Parameter names are not part of the type, so swapping two Str arguments still
// compiles.
DROVIK_RPC_FUNCTIONS(DROVIK_RPC_DECLARE)

// Called by clients, served by no daemon of this system: such a call fails
// with the RPC library's unknown-function error.
DROVIK_RPC_DECLARE(get_repo_token, "drovik_get_repo_token", DROVIK_RPC_SERVICE, char *(Str repo_id))
DROVIK_RPC_DECLARE(calc_dir_size, "drovik_calc_dir_size", DROVIK_RPC_SERVICE, int(Str path))

} // namespace drovik_rpc
