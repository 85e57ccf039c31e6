// Thin wrappers of single daemon calls (declared in rpc-contract.h), for an
// RPC client of the service "drovik-rpcserver". A failed argument check
// makes no call.
#pragma once

#include "drovrpc/client.h"
#include "lib/repo.h"

char *drovik_client_get_config(DrovrpcClient *client, const char *key);
int drovik_client_set_config(DrovrpcClient *client, const char *key, const char *value);
int drovik_destroy_repo(DrovrpcClient *client, const char *repo_id, GError **error);
int drovik_set_repo_token(DrovrpcClient *client, const char *repo_id, const char *token,
                          GError **error);
char *drovik_get_repo_token(DrovrpcClient *client, const char *repo_id, GError **error);
// A list of new DrovikRepo references.
GList *drovik_client_get_repo_list(DrovrpcClient *client, int start, int limit, GError **error);
DrovikRepo *drovik_get_repo(DrovrpcClient *client, const char *repo_id, GError **error);
int drovik_set_repo_property(DrovrpcClient *client, const char *repo_id, const char *key,
                             const char *value, GError **error);
char *drovik_get_repo_property(DrovrpcClient *client, const char *repo_id, const char *key,
                               GError **error);
int drovik_client_calc_dir_size(DrovrpcClient *client, const char *path, GError **error);
