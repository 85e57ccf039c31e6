// JSON form of the values that cross the channel: strings and records.
// A record is a JSON object keyed by its dashed property names.
#pragma once

#include <glib-object.h>
#include <jansson.h>

// A JSON string, or JSON null for NULL. Jansson refuses invalid UTF-8; such
// text (e.g. an odd file name) is sent with replacement characters instead of
// silently vanishing from the reply.
json_t *drovrpc_json_string(const char *text);

// Every readable property of int, uint, int64, uint64, boolean, double or
// string kind.
json_t *drovrpc_object_to_json(GObject *object);

// A new object of `type` with the properties named by the keys set, "-" or
// "_" alike; unknown keys and values of the wrong kind are skipped.
// NULL when `json` is not an object or `type` not a GObject type.
GObject *drovrpc_object_from_json(GType type, json_t *json);
