#pragma once
// Hands chunks from the chunker to a worker that encrypts, hashes and
// stores them while the scan goes on (storing a large chunk takes about as
// long as finding it). A worker has one chunk in hand at a time. The
// worker's loop runs on a thread of drov_parallel_for beside the chunker;
// a chunk no worker has taken when the chunker needs its result is run
// by the chunker itself, so the chunker never waits for a worker that has
// not started.
#include "common/store/cdc.h"

#include <condition_variable>
#include <mutex>

class CdcWorker {
public:
    CdcWorker(CdcFileJob *job, DrovikCrypt *crypt, gboolean write_data);
    CdcWorker(const CdcWorker &) = delete;
    CdcWorker &operator=(const CdcWorker &) = delete;

    // The chunker's side. Waits for the chunk in hand: its callback's
    // result (0 when none); done_id gets where its id was written (NULL
    // when none). Afterwards the worker holds no chunk bytes.
    int wait(const uint8_t **done_id);
    // Hands the chunk over without copying it: its bytes must stay as they
    // are until wait() returns. Its callback writes the id to id. Call
    // wait() first.
    void start(const CdcChunk &chunk, uint8_t *id);
    // No more chunks: run() returns once it has none in hand.
    void stop();

    // The worker's side: runs handed-over chunks until stop().
    void run();

private:
    enum State { FREE, QUEUED, RUNNING, DONE };
    int call();

    CdcFileJob *job_;
    DrovikCrypt *crypt_;
    gboolean write_data_;
    CdcChunk chunk_{};
    uint8_t *id_ = nullptr;
    State state_ = FREE;
    bool quit_ = false;
    int result_ = 0;
    std::mutex mutex_;
    std::condition_variable cond_;
};
