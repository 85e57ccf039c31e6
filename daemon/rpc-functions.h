#pragma once
// The handlers of the RPC functions whose work is built so far, each served
// for its declaration in lib/rpc-contract.h: DROVIK_RPC_SERVE(id, handler)
// plugs a handler in, and the table (rpc-table.cpp) registers it. A handler
// must have the declared types; it runs on the RPC library's threads, beside
// the main loop.
//
// Declared but not served yet, until the manager doing their work is plugged
// into the session: add_del_confirmation, disable_auto_sync,
// enable_auto_sync, is_auto_sync_enabled, get_repo_sync_task,
// get_path_sync_status, sync (sync manager); unsync_repos_by_account,
// remove_repo_tokens_by_account (repository and clone managers);
// set_repo_token, destroy_repo, set_repo_property, get_repo_property,
// update_repos_server_host, get_repo_list, get_repo, get_server_property,
// set_server_property, get_file_sync_errors, del_file_sync_error_by_id
// (repository manager); gen_default_worktree, check_path_for_clone, clone,
// download, cancel_clone_task, get_clone_tasks (clone manager);
// mark_file_locked, mark_file_unlocked (file-lock cache); diff (repository
// manager and tree diff).
#include <cstddef>

#include "lib/rpc-contract.h"

// The handler of a declared function; none until DROVIK_RPC_SERVE names one.
template <const auto *Function> struct DrovikRpcHandler {
    static constexpr std::nullptr_t fn = nullptr;
};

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
DROVIK_RPC_SERVE(generate_magic_and_random_key, drovik_rpc_generate_magic_and_random_key)

DrovikTask *drovik_rpc_find_transfer_task(const char *repo_id, GError **error);
DROVIK_RPC_SERVE(find_transfer_task, drovik_rpc_find_transfer_task)

json_t *drovik_rpc_get_sync_notification(GError **error);
DROVIK_RPC_SERVE(get_sync_notification, drovik_rpc_get_sync_notification)
int drovik_rpc_shutdown(GError **error);
DROVIK_RPC_SERVE(shutdown, drovik_rpc_shutdown)
