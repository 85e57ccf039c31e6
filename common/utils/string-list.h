#pragma once
// String lists: GLists of owned (g_free) strings.
#include <glib.h>

GList *string_list_append(GList *list, const char *str);
GList *string_list_append_sorted(GList *list, const char *str);
GList *string_list_remove(GList *list, const char *str);
void string_list_free(GList *list);
gboolean string_list_has(GList *list, const char *str);
// Appends the elements to buf with sep between them.
void string_list_concat(GList *list, GString *buf, const char *sep);
GList *string_list_from_text(const char *text, const char *sep);
GList *string_list_from_text_sorted(const char *text, const char *sep);
gboolean string_list_same(GList *a, GList *b);
