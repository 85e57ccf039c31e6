#pragma once
// Runs the write callback of one chunk on a second thread while the
// chunker scans the next one (encrypting, hashing and storing a large
// chunk takes about as long as finding it). A worker has one chunk in hand
// at a time.
#include "common/store/cdc.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class CdcWorker {
public:
    // buf_size: the largest chunk. ok() is false when it cannot be set up.
    CdcWorker(CdcFileJob *job, DrovikCrypt *crypt, gboolean write_data,
              uint32_t buf_size);
    ~CdcWorker();
    CdcWorker(const CdcWorker &) = delete;
    CdcWorker &operator=(const CdcWorker &) = delete;

    bool ok() const { return buf_ != nullptr; }
    // Waits for the chunk in flight: its callback's result (0 when none);
    // done_id gets where its id was written (NULL when none).
    int wait(const uint8_t **done_id);
    // Copies the chunk and starts its callback, which writes the id to id.
    // Call wait() first.
    void start(const CdcChunk &chunk, uint8_t *id);

private:
    void run();

    CdcFileJob *job_;
    DrovikCrypt *crypt_;
    gboolean write_data_;
    char *buf_;
    CdcChunk chunk_{};
    uint8_t *id_ = nullptr;
    bool busy_ = false, quit_ = false;
    int result_ = 0;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::thread thread_;
};
