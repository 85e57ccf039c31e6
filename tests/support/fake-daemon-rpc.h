#pragma once
// What the client tests' stand-in daemons share: the daemon's two RPC
// services, a listener on this user's daemon socket, and an error as the
// daemon reports one.
#include <glib.h>

#include "drovrpc/drovrpc.h"
#include "lib/rpc-contract.h"
#include "platform/rpc-path.h"

// The daemon's services, still empty: the stand-in registers its
// functions on DROVIK_RPC_SERVICE next.
inline void createDaemonServices()
{
    drovrpc_server_init(nullptr);
    drovrpc_create_service(DROVIK_RPC_SERVICE);
    drovrpc_create_service(DROVIK_THREADED_RPC_SERVICE);
}

// Listens on the daemon's socket; the server lands in *server (NULL when
// the socket has no path).
inline bool listenOnDaemonPipe(DrovrpcNamedPipeServer **server)
{
    char *path = zelvora_pipe_path(ZELVORA_PIPE_DAEMON);
    *server = path ? drovrpc_create_named_pipe_server(path) : nullptr;
    g_free(path);
    return *server && drovrpc_named_pipe_server_start(*server) == 0;
}

inline void setDaemonError(GError **error, const char *text)
{
    g_set_error(error, g_quark_from_static_string("drovik"), 500, "%s", text);
}
