#pragma once
// RPC functions whose work is built so far. They run on the RPC library's
// threads, beside the main loop.
#include <glib-object.h>
#include <jansson.h>

char *drovik_rpc_sync_error_id_to_str(int error_id, GError **error);

char *drovik_rpc_get_config(const char *key, GError **error);
int drovik_rpc_set_config(const char *key, const char *value, GError **error);
int drovik_rpc_get_config_int(const char *key, GError **error);
int drovik_rpc_set_config_int(const char *key, int value, GError **error);

int drovik_rpc_set_upload_rate_limit(int limit, GError **error);
int drovik_rpc_set_download_rate_limit(int limit, GError **error);
int drovik_rpc_get_upload_rate(GError **error);
int drovik_rpc_get_download_rate(GError **error);

// Built with the object stores (their encryption functions).
GObject *drovik_rpc_generate_magic_and_random_key(int enc_version, const char *repo_id,
                                                  const char *passwd,
                                                  const char *pwd_hash_algo,
                                                  const char *pwd_hash_params,
                                                  GError **error);

json_t *drovik_rpc_get_sync_notification(GError **error);
int drovik_rpc_shutdown(GError **error);
