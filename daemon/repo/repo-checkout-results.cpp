#include "repo-checkout-results.h"

// The longest a held result waits for its batch: should the collector's
// count of results to come be wrong, a file's result is late by this much
// instead of the checkout waiting for ever.
#define RESULTS_HOLD_MAX_US (200 * G_TIME_SPAN_MILLISECOND)

struct RepoCheckoutResults {
    GMutex lock;
    GCond ready;
    GQueue jobs;
    // The count the waiting collector wants held; 0: it does not wait.
    guint wake_at;
};

RepoCheckoutResults *repo_checkout_results_new(void)
{
    RepoCheckoutResults *q = g_new0(RepoCheckoutResults, 1);
    g_mutex_init(&q->lock);
    g_cond_init(&q->ready);
    g_queue_init(&q->jobs);
    return q;
}

void repo_checkout_results_free(RepoCheckoutResults *q)
{
    g_queue_clear(&q->jobs);
    g_cond_clear(&q->ready);
    g_mutex_clear(&q->lock);
    g_free(q);
}

void repo_checkout_results_push(RepoCheckoutResults *q, gpointer job, gboolean urgent)
{
    g_mutex_lock(&q->lock);
    g_queue_push_tail(&q->jobs, job);
    if (q->wake_at > 0 && (urgent || q->jobs.length >= q->wake_at)) {
        q->wake_at = 0;
        g_cond_signal(&q->ready);
    }
    g_mutex_unlock(&q->lock);
}

gpointer repo_checkout_results_pop(RepoCheckoutResults *q, guint batch)
{
    g_mutex_lock(&q->lock);
    if (q->jobs.length == 0) {
        q->wake_at = MAX(batch, 1u);
        while (q->wake_at > 0) {
            gint64 until = g_get_monotonic_time() + RESULTS_HOLD_MAX_US;
            if (!g_cond_wait_until(&q->ready, &q->lock, until) && q->jobs.length > 0)
                break;
        }
        q->wake_at = 0;
    }
    gpointer job = g_queue_pop_head(&q->jobs);
    g_mutex_unlock(&q->lock);
    return job;
}

gpointer repo_checkout_results_try_pop(RepoCheckoutResults *q)
{
    g_mutex_lock(&q->lock);
    gpointer job = g_queue_pop_head(&q->jobs);
    g_mutex_unlock(&q->lock);
    return job;
}
