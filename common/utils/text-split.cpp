// Tokens, splitting, joining and "key value" lines.
#include "common/utils/text.h"

#include <string.h>

char *drov_next_token(char *str, const char *separators, char **cursor)
{
    return strtok_r(str, separators, cursor);
}

char **drov_split_at_char(char *str, char c, int *count)
{
    *count = 0;
    if (!str || !*str)
        return NULL;
    int cap = 8;
    char **parts = g_new(char *, cap);
    char *p = str;
    for (;;) {
        if (*count == cap) {
            cap *= 2;
            parts = g_renew(char *, parts, cap);
        }
        // The pieces point into str, so str must outlive the array, and *count is the sole mark of
        // its end: no NULL follows. "a,b," split at ',' gives three pieces, the last one empty.
        parts[(*count)++] = p;
        char *sep = strchr(p, c);
        if (!sep)
            break;
        *sep = '\0';
        p = sep + 1;
    }
    return parts;
}

char **drov_split_at_blanks(char *str, int *count)
{
    return drov_split_at_char(str, ' ', count);
}

char *drov_join_strings(char **strs, int n, const char *separator)
{
    // Starting from an empty string makes n = 0 return "" and not NULL.
    GString *out = g_string_new(NULL);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            g_string_append(out, separator);
        g_string_append(out, strs[i]);
    }
    return g_string_free(out, FALSE);
}

// The copy has no terminator, so the caller keeps n and passes it to drov_free_string_array.
char **drov_copy_string_array(char **strs, int n)
{
    char **copy = g_new(char *, n);
    for (int i = 0; i < n; ++i)
        copy[i] = g_strdup(strs[i]);
    return copy;
}

void drov_free_string_array(char **strs, int n)
{
    if (!strs)
        return;
    for (int i = 0; i < n; ++i)
        g_free(strs[i]);
    g_free(strs);
}

static void walk_lines(const char *text, DrovKeyValueFunc func, void *data,
                       gboolean may_stop)
{
    // Works on a copy, so text stays unchanged; the key and value given to func are freed when the
    // walk ends.
    g_auto(GStrv) lines = g_strsplit(text, "\n", -1);
    for (char **line = lines; *line; ++line) {
        // Skips blank lines, among them the empty piece after a final newline.
        if (!**line)
            continue;
        // Only the first blank separates: "name My Files" gives key "name" and value "My Files".
        char *blank = strchr(*line, ' ');
        if (!blank) {
            g_warning("Bad key value format: %s\n", *line);
            // Pairs before the bad line have already been passed to func.
            return;
        }
        *blank = '\0';
        if (!func(data, *line, blank + 1) && may_stop)
            return;
    }
}

void drov_walk_key_value_lines(const char *text, DrovKeyValueFunc func,
                               void *data)
{
    walk_lines(text, func, data, FALSE);
}

void drov_walk_key_value_lines_until(const char *text, DrovKeyValueFunc func,
                                     void *data)
{
    walk_lines(text, func, data, TRUE);
}
