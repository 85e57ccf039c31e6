/*
 * Nothing is stored here: each call asks drov_env_positive again, passing the variable's name and
 * the number of seconds to fall back on.
 */
#include "sync-timing.h"

#include "env-settings.h"

gint64 sync_timing_check_interval(void)
{
    return drov_env_positive("ZELVORA_SYNC_CHECK_INTERVAL", 30);
}

gint64 sync_timing_full_disk_retry(void)
{
    return drov_env_positive("ZELVORA_FULL_DISK_RETRY", 30);
}

gint64 sync_timing_full_scan_interval(void)
{
    return drov_env_positive("ZELVORA_FULL_SCAN_INTERVAL", 600);
}

gint64 sync_timing_head_cache_period(void)
{
    return drov_env_positive("ZELVORA_HEAD_CACHE_PERIOD", 30);
}

gint64 sync_timing_loop_tick(void)
{
    return drov_env_positive("ZELVORA_SYNC_LOOP_TICK", 1);
}
