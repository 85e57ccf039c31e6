/*
 * Opens a named pipe to a service and returns a client that is ready for calls, or null when the
 * path cannot be made or the connect fails.
 */
#include "client/daemon-link/pipe-rpc-client.h"

#include <glib.h>

#include "drovrpc/client.h"
#include "platform/rpc-path.h"

DrovrpcClient *connectPipeRpcClient(const char *pipePrefix, const char *service, int connectMsec, int replyMsec)
{
    char *path = zelvora_pipe_path(pipePrefix);
    if (!path)
        return nullptr;
    DrovrpcNamedPipeClient *pipe = drovrpc_create_named_pipe_client(path);
    g_free(path);
    // Set before connecting, so that connectMsec already applies to the connect below.
    drovrpc_named_pipe_client_set_timeouts(pipe, connectMsec, replyMsec);
    const int ret = drovrpc_named_pipe_client_connect(pipe);
    // Wrapped even after a failed connect, so that one call frees the client with its transport.
    DrovrpcClient *client = drovrpc_client_with_named_pipe_transport(pipe, service);
    if (ret < 0) {
        drovrpc_free_client_with_pipe_transport(client);
        return nullptr;
    }
    return client;
}
