// Path names.
#include "common/utils/paths.h"
#include "common/utils/file-access.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

char *drov_win32_long_path(const char *path)
{
    return g_strdup(path);
}

char *drov_get_long_path(const char *worktree, const char *name, int len)
{
    g_autofree char *rel = g_strndup(name, len);
    g_autofree char *full = g_build_filename(worktree, rel, NULL);
    if (!drov_path_exists(full))
        return NULL;
    // Passes the copy to the caller; without the steal, g_autofree would free it on return.
    return g_steal_pointer(&rel);
}

char *drov_expand_path(const char *path)
{
    g_autoptr(GString) out = g_string_new(NULL);
    if (path[0] == '~') {
        g_string_append(out, g_get_home_dir());
        ++path;
    }
    g_string_append(out, path);
    while (out->len > 0 &&
           (out->str[out->len - 1] == '/' || out->str[out->len - 1] == '\\'))
        g_string_truncate(out, out->len - 1);
    // The longest result returned is 4095 bytes, which with its NUL just fills a DROV_PATH_MAX
    // buffer.
    if (out->len >= DROV_PATH_MAX) {
        g_warning("Path too long: %.64s...\n", out->str);
        return NULL;
    }
    return g_string_free(g_steal_pointer(&out), FALSE);
}

char *drov_strip_trailing_slash(const char *str)
{
    size_t len = strlen(str);
    if (len > 0 && str[len - 1] == '/')
        --len;
    return g_strndup(str, len);
}

static gboolean has_forbidden_char(const char *comp, size_t len)
{
    for (size_t i = 0; i < len; ++i) {
        unsigned char c = (unsigned char)comp[i];
        // strchr also matches the terminator of its set, so a NUL byte would count as forbidden;
        // components cut by strchrnul contain none.
        if ((c >= 1 && c <= 31) || strchr("\\:*?\"<>|", c))
            return TRUE;
    }
    return FALSE;
}

// -1 when valid, else the kind of invalidity.
static int component_invalid_kind(const char *comp, size_t len)
{
    // Must come before the trailing-dot test, which would otherwise report "." and ".." as kind 0.
    if ((len == 1 && comp[0] == '.') ||
        (len == 2 && comp[0] == '.' && comp[1] == '.'))
        return 1;
    if (len > 0 && (comp[len - 1] == ' ' || comp[len - 1] == '.'))
        return 0;
    if (has_forbidden_char(comp, len))
        return 1;
    return -1;
}

gboolean check_path_invalid_on_windows(const char *path, int *kind)
{
    const char *p = path;
    while (*p) {
        // Without a further '/', strchrnul gives the end of the string, so the last component
        // needs no special case. In "a//b" the empty middle component counts as valid.
        const char *end = strchrnul(p, '/');
        int k = component_invalid_kind(p, end - p);
        if (k >= 0) {
            if (kind)
                *kind = k;
            return TRUE;
        }
        p = *end ? end + 1 : end;
    }
    return FALSE;
}

char *drov_leading_component(const char *path)
{
    // "a/b/c" gives "a", while "/a" gives an empty string rather than NULL.
    const char *slash = strchr(path, '/');
    return slash ? g_strndup(path, slash - path) : NULL;
}

char *drov_rooted_path(const char *path)
{
    g_autoptr(GString) out = g_string_new(NULL);
    if (path[0] != '/')
        g_string_append_c(out, '/');
    g_string_append(out, path);
    // Stopping at length 1 keeps the root: "a//" becomes "/a", and both "" and "//" become "/".
    while (out->len > 1 && out->str[out->len - 1] == '/')
        g_string_truncate(out, out->len - 1);
    return g_string_free(g_steal_pointer(&out), FALSE);
}

int drov_fanout_path(char *buf, size_t size, const char *dir, const char *id)
{
    // Three characters are the least that leave a file name after the two used for the folder:
    // "abcdef" becomes "<dir>/ab/cdef".
    if (strlen(id) < 3)
        return -1;
    int n = snprintf(buf, size, "%s/%.2s/%s", dir, id, id + 2);
    // snprintf returns the length it needed without the NUL, so n equal to size already means the
    // path was cut.
    return (n < 0 || (size_t)n >= size) ? -1 : 0;
}

int drov_make_fanout_dirs(const char *dir)
{
    if (drov_mkdir_with_parents(dir) < 0)
        return -1;
    for (int i = 0; i < 256; ++i) {
        g_autofree char *sub = g_strdup_printf("%s/%02x", dir, i);
        // A folder that already exists is accepted, so a call that failed halfway can be repeated
        // to complete the set.
        if (drov_mkdir(sub, 0777) < 0 && errno != EEXIST) {
            g_warning("Failed to create %s: %s\n", sub, g_strerror(errno));
            return -1;
        }
    }
    return 0;
}

gboolean is_eml_file(const char *name)
{
    size_t len = strlen(name);
    return len > 4 && g_ascii_strcasecmp(name + len - 4, ".eml") == 0;
}

gboolean drov_name_is_component(const char *name, size_t len)
{
    if (len == 0 || (len == 1 && name[0] == '.') ||
        (len == 2 && name[0] == '.' && name[1] == '.'))
        return FALSE;
    // len may span an embedded NUL, at which C path functions would cut the name short, so that
    // byte is refused along with the separators.
    for (size_t i = 0; i < len; i++)
        if (name[i] == '/' || name[i] == '\\' || name[i] == '\0')
            return FALSE;
    return TRUE;
}
