#pragma once
// Flushing what a commit's indexing wrote so far on a thread of its own
// while indexing goes on. The flush before the commit is still what makes
// the data durable: this takes the files noted up to now off its hands,
// so that it finds little left to write instead of everything.
#include "common/store/flush-list.h"

struct StoreFlusher;

// NULL (logged) when no thread can be started.
StoreFlusher *store_flusher_new(DrovFlushList *written);
// Flushes what is noted so far. While a flush runs, one more follows it,
// however many requests come meanwhile.
void store_flusher_request(StoreFlusher *f);
// Waits for a running flush, drops one not yet begun and ends the thread.
void store_flusher_free(StoreFlusher *f);
