// A local stream socket served one thread per connection, to peers of our
// own uid only. The socket file is made 0600 (callers put it in a private
// directory); one left by a dead server is replaced, a live server keeps
// its own. What a connection carries is up to the serve function: the RPC
// server speaks JSON frames over it, the applet's shell-extension channel
// its own command frames.
#pragma once

struct DrovrpcStreamServer;

// Serves one accepted connection until it ends, on the connection's own
// thread. The server shuts the descriptor down and closes it afterwards.
typedef void (*DrovrpcServeFunc)(int fd, void *user_data);

// `max_connections` connections are served at once; one more is closed as
// soon as it is accepted. 0: no limit. NULL when the path does not fit a
// socket address.
DrovrpcStreamServer *drovrpc_stream_server_new(const char *path, DrovrpcServeFunc serve,
                                               void *user_data, int max_connections);

// Binds and starts the accept thread. -1 on failure, logged.
int drovrpc_stream_server_start(DrovrpcStreamServer *server);

// Stops accepting, shuts every connection down, waits for the connection
// threads (a serve function finishes what it is doing first), removes the
// socket file.
void drovrpc_stream_server_free(DrovrpcStreamServer *server);
