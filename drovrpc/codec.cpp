/*
 * Converts GObjects to JSON objects and back, one property at a time, through a GValue of the
 * property's own type. The two directions mirror each other: the kinds value_to_json can write are
 * the ones json_to_value can read. A property or member that does not fit is left out rather than
 * failing the whole record, so a rebuilt object may keep some properties at their defaults.
 */
#include "drovrpc/codec.h"

json_t *drovrpc_json_string(const char *text)
{
    // Tested first because json_string also returns NULL for a NULL text, which would then be
    // taken for invalid UTF-8 below.
    if (!text)
        return json_null();
    json_t *json = json_string(text);
    if (json)
        return json;
    g_warning("drovrpc: text is not valid UTF-8, sending it with replacement characters");
    char *valid = g_utf8_make_valid(text, -1);
    json = json_string(valid);
    g_free(valid);
    return json;
}

// Switches on the fundamental type, so a type derived from int is sent like an int. Returns a new
// reference, or NULL for kinds without a case here, such as enums and nested objects, and for a
// NaN or infinite double, which json_real refuses.
static json_t *value_to_json(const GValue *value)
{
    switch (G_TYPE_FUNDAMENTAL(G_VALUE_TYPE(value))) {
    case G_TYPE_INT:
        return json_integer(g_value_get_int(value));
    case G_TYPE_UINT:
        return json_integer(g_value_get_uint(value));
    case G_TYPE_INT64:
        return json_integer(g_value_get_int64(value));
    case G_TYPE_UINT64:
        // A value above G_MAXINT64 travels as a negative integer, G_MAXUINT64 as -1; the cast in
        // json_to_value turns it back.
        return json_integer((json_int_t)g_value_get_uint64(value));
    case G_TYPE_BOOLEAN:
        return json_boolean(g_value_get_boolean(value));
    case G_TYPE_DOUBLE:
        return json_real(g_value_get_double(value));
    case G_TYPE_STRING:
        return drovrpc_json_string(g_value_get_string(value));
    default:
        return NULL;
    }
}

json_t *drovrpc_object_to_json(GObject *object)
{
    json_t *json = json_object();
    guint n_props = 0;
    GParamSpec **pspecs = g_object_class_list_properties(G_OBJECT_GET_CLASS(object), &n_props);
    for (guint i = 0; i < n_props; i++) {
        if (!(pspecs[i]->flags & G_PARAM_READABLE))
            continue;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, pspecs[i]->value_type);
        g_object_get_property(object, pspecs[i]->name, &value);
        json_t *member = value_to_json(&value);
        if (member)
            json_object_set_new(json, pspecs[i]->name, member);
        g_value_unset(&value);
    }
    // Only the array is ours to free; the specs belong to the class.
    g_free(pspecs);
    return json;
}

// Fills `value` (initialised to the property's type) from `json`; false when
// the JSON kind does not fit the property.
static bool json_to_value(json_t *json, GValue *value)
{
    GType fundamental = G_TYPE_FUNDAMENTAL(G_VALUE_TYPE(value));
    if (fundamental == G_TYPE_STRING) {
        // JSON null is accepted: json_string_value then gives NULL, so a NULL string survives the
        // round trip.
        if (!json_is_string(json) && !json_is_null(json))
            return false;
        g_value_set_string(value, json_string_value(json));
        return true;
    }
    if (fundamental == G_TYPE_BOOLEAN) {
        // An integer also serves as a boolean: 0 is false, 2 is true.
        if (!json_is_boolean(json) && !json_is_integer(json))
            return false;
        g_value_set_boolean(value, json_is_boolean(json) ? json_is_true(json)
                                                         : json_integer_value(json) != 0);
        return true;
    }
    if (fundamental == G_TYPE_DOUBLE) {
        if (!json_is_number(json))
            return false;
        g_value_set_double(value, json_number_value(json));
        return true;
    }
    if (!json_is_integer(json))
        return false;
    json_int_t n = json_integer_value(json);
    switch (fundamental) {
    case G_TYPE_INT:
        // Checked before the cast, which would change the value: 3000000000 is refused for an int
        // but fits a uint.
        if (n < G_MININT || n > G_MAXINT)
            return false;
        g_value_set_int(value, (gint)n);
        return true;
    case G_TYPE_UINT:
        if (n < 0 || n > G_MAXUINT)
            return false;
        g_value_set_uint(value, (guint)n);
        return true;
    case G_TYPE_INT64:
        g_value_set_int64(value, n);
        return true;
    case G_TYPE_UINT64:
        g_value_set_uint64(value, (guint64)n);
        return true;
    default:
        return false;
    }
}

GObject *drovrpc_object_from_json(GType type, json_t *json)
{
    if (!json_is_object(json) || !g_type_is_a(type, G_TYPE_OBJECT))
        return NULL;
    GObject *object = (GObject *)g_object_new(type, NULL);
    GObjectClass *klass = G_OBJECT_GET_CLASS(object);
    const char *key;
    json_t *member;
    json_object_foreach(json, key, member) {
        GParamSpec *pspec = g_object_class_find_property(klass, key);
        if (!pspec || !(pspec->flags & G_PARAM_WRITABLE))
            continue;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, pspec->value_type);
        if (json_to_value(member, &value))
            g_object_set_property(object, pspec->name, &value);
        else
            g_debug("drovrpc: skipping property %s of %s: value of another kind", key,
                    g_type_name(type));
        g_value_unset(&value);
    }
    return object;
}
