// Encodings and small text checks.
#include "common/utils/text.h"

#include <arpa/inet.h>
#include <string.h>

static char *checked_utf8_copy(const char *src, const char *what)
{
    if (!src)
        return NULL;
    if (!g_utf8_validate(src, -1, NULL)) {
        g_warning("failed to convert a string from %s", what);
        return NULL;
    }
    return g_strdup(src);
}

char *utf8_to_wchar(const char *src)
{
    return checked_utf8_copy(src, "utf8 to wchar");
}

char *wchar_to_utf8(const char *src)
{
    return checked_utf8_copy(src, "wchar to utf8");
}

// The length never changes, as one byte replaces one byte: a three-byte character missing its last
// byte becomes two '?'.
void utf8_replace_invalid(char *buf, size_t len)
{
    const char *end = buf + len;
    char *p = buf;
    const char *bad;
    while (p < end && !g_utf8_validate(p, end - p, &bad)) {
        // A NUL inside the buffer also stops validation; leave it alone.
        p = (char *)bad;
        if (*p != '\0')
            *p = '?';
        // Validation resumes after the byte just handled, so the valid stretch before it is not
        // scanned again.
        ++p;
    }
}

char *drov_compose_utf8(const char *str)
{
    if (!str || !g_utf8_validate(str, -1, NULL))
        return NULL;
    // Composes "e" followed by U+0301 into the single character U+00E9, so both spellings compare
    // equal afterwards.
    return g_utf8_normalize(str, -1, G_NORMALIZE_NFC);
}

char *drov_utf8_to_codepage(const char *str)
{
    return g_locale_from_utf8(str, -1, NULL, NULL, NULL);
}

char *drov_codepage_to_utf8(const char *str)
{
    return g_locale_to_utf8(str, -1, NULL, NULL, NULL);
}

// A result of size or more tells the caller the text was cut: "hello" into 4 bytes stores "hel"
// and returns 5. With size 0 nothing is written.
size_t drov_bounded_copy(char *dst, const char *src, size_t size)
{
    size_t len = strlen(src);
    if (size > 0) {
        size_t n = len < size - 1 ? len : size - 1;
        memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return len;
}

gboolean drov_text_is_empty(const char *str)
{
    return !str || !*str;
}

gboolean drov_is_perm_text(const char *str)
{
    return str && (strcmp(str, "r") == 0 || strcmp(str, "rw") == 0);
}

gboolean drov_is_ip_literal(const char *str)
{
    // Sixteen bytes hold the larger, IPv6 form; the parsed address is discarded.
    unsigned char addr[16];
    return str && (inet_pton(AF_INET, str, addr) == 1 ||
                   inet_pton(AF_INET6, str, addr) == 1);
}

char *drov_config_file_value(GKeyFile *key_file, const char *group,
                             const char *key)
{
    // No GError is requested, so a missing group, a missing key and an unreadable value all come
    // back as NULL. A returned value is the caller's to g_free.
    char *value = g_key_file_get_string(key_file, group, key, NULL);
    if (value && !*value) {
        g_free(value);
        return NULL;
    }
    return value;
}
