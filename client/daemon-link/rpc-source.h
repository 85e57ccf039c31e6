#pragma once
// The application's current RPC client, asked for anew at each use: the
// application replaces it when the daemon restarts. Null while there is none.
#include <functional>

class DrovikRpcClient;

using RpcSource = std::function<DrovikRpcClient *()>;
