#pragma once
// Per-thread scratch buffers for the indexing path. Indexing many small
// files allocated and freed a read buffer (and an output buffer) for every
// file; glibc then grows and trims the heap each time. A scratch buffer
// keeps small allocations for the thread's next call and releases large
// ones when the call ends, so what a thread keeps stays bounded.
#include <stddef.h>

// Buffers up to this size stay with the thread between calls.
#define SCRATCH_KEEP_LIMIT (1024 * 1024)

enum ScratchSlot { SCRATCH_READ, SCRATCH_CIPHER, SCRATCH_SLOTS };

// While it lives, the calling thread keeps buffers of any size: for work
// that goes through many large chunks. Afterwards the thread keeps only
// what it kept before.
class ScratchKeepAll {
public:
    ScratchKeepAll();
    ~ScratchKeepAll();
    ScratchKeepAll(const ScratchKeepAll &) = delete;
    ScratchKeepAll &operator=(const ScratchKeepAll &) = delete;

private:
    size_t saved_limit_;
};

// Borrows the thread's buffer of one slot with at least size bytes for the
// lifetime of the object; data is NULL when the allocation fails. Only one
// lease per slot and thread may be alive at a time.
class ScratchLease {
public:
    ScratchLease(ScratchSlot slot, size_t size);
    ~ScratchLease();
    ScratchLease(const ScratchLease &) = delete;
    ScratchLease &operator=(const ScratchLease &) = delete;

    char *data = nullptr;

private:
    ScratchSlot slot_;
};
