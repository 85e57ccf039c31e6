/*
 * Forwards each request to the matching typed function in drovik_rpc, whose declaration fixes the
 * argument and result types at compile time. The config wrappers reject NULL silently and drop the
 * error details, while the others pass the caller's GError on.
 */
#include "lib/rpc-calls.h"

#include "lib/rpc-contract.h"

namespace rpc = drovik_rpc;

char *drovik_client_get_config(DrovrpcClient *client, const char *key)
{
    if (!key)
        return NULL;
    // With NULL in the error position, the caller gets no reason when the call fails.
    return rpc::get_config.call(client, NULL, key);
}

int drovik_client_set_config(DrovrpcClient *client, const char *key, const char *value)
{
    if (!key || !value)
        return -1;
    return rpc::set_config.call(client, NULL, key, value);
}

int drovik_destroy_repo(DrovrpcClient *client, const char *repo_id, GError **error)
{
    // A failed check logs a critical warning and returns -1 without setting error, so -1 alone
    // does not mean that error can be read.
    g_return_val_if_fail(client && repo_id, -1);
    return rpc::destroy_repo.call(client, error, repo_id);
}

int drovik_set_repo_token(DrovrpcClient *client, const char *repo_id, const char *token,
                          GError **error)
{
    g_return_val_if_fail(client && repo_id && token, -1);
    return rpc::set_repo_token.call(client, error, repo_id, token);
}

char *drovik_get_repo_token(DrovrpcClient *client, const char *repo_id, GError **error)
{
    g_return_val_if_fail(client && repo_id, NULL);
    return rpc::get_repo_token.call(client, error, repo_id);
}

GList *drovik_client_get_repo_list(DrovrpcClient *client, int start, int limit, GError **error)
{
    // start and limit go out unchecked, exactly as given.
    return rpc::get_repo_list.call(client, error, start, limit);
}

DrovikRepo *drovik_get_repo(DrovrpcClient *client, const char *repo_id, GError **error)
{
    g_return_val_if_fail(client && repo_id, NULL);
    return rpc::get_repo.call(client, error, repo_id);
}

int drovik_set_repo_property(DrovrpcClient *client, const char *repo_id, const char *key,
                             const char *value, GError **error)
{
    // value is left out of the check, so a NULL value is sent on.
    g_return_val_if_fail(client && repo_id && key, -1);
    return rpc::set_repo_property.call(client, error, repo_id, key, value);
}

char *drovik_get_repo_property(DrovrpcClient *client, const char *repo_id, const char *key,
                               GError **error)
{
    g_return_val_if_fail(client && repo_id, NULL);
    return rpc::get_repo_property.call(client, error, repo_id, key);
}

int drovik_client_calc_dir_size(DrovrpcClient *client, const char *path, GError **error)
{
    return rpc::calc_dir_size.call(client, error, path);
}
