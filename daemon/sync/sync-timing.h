#pragma once
// The sync manager's wall-clock rules, in seconds. The defaults are the
// daemon's; tests that drive a real daemon shorten them through the
// environment instead of sleeping through them (a value that is not a
// positive number of seconds keeps the default).
#include <glib.h>

// Between two checks of a library with the server, and the least time
// between two uploads of one library (ZELVORA_SYNC_CHECK_INTERVAL, 30).
gint64 sync_timing_check_interval(void);
// Between two full scans of a watched worktree, which find what the
// monitor missed (ZELVORA_FULL_SCAN_INTERVAL, 600).
gint64 sync_timing_full_scan_interval(void);
// The first pause before a clone that failed on a full disk is tried
// again; it doubles up to twelve times this (ZELVORA_FULL_DISK_RETRY, 30).
gint64 sync_timing_full_disk_retry(void);
// Between two passes of the check loop over the libraries
// (ZELVORA_SYNC_LOOP_TICK, 1); tests raise it to show what does not wait
// for it.
gint64 sync_timing_loop_tick(void);
// Between two refreshes of the cached server heads
// (ZELVORA_HEAD_CACHE_PERIOD, 30).
gint64 sync_timing_head_cache_period(void);
