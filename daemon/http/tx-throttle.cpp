/*
 * Keeps one token balance that all users of a TxThrottle share: adding moved bytes can push it
 * below zero, and waiting sleeps until the clock has paid the debt back. The balance is guarded by
 * the lock, while the byte counters behind the rate are atomics outside it.
 */
#include "tx-throttle.h"

namespace {

// The bucket holds at most this share of a second, so a transfer that was
// idle cannot burst far above the limit afterwards.
const double kBurstSeconds = 0.2;

// Under the lock: adds the tokens earned since the last refill.
void refill(TxThrottle *t, gint64 now)
{
    // With a limit of 1000000, 50 ms earn 50000 tokens, and the balance stops growing at 200000.
    double earned = (double)(now - t->refilled) * t->limit / G_USEC_PER_SEC;
    t->tokens = MIN(t->tokens + earned, t->limit * kBurstSeconds);
    t->refilled = now;
}

}  // namespace

void tx_throttle_init(TxThrottle *t)
{
    g_mutex_init(&t->lock);
    t->limit = 0;
    t->tokens = 0;
    t->refilled = g_get_monotonic_time();
    t->bytes = t->last_second = 0;
}

void tx_throttle_clear(TxThrottle *t)
{
    g_mutex_clear(&t->lock);
}

void tx_throttle_set_limit(TxThrottle *t, int limit)
{
    g_mutex_lock(&t->lock);
    t->limit = MAX(limit, 0);
    // Debt and credit from the old limit are dropped, and restarting the clock keeps past time
    // from being paid at the new rate.
    t->tokens = 0;
    t->refilled = g_get_monotonic_time();
    g_mutex_unlock(&t->lock);
}

void tx_throttle_add(TxThrottle *t, gint64 n)
{
    __atomic_add_fetch(&t->bytes, n, __ATOMIC_RELAXED);
    g_mutex_lock(&t->lock);
    if (t->limit > 0) {
        refill(t, g_get_monotonic_time());
        t->tokens -= (double)n;
    }
    g_mutex_unlock(&t->lock);
}

void tx_throttle_wait(TxThrottle *t, gboolean (*stop)(void *data), void *data)
{
    for (;;) {
        g_mutex_lock(&t->lock);
        gint64 wait_us = 0;
        if (t->limit > 0) {
            refill(t, g_get_monotonic_time());
            // A debt of 50000 at limit 1000000 gives 50001 us; the extra 1 keeps a tiny debt from
            // truncating to 0, which means "no wait".
            if (t->tokens < 0)
                wait_us = (gint64)(-t->tokens * G_USEC_PER_SEC / t->limit) + 1;
        }
        g_mutex_unlock(&t->lock);
        if (wait_us == 0 || (stop && stop(data)))
            return;
        g_usleep(MIN(wait_us, 100 * 1000));
    }
}

gboolean tx_throttle_is_limited(TxThrottle *t)
{
    g_mutex_lock(&t->lock);
    gboolean limited = t->limit > 0;
    g_mutex_unlock(&t->lock);
    return limited;
}

void tx_throttle_tick(TxThrottle *t)
{
    // The exchange reads and zeroes in one step, so bytes added concurrently count in either this
    // second or the next.
    __atomic_store_n(&t->last_second, __atomic_exchange_n(&t->bytes, 0, __ATOMIC_RELAXED),
                     __ATOMIC_RELAXED);
}

gint64 tx_throttle_rate(TxThrottle *t)
{
    return __atomic_load_n(&t->last_second, __ATOMIC_RELAXED);
}
