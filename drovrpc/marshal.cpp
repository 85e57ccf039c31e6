/*
 * Reads call arguments by position from a JSON array and builds the reply text. A setter stores
 * the result under "ret" and releases or takes over what it was given;
 * drovrpc_marshal_set_ret_common then turns the reply object into text and drops its reference, so
 * it has to come last.
 */
#include "drovrpc/marshal.h"

#include "drovrpc/codec.h"
#include "drovrpc/error.h"

int drovrpc_param_int(json_t *params, size_t i)
{
    // NULL when the index is past the end or params is no array; json_is_integer is false for
    // NULL, so the result is 0.
    json_t *arg = json_array_get(params, i);
    return json_is_integer(arg) ? (int)json_integer_value(arg) : 0;
}

gint64 drovrpc_param_int64(json_t *params, size_t i)
{
    json_t *arg = json_array_get(params, i);
    return json_is_integer(arg) ? (gint64)json_integer_value(arg) : 0;
}

const char *drovrpc_param_string(json_t *params, size_t i)
{
    // Borrowed from params, so valid only while that lives; NULL for a missing, null or non-string
    // argument.
    return json_string_value(json_array_get(params, i));
}

void drovrpc_set_int_to_ret_object(json_t *object, gint64 ret)
{
    json_object_set_new(object, "ret", json_integer(ret));
}

void drovrpc_set_string_to_ret_object(json_t *object, char *ret)
{
    json_object_set_new(object, "ret", drovrpc_json_string(ret));
    g_free(ret);
}

void drovrpc_set_object_to_ret_object(json_t *object, gpointer ret)
{
    if (!ret) {
        json_object_set_new(object, "ret", json_null());
        return;
    }
    json_object_set_new(object, "ret", drovrpc_object_to_json(G_OBJECT(ret)));
    g_object_unref(ret);
}

void drovrpc_set_objlist_to_ret_object(json_t *object, GList *ret)
{
    // An empty list becomes [], not null.
    json_t *array = json_array();
    for (GList *l = ret; l; l = l->next)
        json_array_append_new(array, drovrpc_object_to_json(G_OBJECT(l->data)));
    g_list_free_full(ret, g_object_unref);
    json_object_set_new(object, "ret", array);
}

void drovrpc_set_json_to_ret_object(json_t *object, json_t *ret)
{
    json_object_set_new(object, "ret", ret ? ret : json_null());
}

char *drovrpc_marshal_set_ret_common(json_t *object, gsize *len, GError *error)
{
    if (error) {
        // Drops a "ret" stored earlier, so the reply carries either a result or an error.
        json_object_clear(object);
        json_object_set_new(object, "err_code", json_integer(error->code));
        json_object_set_new(object, "err_msg", drovrpc_json_string(error->message));
        g_error_free(error);
    }
    // Sized first so the text is g_malloc'd like every other reply.
    size_t size = json_dumpb(object, NULL, 0, JSON_COMPACT);
    char *text = (char *)g_malloc(size + 1);
    // Needs the same flags as the sizing call, or the size would not match; json_dumpb adds no
    // terminator.
    json_dumpb(object, text, size, JSON_COMPACT);
    text[size] = '\0';
    json_decref(object);
    *len = size;
    return text;
}

char *drovrpc_marshal_error_reply(int code, const char *message, gsize *len)
{
    GError *error = g_error_new_literal(DROVRPC_SERVER_ERROR, code, message);
    return drovrpc_marshal_set_ret_common(json_object(), len, error);
}
