#include "lib/rpc-calls.h"

char *drovik_client_get_config(DrovrpcClient *client, const char *key)
{
    if (!key)
        return NULL;
    return drovrpc_client_call__string(client, "drovik_get_config", NULL, 1, "string", key);
}

int drovik_client_set_config(DrovrpcClient *client, const char *key, const char *value)
{
    if (!key || !value)
        return -1;
    return drovrpc_client_call__int(client, "drovik_set_config", NULL, 2, "string", key, "string",
                                    value);
}

int drovik_destroy_repo(DrovrpcClient *client, const char *repo_id, GError **error)
{
    g_return_val_if_fail(client && repo_id, -1);
    return drovrpc_client_call__int(client, "drovik_destroy_repo", error, 1, "string", repo_id);
}

int drovik_set_repo_token(DrovrpcClient *client, const char *repo_id, const char *token,
                          GError **error)
{
    g_return_val_if_fail(client && repo_id && token, -1);
    return drovrpc_client_call__int(client, "drovik_set_repo_token", error, 2, "string", repo_id,
                                    "string", token);
}

char *drovik_get_repo_token(DrovrpcClient *client, const char *repo_id, GError **error)
{
    g_return_val_if_fail(client && repo_id, NULL);
    return drovrpc_client_call__string(client, "drovik_get_repo_token", error, 1, "string",
                                       repo_id);
}

GList *drovik_client_get_repo_list(DrovrpcClient *client, int start, int limit, GError **error)
{
    return drovrpc_client_call__objlist(client, "drovik_get_repo_list", DROVIK_TYPE_REPO, error, 2,
                                        "int", start, "int", limit);
}

DrovikRepo *drovik_get_repo(DrovrpcClient *client, const char *repo_id, GError **error)
{
    g_return_val_if_fail(client && repo_id, NULL);
    return (DrovikRepo *)drovrpc_client_call__object(client, "drovik_get_repo", DROVIK_TYPE_REPO,
                                                     error, 1, "string", repo_id);
}

int drovik_set_repo_property(DrovrpcClient *client, const char *repo_id, const char *key,
                             const char *value, GError **error)
{
    g_return_val_if_fail(client && repo_id && key, -1);
    return drovrpc_client_call__int(client, "drovik_set_repo_property", error, 3, "string",
                                    repo_id, "string", key, "string", value);
}

char *drovik_get_repo_property(DrovrpcClient *client, const char *repo_id, const char *key,
                               GError **error)
{
    g_return_val_if_fail(client && repo_id, NULL);
    return drovrpc_client_call__string(client, "drovik_get_repo_property", error, 2, "string",
                                       repo_id, "string", key);
}

int drovik_client_calc_dir_size(DrovrpcClient *client, const char *path, GError **error)
{
    return drovrpc_client_call__int(client, "drovik_calc_dir_size", error, 1, "string", path);
}
