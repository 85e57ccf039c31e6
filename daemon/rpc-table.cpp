// All 42 RPC functions in one place. An entry with a registration is live;
// a NULL one gets its reg<...> here when the manager doing its work is
// plugged into the session (the comment names that manager).
#include "daemon/rpc-service.h"

#include "daemon/rpc-functions.h"
#include "drovrpc/typed-marshal.h"

namespace {

template <auto F> int reg(const char *service, const char *name)
{
    return drovrpc_register_typed_function(service, F, name);
}

const char *const S = DROVIK_RPC_SERVICE;
const char *const T = DROVIK_THREADED_RPC_SERVICE;

const DrovikRpcEntry rpc_table[] = {
    {1, "drovik_sync_error_id_to_str", S, reg<drovik_rpc_sync_error_id_to_str>},
    {2, "drovik_add_del_confirmation", S, NULL},         // sync manager
    {3, "drovik_get_config", S, reg<drovik_rpc_get_config>},
    {4, "drovik_set_config", S, reg<drovik_rpc_set_config>},
    {5, "drovik_get_config_int", S, reg<drovik_rpc_get_config_int>},
    {6, "drovik_set_config_int", S, reg<drovik_rpc_set_config_int>},
    {7, "drovik_set_upload_rate_limit", S, reg<drovik_rpc_set_upload_rate_limit>},
    {8, "drovik_set_download_rate_limit", S, reg<drovik_rpc_set_download_rate_limit>},
    {9, "drovik_unsync_repos_by_account", S, NULL},      // repo + clone managers
    {10, "drovik_remove_repo_tokens_by_account", S, NULL},  // repo + clone managers
    {11, "drovik_set_repo_token", S, NULL},              // repo manager
    {12, "drovik_get_upload_rate", S, reg<drovik_rpc_get_upload_rate>},
    {13, "drovik_get_download_rate", S, reg<drovik_rpc_get_download_rate>},
    {14, "drovik_destroy_repo", S, NULL},                // repo + sync managers
    {15, "drovik_set_repo_property", S, NULL},           // repo manager
    {16, "drovik_get_repo_property", S, NULL},           // repo manager
    {17, "drovik_update_repos_server_host", S, NULL},    // repo manager
    {18, "drovik_disable_auto_sync", S, NULL},           // sync manager
    {19, "drovik_enable_auto_sync", S, NULL},            // sync manager
    {20, "drovik_is_auto_sync_enabled", S, NULL},        // sync manager
    {21, "gen_default_worktree", S, NULL},               // clone manager
    {22, "drovik_check_path_for_clone", S, NULL},        // clone manager
    {23, "drovik_clone", S, NULL},                       // clone manager
    {24, "drovik_download", S, NULL},                    // clone manager
    {25, "drovik_cancel_clone_task", S, NULL},           // clone manager
    {26, "drovik_get_clone_tasks", S, NULL},             // clone manager
    {27, "drovik_sync", S, NULL},                        // sync manager
    {28, "drovik_get_repo_list", S, NULL},               // repo manager
    {29, "drovik_get_repo", S, NULL},                    // repo manager
    {30, "drovik_get_repo_sync_task", S, NULL},          // sync manager
    {31, "drovik_find_transfer_task", S, NULL},          // HTTP transfer manager
    {32, "drovik_get_path_sync_status", S, NULL},        // sync manager
    {33, "drovik_mark_file_locked", S, NULL},            // file-lock cache
    {34, "drovik_mark_file_unlocked", S, NULL},          // file-lock cache
#ifdef ZELVORA_HAVE_STORE
    {35, "drovik_generate_magic_and_random_key", S, reg<drovik_rpc_generate_magic_and_random_key>},
#else
    {35, "drovik_generate_magic_and_random_key", S, NULL},  // object stores
#endif
    {36, "drovik_get_server_property", S, NULL},         // repo manager
    {37, "drovik_set_server_property", S, NULL},         // repo manager
    {38, "drovik_get_file_sync_errors", S, NULL},        // repo manager
    {39, "drovik_del_file_sync_error_by_id", S, NULL},   // repo manager
    {40, "drovik_get_sync_notification", S, reg<drovik_rpc_get_sync_notification>},
    {41, "drovik_shutdown", S, reg<drovik_rpc_shutdown>},
    {42, "drovik_diff", T, NULL},                        // repo manager + tree diff
};

static_assert(G_N_ELEMENTS(rpc_table) == 42);

}  // namespace

const DrovikRpcEntry *drovik_rpc_table(int *n_entries)
{
    *n_entries = G_N_ELEMENTS(rpc_table);
    return rpc_table;
}
