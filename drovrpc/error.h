// Error domains of the RPC library.
#pragma once

#include <glib.h>

// Failures seen by a caller before or after the server had its say:
// connection, framing, malformed replies, bad call arguments.
#define DROVRPC_ERROR (drovrpc_error_quark())
enum DrovrpcErrorCode {
    DROVRPC_ERROR_TRANSPORT = 1,    // cannot connect, send or receive
    DROVRPC_ERROR_CLOSED = 2,       // the peer closed the connection
    DROVRPC_ERROR_TOO_LARGE = 3,    // a frame over its cap
    DROVRPC_ERROR_BAD_REPLY = 4,    // the reply is not what the call expects
    DROVRPC_ERROR_BAD_ARGUMENT = 5, // an argument kind or value we cannot send
    DROVRPC_ERROR_TIMED_OUT = 6,    // no connection or no reply within the client's time-out
};

// Errors answered by the server ({"err_code", "err_msg"}): the code is the
// server's own, e.g. a function's GError code or one of DROVRPC_ERR_* below.
#define DROVRPC_SERVER_ERROR (drovrpc_server_error_quark())

// Codes the server side of the library answers with itself.
#define DROVRPC_ERR_BAD_REQUEST 400
#define DROVRPC_ERR_NOT_FOUND 404 // unknown service or function
#define DROVRPC_ERR_REPLY_TOO_LARGE 413
#define DROVRPC_ERR_INTERNAL 422 // no marshal for the signature, marshal failed

GQuark drovrpc_error_quark(void);
GQuark drovrpc_server_error_quark(void);
