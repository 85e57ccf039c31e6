// The RPC server's reading of outside bytes: a stream of frames as a client
// sends them over the socket, each request decoded, checked against the
// function's signature and passed through the typed marshal of one of the
// daemon's declared functions (stub handlers). Every frame must get a reply
// that is a JSON object with a result or an error code and message.
#include <stdint.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "drovrpc/frame.h"
#include "drovrpc/registry.h"
#include "fuzz/rpc-stubs.h"

namespace {

// Within one socket buffer, so that the whole input can be written before
// the server end reads.
const size_t kMaxInput = 64 * 1024;

void check_reply(const char *reply, size_t len)
{
    json_t *root = json_loadb(reply, len, 0, NULL);
    const bool result = json_object_get(root, "ret") != NULL;
    const bool error = json_is_integer(json_object_get(root, "err_code")) &&
                       json_is_string(json_object_get(root, "err_msg"));
    if (!json_is_object(root) || result == error)
        abort();
    json_decref(root);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_log_set_default_handler([](const char *, GLogLevelFlags, const char *, gpointer) {}, NULL);
    rpc_stubs::serve_all();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) < 0)
        abort();
    if (size > 0 && send(fds[0], data, size, MSG_NOSIGNAL) != (ssize_t)size)
        abort();
    close(fds[0]);
    for (;;) {
        GError *error = NULL;
        size_t len = 0;
        char *request = drovrpc_frame_read(fds[1], DROVRPC_MAX_REQUEST, &len, &error);
        if (!request) {
            g_clear_error(&error);
            break;
        }
        gsize reply_len = 0;
        char *reply = drovrpc_server_call_function(request, len, &reply_len);
        check_reply(reply, reply_len);
        g_free(reply);
        g_free(request);
    }
    close(fds[1]);
    return 0;
}
