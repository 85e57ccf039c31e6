#pragma once
// Member access on Jansson objects; an absent member reads as 0 or NULL.
#include <glib.h>
#include <jansson.h>

gint64 json_object_get_int_member(json_t *object, const char *key);
const char *json_object_get_string_member(json_t *object, const char *key);
gboolean json_object_has_member(json_t *object, const char *key);
void json_object_set_int_member(json_t *object, const char *key, gint64 value);
// A NULL value removes nothing and sets nothing.
void json_object_set_string_member(json_t *object, const char *key,
                                   const char *value);
