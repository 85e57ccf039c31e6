#pragma once
// Flushing the block store's file system on a thread of its own while
// indexing goes on. The flush before a commit is still what makes the
// data durable: this only sets it moving to the disk early, so that the
// commit's flush finds little left to write instead of everything.
#include "common/store/block-mgr.h"

struct StoreFlusher;

// NULL (logged) when no thread can be started.
StoreFlusher *store_flusher_new(DrovBlockManager *mgr);
// Flushes what is written so far. While a flush runs, one more follows it,
// however many requests come meanwhile.
void store_flusher_request(StoreFlusher *f);
// Waits for a running flush, drops one not yet begun and ends the thread.
void store_flusher_free(StoreFlusher *f);
