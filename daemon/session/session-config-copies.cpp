// The configuration values the session keeps at hand, read once at start.
#include "session-config-keys.h"
#include "session-config.h"

namespace {

// An int at start: absent, or below the key's minimum, it reads as its
// value for absent.
int start_int(DrovikSession *s, const DrovikConfigKey &k)
{
    gboolean exists = FALSE;
    int value = drovik_session_config_get_int(s, k.key, &exists);
    if (!exists)
        return k.absent;
    // With a minimum of 1 and 500 for absent, a stored 0 gives 500 and a stored 1 stays 1. The
    // message is logged only for keys that have one.
    if (value < k.min) {
        if (k.below_min_message)
            g_message("%s", k.below_min_message);
        return k.absent;
    }
    return value;
}

// Fills the session's copy of one key, through whichever accessor the key has; a key with neither
// is left alone.
void load_copy(DrovikSession *s, const DrovikConfigKey &k)
{
    if (k.text_copy) {
        // The stored text unchanged ("none" included).
        char *text = drovik_session_config_get_string(s, k.key);
        // The text is fetched before the lock is taken, because the string getter takes
        // config_lock itself. The old text is then freed and the new one handed over in one locked
        // step.
        g_mutex_lock(&s->config_lock);
        char **field = k.text_copy(s);
        g_free(*field);
        *field = text;
        g_mutex_unlock(&s->config_lock);
    } else if (k.int_copy) {
        int value = k.kind == DROVIK_CONFIG_INT ? start_int(s, k)
                                                : drovik_session_config_flag(s, k.key);
        g_atomic_int_set(k.int_copy(s), value);
        // The value is already in force at this point; the warning merely reports a risky setting
        // that is switched on.
        if (value && k.warn_when_true)
            g_warning("%s", k.warn_when_true);
    }
}

void load_system_proxy(DrovikSession *s)
{
    // Port -1 and NULL strings stand for "not set" until the loader fills them in.
    DrovikProxyConfig proxy = {NULL, NULL, -1, NULL, NULL};
    char *path = g_build_filename(s->drov_dir, "system-proxy.txt", NULL);
    drovik_load_system_proxy(path, &proxy);
    g_free(path);
    // Only the exchange is done under the lock, not the file reading. The old strings are freed,
    // and the struct copy gives the new ones to the session.
    g_mutex_lock(&s->config_lock);
    drovik_proxy_config_clear(&s->proxy);
    s->proxy = proxy;
    g_mutex_unlock(&s->config_lock);
}

}  // namespace

void drovik_session_config_load_copies(DrovikSession *s)
{
    // Read ahead of the loop, because it decides which keys the loop leaves out.
    const gboolean system_proxy = drovik_session_config_flag(s, "use_system_proxy");
    size_t n = 0;
    const DrovikConfigKey *keys = drovik_config_keys(&n);
    for (size_t i = 0; i < n; i++) {
        const unsigned flags = keys[i].flags;
        // With the system proxy on, keys marked as proxy settings are skipped so that stored
        // values don't mix with the system's. use_proxy does not carry that mark and is still
        // loaded.
        if ((flags & DROVIK_CONFIG_AT_START) && !(system_proxy && (flags & DROVIK_CONFIG_PROXY)))
            load_copy(s, keys[i]);
    }
    if (system_proxy)
        load_system_proxy(s);
}

void drovik_session_get_proxy(DrovikSession *s, DrovikProxyConfig *out)
{
    g_mutex_lock(&s->config_lock);
    // Duplicated under the lock, since a load may free the session's strings at once after it is
    // released. The caller owns the copies.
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
