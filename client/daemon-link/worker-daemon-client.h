#pragma once
// The daemon client of one worker thread. The applet's client belongs to
// the GUI thread and is not safe for concurrent use, so a thread that reads
// the daemon in the background holds its own connection: made on first
// need with short time-outs (a read must not hold its thread for long when
// the daemon is gone) and made anew after a failed call, since a broken
// connection never recovers by itself (the daemon restarted).
#include <memory>

#include "client/daemon-link/rpc-client.h"

class WorkerDaemonClient
{
public:
    static constexpr DrovikRpcClient::Timeouts kTimeouts{1000, 10000};

    explicit WorkerDaemonClient(DrovikRpcClient::Timeouts timeouts = kTimeouts);
    ~WorkerDaemonClient();

    // A connected client, or null when the daemon does not answer.
    DrovikRpcClient *get();
    // After a failed call: the next get() connects anew.
    void drop();

private:
    const DrovikRpcClient::Timeouts mTimeouts;
    std::unique_ptr<DrovikRpcClient> mClient;
};
