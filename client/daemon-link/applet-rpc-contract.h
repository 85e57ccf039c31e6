#pragma once
// The functions of the running applet's own RPC service, each declared once
// (see lib/rpc-contract.h for the daemon's): the server serves them from
// this list and the applet RPC client calls them through it, so a handler or
// a call that does not fit its declaration does not compile.
//
// Service "drovik-client-rpcserver" on the socket named with the prefix
// ZELVORA_PIPE_APPLET (platform/rpc-path.h). Every "int" function answers 0
// when the running client accepted the request and -1 when it refused its
// argument; the work itself happens later on the client's GUI thread.
#include "drovrpc/typed-call.h"

#define DROVIK_APPLET_RPC_SERVICE "drovik-client-rpcserver"

namespace applet_rpc {

using Str = const char *; // UTF-8, may be NULL

} // namespace applet_rpc

// F(id, wire name, result(arguments)), in the order of registration.
#define DROVIK_APPLET_RPC_FUNCTIONS(F)                                                             \
    F(ping, "ping", char *())                                                                      \
    F(activate, "activate", int())                                                                 \
    F(exit, "exit", int())                                                                         \
    F(open_drovik_url, "open_drovik_url", int(Str encoded_url))                                    \
    F(sync_now, "sync_now", int(Str repo_id))                                                      \
    F(lock_file, "lock_file", int(Str shell_payload))                                              \
    F(unlock_file, "unlock_file", int(Str shell_payload))                                          \
    F(open_share_dialog, "open_share_dialog", int(Str shell_payload))                              \
    F(get_path_overlay, "get_path_overlay", char *(Str local_path))

#define DROVIK_APPLET_RPC_DECLARE(id, name, ...)                                                   \
    inline constexpr drovrpc::Function<__VA_ARGS__> id{name, DROVIK_APPLET_RPC_SERVICE};

namespace applet_rpc {

DROVIK_APPLET_RPC_FUNCTIONS(DROVIK_APPLET_RPC_DECLARE)

} // namespace applet_rpc
