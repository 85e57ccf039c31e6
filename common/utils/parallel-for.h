#pragma once
// Runs fn(i) for every i below n on up to n_threads threads, the calling
// thread among them; items are taken in order as threads come free.
#include <stddef.h>

#include <functional>

// Returns when every item is done. A thread that cannot be started is
// logged and the others do its share.
void drov_parallel_for(size_t n, int n_threads,
                       const std::function<void(size_t)> &fn);
