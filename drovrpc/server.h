// The server end of a local socket: serves the registered services, one
// thread per connection, to peers of our own uid only.
#pragma once

struct DrovrpcNamedPipeServer;

// NULL when the path does not fit a socket address.
DrovrpcNamedPipeServer *drovrpc_create_named_pipe_server(const char *path);

// Binds (replacing a stale socket, refusing a live one) and starts the
// accept thread. -1 on failure, logged.
int drovrpc_named_pipe_server_start(DrovrpcNamedPipeServer *server);

// Stops accepting, closes every connection, waits for the connection
// threads (a running function is finished first), removes the socket file.
void drovrpc_free_named_pipe_server(DrovrpcNamedPipeServer *server);
