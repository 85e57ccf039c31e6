// The configuration values the session keeps at hand, read once at start.
#include "daemon/session-config.h"

namespace {

const int DEFAULT_DELETE_CONFIRM_THRESHOLD = 500;
const int MIN_BLOCK_SIZE = 1024;

void load_proxy_keys(DrovikSession *s, DrovikProxyConfig *proxy)
{
    // Each string is a fresh allocation that passes to proxy. A port that is not stored comes back
    // as -1.
    proxy->type = drovik_session_config_get_string(s, "proxy_type");
    proxy->addr = drovik_session_config_get_string(s, "proxy_addr");
    proxy->port = drovik_session_config_get_int(s, "proxy_port", NULL);
    proxy->username = drovik_session_config_get_string(s, "proxy_username");
    proxy->password = drovik_session_config_get_string(s, "proxy_password");
}

// 0 selects the default block size of the chunker.
int load_block_size(DrovikSession *s)
{
    gboolean exists = FALSE;
    int size = drovik_session_config_get_int(s, "block_size", &exists);
    if (!exists)
        return 0;
    // A stored 512 gives 0 and a message, while 1024 is accepted as it is. A negative value also
    // ends up here.
    if (size < MIN_BLOCK_SIZE) {
        g_message("Block size less than 1KB. Use default block size(8MB).\n");
        return 0;
    }
    return size;
}

}  // namespace

void drovik_session_config_load_copies(DrovikSession *s)
{
    // The two kinds of getter differ for a missing key: the plain one gives FALSE, the
    // default_true one TRUE.
    s->sync_extra_temp_file = drovik_session_config_get_bool(s, "sync_extra_temp_file");
    s->auto_lock_file = drovik_session_config_get_bool_default_true(s, "auto_lock_file");
    s->metadata_check_enabled =
        drovik_session_config_get_bool_default_true(s, "metadata_check_enabled");
    s->disable_verify_certificate =
        drovik_session_config_get_bool(s, "disable_verify_certificate");
    s->disable_block_hash = drovik_session_config_get_bool(s, "disable_block_hash");
    s->use_proxy = drovik_session_config_get_bool(s, "use_proxy");

    // Starts with no strings and port -1, so the swap below has defined values even for fields
    // that the system proxy loader leaves alone.
    DrovikProxyConfig proxy = {NULL, NULL, -1, NULL, NULL};
    if (drovik_session_config_get_bool(s, "use_system_proxy")) {
        char *path = g_build_filename(s->drov_dir, "system-proxy.txt", NULL);
        drovik_load_system_proxy(path, &proxy);
        g_free(path);
    } else {
        load_proxy_keys(s, &proxy);
    }
    // The new settings are gathered before the lock is taken, since the getters lock config_lock
    // themselves and a GMutex is not recursive.
    g_mutex_lock(&s->config_lock);
    drovik_proxy_config_clear(&s->proxy);
    // A plain struct copy moves the strings to the session, so the local proxy must not be cleared
    // afterwards.
    s->proxy = proxy;
    g_mutex_unlock(&s->config_lock);

    int threshold = drovik_session_config_get_int(s, "delete_confirm_threshold", NULL);
    // A missing key reads as -1 and so falls under the same test as 0 or a negative number: each
    // gives 500, while a stored 3 stays 3.
    s->delete_confirm_threshold =
        threshold < 1 ? DEFAULT_DELETE_CONFIRM_THRESHOLD : threshold;
    s->block_size = load_block_size(s);
}

// Copies the settings under the lock, so the five fields belong together and stay valid when the
// session's strings are replaced. The caller owns the copies; whatever out held before is
// overwritten without being freed.
void drovik_session_get_proxy(DrovikSession *s, DrovikProxyConfig *out)
{
    g_mutex_lock(&s->config_lock);
    out->type = g_strdup(s->proxy.type);
    out->addr = g_strdup(s->proxy.addr);
    out->port = s->proxy.port;
    out->username = g_strdup(s->proxy.username);
    out->password = g_strdup(s->proxy.password);
    g_mutex_unlock(&s->config_lock);
}

char *drovik_session_dup_client_name(DrovikSession *s)
{
    g_mutex_lock(&s->config_lock);
    char *name = g_strdup(s->client_name);
    g_mutex_unlock(&s->config_lock);
    return name;
}
