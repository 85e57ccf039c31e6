/*
 * Hands out the indices below n from one shared atomic counter, so no index runs twice and a slow
 * item holds up only its own thread. The helpers use the caller's stack variables by reference, so
 * they must be joined before the function returns.
 */
#include "common/utils/parallel-for.h"

#include <glib.h>

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

void drov_parallel_for(size_t n, int n_threads,
                       const std::function<void(size_t)> &fn)
{
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < n;)
            fn(i);
    };
    // With n = 3 and n_threads = 8 this is 3: the caller and two helpers.
    size_t threads = n_threads > 1 ? MIN((size_t)n_threads, n) : 1;
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; t++) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &e) {
            g_warning("Failed to start a worker thread: %s.\n", e.what());
            break;
        }
    }
    work();
    for (std::thread &t : helpers)
        t.join();
}
