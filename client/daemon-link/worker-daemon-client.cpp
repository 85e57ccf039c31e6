/*
 * Makes the client at the first get() and discards it when connecting fails; a client that was
 * connected once is handed out again until drop(), even if its connection has broken since.
 */
#include "client/daemon-link/worker-daemon-client.h"

WorkerDaemonClient::WorkerDaemonClient(DrovikRpcClient::Timeouts timeouts) : mTimeouts(timeouts) {}

WorkerDaemonClient::~WorkerDaemonClient() = default;

DrovikRpcClient *WorkerDaemonClient::get()
{
    if (!mClient)
        mClient = std::make_unique<DrovikRpcClient>(mTimeouts);
    if (mClient->connectOnce())
        return mClient.get();
    mClient.reset();
    return nullptr;
}

void WorkerDaemonClient::drop()
{
    mClient.reset();
}
