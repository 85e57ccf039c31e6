#include "common/store/cdc-worker.h"

#include "common/store/scratch-buf.h"

#include <string.h>

CdcWorker::CdcWorker(CdcFileJob *job, DrovikCrypt *crypt, gboolean write_data,
                     uint32_t buf_size)
    : job_(job), crypt_(crypt), write_data_(write_data),
      buf_((char *)g_try_malloc(buf_size))
{
    if (buf_)
        thread_ = std::thread(&CdcWorker::run, this);
}

CdcWorker::~CdcWorker()
{
    if (thread_.joinable()) {
        const uint8_t *ignored;
        wait(&ignored);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        cond_.notify_all();
        thread_.join();
    }
    g_free(buf_);
}

int CdcWorker::wait(const uint8_t **done_id)
{
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [this] { return !busy_; });
    int ret = result_;
    *done_id = id_;
    result_ = 0;
    id_ = nullptr;
    return ret;
}

void CdcWorker::start(const CdcChunk &chunk, uint8_t *id)
{
    memcpy(buf_, chunk.block_buf, chunk.len);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        chunk_ = chunk;
        chunk_.block_buf = buf_;
        id_ = id;
        busy_ = true;
    }
    cond_.notify_all();
}

void CdcWorker::run()
{
    // This thread lives for one file: the callback's buffers can stay.
    scratch_keep_all();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cond_.wait(lock, [this] { return busy_ || quit_; });
        if (!busy_)
            return;
        lock.unlock();
        // The chunker neither touches the copy nor reads id until wait().
        int ret = job_->write_block(job_->repo_id, job_->version, &chunk_,
                                    crypt_, id_, write_data_, job_->user_data);
        lock.lock();
        result_ = ret;
        busy_ = false;
        cond_.notify_all();
    }
}
