#include "common/store/scratch-buf.h"

#include <glib.h>
#include <stdint.h>

namespace {

struct Kept {
    char *buf = nullptr;
    size_t cap = 0;
    ~Kept() { g_free(buf); }
};

thread_local Kept kept[SCRATCH_SLOTS];
thread_local size_t keep_limit = SCRATCH_KEEP_LIMIT;

}  // namespace

void scratch_keep_all(void)
{
    keep_limit = SIZE_MAX;
}

ScratchLease::ScratchLease(ScratchSlot slot, size_t size) : slot_(slot)
{
    Kept &k = kept[slot];
    if (k.cap < size) {
        g_free(k.buf);
        k.buf = (char *)g_try_malloc(size);
        k.cap = k.buf ? size : 0;
    }
    data = k.buf;
}

ScratchLease::~ScratchLease()
{
    Kept &k = kept[slot_];
    if (k.cap > keep_limit) {
        g_clear_pointer(&k.buf, g_free);
        k.cap = 0;
    }
}
