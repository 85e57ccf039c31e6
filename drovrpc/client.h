// The calling end: a connection to a server's socket and typed calls of a
// service's functions over it.
#pragma once

#include <glib-object.h>
#include <jansson.h>

struct DrovrpcNamedPipeClient;
struct DrovrpcClient;

// Time-outs of a new pipe client, in milliseconds. A local server answers a
// connection at once; the reply time-out bounds one whole call, so it leaves
// room for the slowest function a caller makes.
#define DROVRPC_DEFAULT_CONNECT_TIMEOUT_MS 2000
#define DROVRPC_DEFAULT_REPLY_TIMEOUT_MS 30000

// Not yet connected; the default time-outs.
DrovrpcNamedPipeClient *drovrpc_create_named_pipe_client(const char *path);
// Time-outs for the next connect and every later call; a value of 0 or less
// keeps the default.
void drovrpc_named_pipe_client_set_timeouts(DrovrpcNamedPipeClient *pipe_client,
                                            int connect_timeout_ms, int reply_timeout_ms);
// -1 on failure (logged at debug level: callers poll while a server starts).
int drovrpc_named_pipe_client_connect(DrovrpcNamedPipeClient *pipe_client);
// The same with the reason: DROVRPC_ERROR_TIMED_OUT when the server did not
// take the connection within the connect time-out, else
// DROVRPC_ERROR_TRANSPORT.
int drovrpc_named_pipe_client_try_connect(DrovrpcNamedPipeClient *pipe_client, GError **error);
// For a pipe client that never got an RPC client.
void drovrpc_free_named_pipe_client(DrovrpcNamedPipeClient *pipe_client);

// Calls of `service` over `pipe_client`, which the RPC client then owns.
DrovrpcClient *drovrpc_client_with_named_pipe_transport(DrovrpcNamedPipeClient *pipe_client,
                                                        const char *service);
// Frees the client with its pipe client.
void drovrpc_free_client_with_pipe_transport(DrovrpcClient *client);

// Each call sends `fname` with `n_args` arguments, each given as a kind text
// and a value: "int" (int), "int64" (gint64) or "string" (const char *, may
// be NULL), and blocks until the reply, at most the reply time-out. On
// failure `error` holds the server's code and message
// (DROVRPC_SERVER_ERROR) or a DROVRPC_ERROR; the result is then -1 or NULL.
// A broken connection or a time-out closes the connection: this and every
// later call fail, none can read the reply meant for an earlier one. Texts,
// objects, lists (with their references) and JSON are the caller's; an
// empty list is NULL.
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

// One argument of the array forms below; `kind` says which value is sent.
struct DrovrpcArg {
    const char *kind; // "int", "int64" or "string"
    gint64 number;
    const char *text;
};

// The calls above with their arguments in an array (typed-call.h builds it).
int drovrpc_client_callv__int(DrovrpcClient *client, const char *fname, GError **error,
                              int n_args, const DrovrpcArg *args);
char *drovrpc_client_callv__string(DrovrpcClient *client, const char *fname, GError **error,
                                   int n_args, const DrovrpcArg *args);
GObject *drovrpc_client_callv__object(DrovrpcClient *client, const char *fname, GType type,
                                      GError **error, int n_args, const DrovrpcArg *args);
GList *drovrpc_client_callv__objlist(DrovrpcClient *client, const char *fname, GType type,
                                     GError **error, int n_args, const DrovrpcArg *args);
json_t *drovrpc_client_callv__json(DrovrpcClient *client, const char *fname, GError **error,
                                   int n_args, const DrovrpcArg *args);
