// Lists of owned strings.
#include "common/utils/string-list.h"

#include <string.h>

static gint compare_strings(gconstpointer a, gconstpointer b)
{
    return strcmp((const char *)a, (const char *)b);
}

gboolean string_list_has(GList *list, const char *str)
{
    return str && g_list_find_custom(list, str, compare_strings) != NULL;
}

// Keeps the list free of duplicates by searching it first, so each append costs a walk of the
// list. The head can change, so callers must store the returned pointer.
GList *string_list_append(GList *list, const char *str)
{
    g_return_val_if_fail(str != NULL, list);
    if (string_list_has(list, str))
        return list;
    return g_list_append(list, g_strdup(str));
}

// Byte order by strcmp; the list must already be in that order for the insertion point to be
// right.
GList *string_list_append_sorted(GList *list, const char *str)
{
    g_return_val_if_fail(str != NULL, list);
    if (string_list_has(list, str))
        return list;
    return g_list_insert_sorted(list, g_strdup(str), compare_strings);
}

GList *string_list_remove(GList *list, const char *str)
{
    GList *link = str ? g_list_find_custom(list, str, compare_strings) : NULL;
    if (!link)
        return list;
    // g_list_delete_link frees just the link, so the string has to be freed first.
    g_free(link->data);
    return g_list_delete_link(list, link);
}

void string_list_free(GList *list)
{
    g_list_free_full(list, g_free);
}

void string_list_concat(GList *list, GString *buf, const char *sep)
{
    for (GList *p = list; p; p = p->next) {
        if (p != list)
            g_string_append(buf, sep);
        g_string_append(buf, (const char *)p->data);
    }
}

static GList *from_text(const char *text, const char *sep, gboolean sorted)
{
    if (!text)
        return NULL;
    // Empty pieces are kept and repeats dropped: "a,,b,a" split at "," gives "a", "", "b", or "",
    // "a", "b" when sorted. An empty text gives an empty list.
    g_auto(GStrv) parts = g_strsplit(text, sep, -1);
    GList *list = NULL;
    for (char **p = parts; *p; ++p)
        list = sorted ? string_list_append_sorted(list, *p)
                      : string_list_append(list, *p);
    return list;
}

GList *string_list_from_text(const char *text, const char *sep)
{
    return from_text(text, sep, FALSE);
}

GList *string_list_from_text_sorted(const char *text, const char *sep)
{
    return from_text(text, sep, TRUE);
}

// Order counts: "a", "b" is not the same as "b", "a". Both lists must run out together, so a mere
// prefix does not match.
gboolean string_list_same(GList *a, GList *b)
{
    for (; a && b; a = a->next, b = b->next)
        if (strcmp((const char *)a->data, (const char *)b->data) != 0)
            return FALSE;
    return !a && !b;
}
