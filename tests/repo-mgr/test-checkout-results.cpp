// The workers' results reach the collecting thread in batches: it sleeps
// until a batch is in, or until a result that ends the checkout.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "repo-checkout-results.h"

namespace {

struct Case {
    const char *name;
    guint batch;
    int urgent_at;  // the push, from 1, that is urgent; 0: none
    // Pushes made when the collector's wait ends, at least and at most
    // (a loaded machine may wake it a push or two late).
    int least, most;
};

TEST(CheckoutResults, CollectorWakesForABatchOrAnUrgentResultAndTakesThemInOrder)
{
    for (const Case &c : {Case{"a_batch", 4, 0, 4, 6}, Case{"urgent_before_the_batch", 6, 2, 2, 5},
                          Case{"urgent_first", 6, 1, 1, 5}}) {
        RepoCheckoutResults *q = repo_checkout_results_new();
        std::atomic<int> pushed{0};
        const int n = 6;
        std::vector<int> ids(n);
        std::thread workers([&] {
            for (int i = 0; i < n; i++) {
                g_usleep(20 * 1000);
                ids[i] = i;
                // Counted first: the collector may take it at once.
                pushed++;
                repo_checkout_results_push(q, &ids[i], i + 1 == c.urgent_at);
            }
        });
        int *first = (int *)repo_checkout_results_pop(q, c.batch);
        int seen = pushed.load();
        EXPECT_GE(seen, c.least) << c.name;
        EXPECT_LE(seen, c.most) << c.name;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(*first, 0) << c.name;
        workers.join();
        for (int i = 1; i < n; i++) {
            int *next = (int *)repo_checkout_results_pop(q, 1);
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(*next, i) << c.name;
        }
        EXPECT_EQ(repo_checkout_results_try_pop(q), nullptr);
        repo_checkout_results_free(q);
    }
}

// A batch the workers never complete (the collector counted a result that
// only its own next step would bring) costs a short pause, not a hang.
TEST(CheckoutResults, AResultHeldPastTheBoundIsTakenWithoutItsBatch)
{
    RepoCheckoutResults *q = repo_checkout_results_new();
    int id = 7;
    repo_checkout_results_push(q, &id, FALSE);
    EXPECT_EQ(repo_checkout_results_pop(q, 1), &id);
    // Late enough that the collector waits for its batch first.
    std::thread worker([&] {
        g_usleep(50 * 1000);
        repo_checkout_results_push(q, &id, FALSE);
    });
    gint64 start = g_get_monotonic_time();
    EXPECT_EQ(repo_checkout_results_pop(q, 64), &id);
    EXPECT_LT(g_get_monotonic_time() - start, 5 * G_TIME_SPAN_SECOND);
    worker.join();
    repo_checkout_results_free(q);
}

}  // namespace
