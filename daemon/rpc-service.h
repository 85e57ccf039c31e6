#pragma once
// The daemon's RPC service on its local socket.
#include <glib.h>

struct DrovikSession;

#define DROVIK_RPC_SERVICE "drovik-rpcserver"
#define DROVIK_THREADED_RPC_SERVICE "drovik-threaded-rpcserver"

// One of the 42 functions. register_fn is NULL while the work behind the
// function is not built; such a function is not registered and a call
// answers "unknown function".
struct DrovikRpcEntry {
    int number;
    const char *name;
    const char *service;
    int (*register_fn)(const char *service, const char *name);
};

// The table, in registration order; n_entries receives its length.
const DrovikRpcEntry *drovik_rpc_table(int *n_entries);

// Registers the live functions and serves them on the session's socket
// (path from the runtime directory). 0 or -1.
int drovik_rpc_start(DrovikSession *session);
// Stops serving; waits for calls in progress.
void drovik_rpc_stop(void);
