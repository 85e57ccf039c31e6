#include "common/store/cdc-worker.h"

#include "common/store/scratch-buf.h"

CdcWorker::CdcWorker(CdcFileJob *job, DrovikCrypt *crypt, gboolean write_data)
    : job_(job), crypt_(crypt), write_data_(write_data)
{
}

int CdcWorker::call()
{
    // Whoever runs it, nobody else touches the chunk or id meanwhile.
    return job_->write_block(job_->repo_id, job_->version, &chunk_, crypt_,
                             id_, write_data_, job_->user_data);
}

int CdcWorker::wait(const uint8_t **done_id)
{
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [this] { return state_ != RUNNING; });
    if (state_ == QUEUED) {
        state_ = RUNNING;
        lock.unlock();
        int ret = call();
        lock.lock();
        result_ = ret;
        state_ = DONE;
    }
    int ret = state_ == DONE ? result_ : 0;
    *done_id = state_ == DONE ? id_ : nullptr;
    state_ = FREE;
    chunk_ = CdcChunk{};
    result_ = 0;
    id_ = nullptr;
    return ret;
}

void CdcWorker::start(const CdcChunk &chunk, uint8_t *id)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        chunk_ = chunk;
        id_ = id;
        state_ = QUEUED;
    }
    cond_.notify_all();
}

void CdcWorker::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    cond_.notify_all();
}

void CdcWorker::run()
{
    // A worker goes through many large chunks of one file: its buffers
    // stay for the whole file instead of being made again per chunk.
    ScratchKeepAll keep;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cond_.wait(lock, [this] { return state_ == QUEUED || quit_; });
        if (state_ != QUEUED)
            return;
        state_ = RUNNING;
        lock.unlock();
        int ret = call();
        lock.lock();
        result_ = ret;
        state_ = DONE;
        cond_.notify_all();
    }
}
