// Building blocks of marshals: reading arguments, building the reply.
#pragma once

#include <glib-object.h>
#include <jansson.h>

// Argument `i` of a request array (1 is the first argument). The registry
// hands a marshal only requests whose arguments fit the function's
// signature; should one still be missing or of another kind, it reads as 0
// or NULL.
int drovrpc_param_int(json_t *params, size_t i);
gint64 drovrpc_param_int64(json_t *params, size_t i);
const char *drovrpc_param_string(json_t *params, size_t i);

// Each stores the result as "ret" and takes ownership of it: the string is
// freed, the object's reference and the list with its references dropped,
// the JSON reference taken over. NULL becomes JSON null; an empty list [].
void drovrpc_set_int_to_ret_object(json_t *object, gint64 ret);
void drovrpc_set_string_to_ret_object(json_t *object, char *ret);
void drovrpc_set_object_to_ret_object(json_t *object, gpointer ret);
void drovrpc_set_objlist_to_ret_object(json_t *object, GList *ret);
void drovrpc_set_json_to_ret_object(json_t *object, json_t *ret);

// Serialises the reply and consumes `object` and `error`. With an error the
// reply is {"err_code", "err_msg"} instead of the result. g_free the text.
char *drovrpc_marshal_set_ret_common(json_t *object, gsize *len, GError *error);

// An error reply without a function behind it.
char *drovrpc_marshal_error_reply(int code, const char *message, gsize *len);
