#pragma once
// Bytes-per-second limit shared by every transfer of one direction. A token
// bucket refilled from the clock: each transfer takes what it moved and
// sleeps (in steps of at most 100 ms) while the bucket is in debt, so the
// limit holds over any few seconds, not only on average.
#include <glib.h>

struct TxThrottle {
    GMutex lock;
    int limit;          // bytes per second; 0: none
    double tokens;      // may go negative: bytes owed
    gint64 refilled;    // monotonic time of the last refill
    gint64 bytes;       // moved in the current second, for the rate (atomic)
    gint64 last_second; // bytes of the last whole second (atomic)
};

void tx_throttle_init(TxThrottle *t);
void tx_throttle_clear(TxThrottle *t);
void tx_throttle_set_limit(TxThrottle *t, int limit);
// Counts n bytes moved (for the rate and the limit).
void tx_throttle_add(TxThrottle *t, gint64 n);
// Sleeps while over the limit; returns early when stop(data) turns true.
// stop may be NULL.
void tx_throttle_wait(TxThrottle *t, gboolean (*stop)(void *data), void *data);
// Whether a limit is set now.
gboolean tx_throttle_is_limited(TxThrottle *t);
// Called once a second: the count becomes the last second's rate.
void tx_throttle_tick(TxThrottle *t);
gint64 tx_throttle_rate(TxThrottle *t);
