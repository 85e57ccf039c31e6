/*
 * Supplies the sync intervals, reading each from its environment variable on every call and
 * falling back to a built-in default.
 */
#include "daemon/sync-timing.h"

#include <stdlib.h>

namespace {

// The whole text must parse to a positive number: "45" gives 45, while "0", "-5" and "30s" give
// the fallback.
gint64 seconds(const char *variable, gint64 fallback)
{
    const char *env = g_getenv(variable);
    char *end = NULL;
    long long v = env && *env ? strtoll(env, &end, 10) : 0;
    return env && *env && end && *end == '\0' && v > 0 ? v : fallback;
}

}  // namespace

gint64 sync_timing_check_interval(void)
{
    return seconds("ZELVORA_SYNC_CHECK_INTERVAL", 30);
}

gint64 sync_timing_full_disk_retry(void)
{
    return seconds("ZELVORA_FULL_DISK_RETRY", 30);
}

gint64 sync_timing_full_scan_interval(void)
{
    return seconds("ZELVORA_FULL_SCAN_INTERVAL", 600);
}

gint64 sync_timing_head_cache_period(void)
{
    return seconds("ZELVORA_HEAD_CACHE_PERIOD", 30);
}
