// Configuration, rate limits and rates over RPC.
#include "rpc-functions.h"

#include "http-tx-mgr.h"
#include "rpc-errors.h"
#include "session-config.h"

// A NULL result comes back without an error set, so the caller gets no reason for it.
char *drovik_rpc_get_config(const char *key, GError **)
{
    return drovik_session_config_get_string(drovik, key);
}

int drovik_rpc_set_config(const char *key, const char *value, GError **)
{
    return drovik_session_config_set_string(drovik, key, value);
}

// A stored -1 and a missing key return the same number; only the missing key also sets error, so a
// caller has to look at error to tell the two apart.
int drovik_rpc_get_config_int(const char *key, GError **error)
{
    gboolean exists = FALSE;
    int value = drovik_session_config_get_int(drovik, key, &exists);
    if (!exists) {
        drovik_rpc_set_error(error, DROVIK_ERR_GENERAL, "Config not exists");
        return -1;
    }
    return value;
}

int drovik_rpc_set_config_int(const char *key, int value, GError **)
{
    return drovik_session_config_set_int(drovik, key, value);
}

// A negative limit means no limit (0). The transfer manager keeps the
// limits and rates until the sync manager takes them over.
int drovik_rpc_set_upload_rate_limit(int limit, GError **)
{
    // The running throttle changes first, and the return value reports only the storing of the
    // setting. With no transfer manager the limit is just stored. A limit of -5 reaches both
    // places as 0, while 2000 arrives unchanged.
    if (drovik->http_tx_mgr)
        tx_throttle_set_limit(&drovik->http_tx_mgr->upload_throttle, MAX(limit, 0));
    return drovik_session_config_set_int(drovik, "upload_limit", MAX(limit, 0));
}

int drovik_rpc_set_download_rate_limit(int limit, GError **)
{
    if (drovik->http_tx_mgr)
        tx_throttle_set_limit(&drovik->http_tx_mgr->download_throttle, MAX(limit, 0));
    return drovik_session_config_set_int(drovik, "download_limit", MAX(limit, 0));
}

int drovik_rpc_get_upload_rate(GError **)
{
    // A rate of 0 can also mean that there is no transfer manager yet. The cast fits the rate to
    // the int this handler must return.
    return drovik->http_tx_mgr ? (int)tx_throttle_rate(&drovik->http_tx_mgr->upload_throttle) : 0;
}

int drovik_rpc_get_download_rate(GError **)
{
    return drovik->http_tx_mgr ? (int)tx_throttle_rate(&drovik->http_tx_mgr->download_throttle)
                               : 0;
}
