// Member access on Jansson objects.
#include "common/utils/json-members.h"

gint64 json_object_get_int_member(json_t *object, const char *key)
{
    json_t *member = json_object_get(object, key);
    return member ? json_integer_value(member) : 0;
}

const char *json_object_get_string_member(json_t *object, const char *key)
{
    // The text is borrowed from the member and goes away with it, so callers copy what must
    // outlive object; a member that is not a string gives NULL.
    json_t *member = json_object_get(object, key);
    return member ? json_string_value(member) : NULL;
}

gboolean json_object_has_member(json_t *object, const char *key)
{
    return json_object_get(object, key) != NULL;
}

void json_object_set_int_member(json_t *object, const char *key, gint64 value)
{
    // json_object_set_new takes over the new integer's reference, so there is nothing to release
    // here.
    json_object_set_new(object, key, json_integer(value));
}

void json_object_set_string_member(json_t *object, const char *key,
                                   const char *value)
{
    if (value)
        json_object_set_new(object, key, json_string(value));
}
