/*
 * Brings the daemon's RPC endpoint up and takes it down again. Starting sets up the library,
 * creates both services, registers the table's live functions and then opens the named pipe, so
 * that the functions are in place before a client can connect. The server handle is kept here so
 * that stopping can find it.
 */
#include "rpc-service.h"

#include "session.h"
#include "drovrpc/drovrpc.h"
#include "platform/rpc-path.h"

namespace {

DrovrpcNamedPipeServer *rpc_server = NULL;

// Marshals are registered with each function (one per signature).
void register_marshals(void) {}

int register_functions(void)
{
    int n = 0;
    const DrovikRpcEntry *table = drovik_rpc_table(&n);
    for (int i = 0; i < n; i++) {
        const DrovikRpcEntry &e = table[i];
        // An entry without register_fn is passed over and is no error; the first registration that
        // fails ends the loop and makes the start fail.
        if (e.register_fn && e.register_fn() < 0) {
            g_warning("Failed to register rpc function %s.\n", e.name);
            return -1;
        }
    }
    return 0;
}

}  // namespace

int drovik_rpc_start(DrovikSession *session)
{
    drovrpc_server_init(register_marshals);
    if (drovrpc_create_service(DROVIK_RPC_SERVICE) < 0 ||
        drovrpc_create_service(DROVIK_THREADED_RPC_SERVICE) < 0 ||
        register_functions() < 0)
        return -1;

    GError *error = NULL;
    char *path = zelvora_pipe_path(ZELVORA_PIPE_DAEMON, &error);
    if (!path) {
        g_warning("Failed to get rpc socket path: %s\n",
                  error ? error->message : "unknown error");
        g_clear_error(&error);
        return -1;
    }
    // The session owns the path string, so the one from an earlier start is released first.
    g_free(session->rpc_pipe_path);
    session->rpc_pipe_path = path;
    rpc_server = drovrpc_create_named_pipe_server(path);
    if (!rpc_server || drovrpc_named_pipe_server_start(rpc_server) < 0) {
        g_warning("Failed to create named pipe server.\n");
        // Frees a server that was created but did not start, and resets the handle to NULL.
        drovik_rpc_stop();
        return -1;
    }
    return 0;
}

void drovik_rpc_stop(void)
{
    if (rpc_server)
        drovrpc_free_named_pipe_server(rpc_server);
    rpc_server = NULL;
}
