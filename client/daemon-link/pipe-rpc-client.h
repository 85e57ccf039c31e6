#pragma once
// A client of an RPC service on one of this user's pipes (a ZELVORA_PIPE_*
// prefix: the daemon's or the running applet's), connected within the
// timeouts; NULL when nothing answers there. Freed with
// drovrpc_free_client_with_pipe_transport.
struct DrovrpcClient;

DrovrpcClient *connectPipeRpcClient(const char *pipePrefix, const char *service, int connectMsec, int replyMsec);
