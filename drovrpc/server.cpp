/*
 * Answers framed requests on a local socket by joining the stream server, which owns the socket
 * and the threads, to the registry, which turns a request text into a reply. A connection takes
 * strict turns of read, call and write, so its replies leave in the order of its requests.
 * Connections run in parallel, so a registered function may be entered from several threads at
 * once.
 */
#include "drovrpc/server.h"

#include "drovrpc/error.h"
#include "drovrpc/frame.h"
#include "drovrpc/marshal.h"
#include "drovrpc/registry.h"
#include "drovrpc/stream-server.h"

#include <glib.h>

struct DrovrpcNamedPipeServer {
    DrovrpcStreamServer *stream = nullptr;
};

static void serve_connection(int fd, void *)
{
    for (;;) {
        GError *error = NULL;
        size_t len = 0;
        char *request = drovrpc_frame_read(fd, DROVRPC_MAX_REQUEST, &len, &error);
        if (!request) {
            // A peer hanging up is the normal end and stays quiet; other read errors are logged.
            // Both end the connection.
            if (error->code != DROVRPC_ERROR_CLOSED)
                g_warning("drovrpc: dropping connection: %s", error->message);
            g_error_free(error);
            return;
        }
        gsize reply_len = 0;
        char *reply = drovrpc_server_call_function(request, len, &reply_len);
        g_free(request);
        // An oversized reply is swapped for a short error, so the peer still gets an answer and
        // the connection goes on.
        if (reply_len > DROVRPC_MAX_REPLY) {
            g_warning("drovrpc: reply of %zu bytes is over the limit", (size_t)reply_len);
            g_free(reply);
            reply = drovrpc_marshal_error_reply(DROVRPC_ERR_REPLY_TOO_LARGE, "Reply too large",
                                                &reply_len);
        }
        int sent = drovrpc_frame_write(fd, reply, reply_len, &error);
        g_free(reply);
        if (sent < 0) {
            g_debug("drovrpc: %s", error->message);
            g_error_free(error);
            return;
        }
    }
}

DrovrpcNamedPipeServer *drovrpc_create_named_pipe_server(const char *path)
{
    DrovrpcStreamServer *stream = drovrpc_stream_server_new(path, serve_connection, NULL, 0);
    if (!stream)
        return NULL;
    DrovrpcNamedPipeServer *server = new DrovrpcNamedPipeServer;
    server->stream = stream;
    return server;
}

int drovrpc_named_pipe_server_start(DrovrpcNamedPipeServer *server)
{
    return server ? drovrpc_stream_server_start(server->stream) : -1;
}

void drovrpc_free_named_pipe_server(DrovrpcNamedPipeServer *server)
{
    if (!server)
        return;
    drovrpc_stream_server_free(server->stream);
    delete server;
}
