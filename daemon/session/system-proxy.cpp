// The system proxy that the GUI client writes as JSON into the data
// directory ("system-proxy.txt"), used in place of the proxy keys.
#include "session-config.h"
#include "common/utils/file-access.h"

#include <jansson.h>

namespace {

// Returns NULL both for a missing key and for a value that is not a string. The text belongs to
// obj, so it must be copied before obj is released.
const char *member_string(json_t *obj, const char *key)
{
    return json_string_value(json_object_get(obj, key));
}

}  // namespace

// Leaves the struct ready for reuse, so clearing twice is harmless. The pointers must be NULL or
// owned, never uninitialised.
void drovik_proxy_config_clear(DrovikProxyConfig *proxy)
{
    g_free(proxy->type);
    g_free(proxy->addr);
    g_free(proxy->username);
    g_free(proxy->password);
    *proxy = DrovikProxyConfig{NULL, NULL, -1, NULL, NULL};
}

// On every -1 return the caller's proxy is left as it was, because the struct is only cleared once
// a known type has been read.
int drovik_load_system_proxy(const char *path, DrovikProxyConfig *proxy)
{
    if (!drov_file_test(path, G_FILE_TEST_EXISTS)) {
        g_warning("Can't load system proxy: file %s doesn't exist\n", path);
        return -1;
    }
    g_autofree char *text = NULL;
    gsize len = 0;
    GError *read_error = NULL;
    if (!drov_file_get_contents(path, &text, &len, &read_error)) {
        g_warning("Failed to load system proxy information: %s.\n", read_error->message);
        g_error_free(read_error);
        return -1;
    }
    json_error_t jerr;
    json_t *obj = json_loadb(text, len, 0, &jerr);
    if (!obj || !json_is_object(obj)) {
        // JSON that parses but is not an object leaves no parser message to print.
        if (obj || jerr.text[0] == '\0')
            g_warning("Failed to load system proxy information\n");
        else
            g_warning("Failed to load system proxy information: %s.\n", jerr.text);
        json_decref(obj);
        return -1;
    }
    const char *type = member_string(obj, "type");
    int ret = 0;
    if (!type) {
        g_warning("Failed to load system proxy information: proxy type missing\n");
        ret = -1;
    } else if (g_strcmp0(type, "http") == 0 || g_strcmp0(type, "socks") == 0) {
        drovik_proxy_config_clear(proxy);
        proxy->type = g_strdup(type);
        proxy->addr = g_strdup(member_string(obj, "addr"));
        json_t *port = json_object_get(obj, "port");
        // A port given as text, such as "8080" in quotes, counts as not set and becomes -1.
        proxy->port = json_is_integer(port) ? (int)json_integer_value(port) : -1;
        proxy->username = g_strdup(member_string(obj, "username"));
        proxy->password = g_strdup(member_string(obj, "password"));
    } else if (g_strcmp0(type, "none") == 0) {
        // "none" is a success: it returns 0 and leaves the settings empty.
        drovik_proxy_config_clear(proxy);
    } else {
        g_warning("Failed to load system proxy information: invalid proxy type %s\n",
                  type);
        ret = -1;
    }
    json_decref(obj);
    return ret;
}
