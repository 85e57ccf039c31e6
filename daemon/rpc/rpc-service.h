#pragma once
// The daemon's RPC service on its local socket.
#include <glib.h>

#include "lib/rpc-contract.h"

struct DrovikSession;

// One of the 42 functions. register_fn is NULL while the work behind the
// function is not built; such a function is not registered and a call
// answers "unknown function".
struct DrovikRpcEntry {
    const char *name;
    const char *service;
    int (*register_fn)(void);
};

// The table, in registration order; n_entries receives its length.
const DrovikRpcEntry *drovik_rpc_table(int *n_entries);

// Registers the live functions and serves them on the session's socket
// (path from the runtime directory). 0 or -1.
int drovik_rpc_start(DrovikSession *session);
// Stops serving; waits for calls in progress.
void drovik_rpc_stop(void);
