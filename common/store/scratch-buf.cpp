/*
 * Each thread has one buffer per slot, which a lease enlarges on demand and, when it ends, frees
 * if it is above the thread's limit; ScratchKeepAll lifts that limit for its lifetime.
 */
#include "common/store/scratch-buf.h"

#include <glib.h>
#include <stdint.h>

namespace {

struct Kept {
    char *buf = nullptr;
    size_t cap = 0;
    bool leased = false;
    ~Kept() { g_free(buf); }
};

thread_local Kept kept[SCRATCH_SLOTS];
thread_local size_t keep_limit = SCRATCH_KEEP_LIMIT;

void trim(Kept &k)
{
    // A buffer still on loan is left alone; its lease trims it later.
    if (!k.leased && k.cap > keep_limit) {
        g_clear_pointer(&k.buf, g_free);
        k.cap = 0;
    }
}

}  // namespace

ScratchKeepAll::ScratchKeepAll() : saved_limit_(keep_limit)
{
    keep_limit = SIZE_MAX;
}

ScratchKeepAll::~ScratchKeepAll()
{
    keep_limit = saved_limit_;
    for (Kept &k : kept)
        trim(k);
}

ScratchLease::ScratchLease(ScratchSlot slot, size_t size) : slot_(slot)
{
    Kept &k = kept[slot];
    // Old content is not carried over. After a failed allocation cap is 0, so the next lease tries
    // again.
    if (k.cap < size) {
        g_free(k.buf);
        k.buf = (char *)g_try_malloc(size);
        k.cap = k.buf ? size : 0;
    }
    k.leased = true;
    data = k.buf;
}

ScratchLease::~ScratchLease()
{
    kept[slot_].leased = false;
    trim(kept[slot_]);
}
