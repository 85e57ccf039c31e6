// Server side registry: one marshal per signature, services holding named
// functions, and the dispatch of one request text to its function.
#pragma once

#include <glib.h>
#include <jansson.h>

// A marshal unpacks `params` (element 0 the function name, then the
// arguments), calls `func` and returns the serialised reply made with
// drovrpc_marshal_set_ret_common, its length in `ret_len`.
typedef char *(*DrovrpcMarshalFunc)(void *func, json_t *params, gsize *ret_len);

// Prepares the registry; `register_marshals` (may be NULL) registers the
// marshals. Safe to call more than once.
void drovrpc_server_init(void (*register_marshals)(void));

// Signature text of a return kind and `n_args` argument kinds (const char *
// varargs), e.g. "int:string,int". Interned: never free it.
const char *drovrpc_compute_signature(const char *ret_kind, int n_args, ...);
const char *drovrpc_compute_signature_v(const char *ret_kind, int n_args, const char *const *kinds);

int drovrpc_server_register_marshal(const char *signature, DrovrpcMarshalFunc marshal);
int drovrpc_create_service(const char *service);
// -1 when the service is unknown or the signature has an argument kind
// other than "int", "int64" and "string".
int drovrpc_server_register_function(const char *service, void *func, const char *fname,
                                     const char *signature);
// The same with the function's own marshal, which calls it through its real
// type: functions of one signature whose object types differ must not share
// a marshal that would call one through the other's type.
int drovrpc_server_register_function_marshal(const char *service, void *func, const char *fname,
                                             const char *signature, DrovrpcMarshalFunc marshal);

// Serves one request text; always returns a reply text (g_free it): the
// function's own, or {"err_code", "err_msg"} when the request is malformed,
// names an unknown service or function (404), or its arguments do not match
// the function's signature in number or kind (400; a string argument may be
// null).
char *drovrpc_server_call_function(const char *request, gsize len, gsize *ret_len);

// Forgets every marshal, service and function.
void drovrpc_server_final(void);
