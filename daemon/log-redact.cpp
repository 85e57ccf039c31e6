// Verbose HTTP traces reach the log with credentials hidden: the sync
// protocol carries library tokens and the proxy its password in headers.
#include "log.h"

#include <string.h>

namespace {

gboolean header_name_is_secret(const char *name, size_t len)
{
    static const char *const exact[] = {"authorization", "proxy-authorization",
                                        "cookie", "set-cookie"};
    static const char *const parts[] = {"token", "passw", "secret", "key",
                                        "auth", "session"};
    char *lower = g_ascii_strdown(name, (gssize)len);
    gboolean secret = FALSE;
    for (const char *e : exact)
        secret = secret || strcmp(lower, e) == 0;
    for (const char *p : parts)
        secret = secret || strstr(lower, p) != NULL;
    g_free(lower);
    return secret;
}

}  // namespace

char *drovik_log_redact_header_line(const char *line)
{
    const char *colon = strchr(line, ':');
    if (!colon || colon == line || !header_name_is_secret(line, colon - line))
        return g_strdup(line);
    return g_strdup_printf("%.*s: <hidden>", (int)(colon - line), line);
}

void drovik_log_http_trace(const char *data, size_t size)
{
    char *text = g_strndup(data, size);
    char **lines = g_strsplit(text, "\n", -1);
    for (char **l = lines; *l; l++) {
        g_strchomp(*l);  // drops the "\r" of HTTP line ends
        if (**l == '\0')
            continue;
        char *safe = drovik_log_redact_header_line(*l);
        g_log(NULL, G_LOG_LEVEL_DEBUG, "%s\n", safe);
        g_free(safe);
    }
    g_strfreev(lines);
    g_free(text);
}
