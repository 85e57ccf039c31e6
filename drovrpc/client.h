// The calling end: a connection to a server's socket and typed calls of a
// service's functions over it.
#pragma once

#include <glib-object.h>
#include <jansson.h>

struct DrovrpcNamedPipeClient;
struct DrovrpcClient;

// Not yet connected.
DrovrpcNamedPipeClient *drovrpc_create_named_pipe_client(const char *path);
// -1 on failure (logged at debug level: callers poll while a server starts).
int drovrpc_named_pipe_client_connect(DrovrpcNamedPipeClient *pipe_client);
// For a pipe client that never got an RPC client.
void drovrpc_free_named_pipe_client(DrovrpcNamedPipeClient *pipe_client);

// Calls of `service` over `pipe_client`, which the RPC client then owns.
DrovrpcClient *drovrpc_client_with_named_pipe_transport(DrovrpcNamedPipeClient *pipe_client,
                                                        const char *service);
// Frees the client with its pipe client.
void drovrpc_free_client_with_pipe_transport(DrovrpcClient *client);

// Each call sends `fname` with `n_args` arguments, each given as a kind text
// and a value: "int" (int), "int64" (gint64) or "string" (const char *, may
// be NULL), and blocks until the reply. On failure `error` holds the
// server's code and message (DROVRPC_SERVER_ERROR) or a DROVRPC_ERROR; the
// result is then -1 or NULL. A broken connection fails this and every later
// call. Texts, objects, lists (with their references) and JSON are the
// caller's; an empty list is NULL.
int drovrpc_client_call__int(DrovrpcClient *client, const char *fname, GError **error,
                             int n_args, ...);
char *drovrpc_client_call__string(DrovrpcClient *client, const char *fname, GError **error,
                                  int n_args, ...);
GObject *drovrpc_client_call__object(DrovrpcClient *client, const char *fname, GType type,
                                     GError **error, int n_args, ...);
GList *drovrpc_client_call__objlist(DrovrpcClient *client, const char *fname, GType type,
                                    GError **error, int n_args, ...);
json_t *drovrpc_client_call__json(DrovrpcClient *client, const char *fname, GError **error,
                                  int n_args, ...);
