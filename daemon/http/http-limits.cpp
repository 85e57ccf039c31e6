/*
 * Builds the bounds for one exchange; each default time sits in a function-local static, set on
 * the first call.
 */
#include "http-limits.h"

#include "env-settings.h"

long http_low_speed_time(void)
{
    static const long sec = drov_env_positive("ZELVORA_HTTP_LOW_SPEED_TIME", 60);
    return sec;
}

long http_small_reply_time(void)
{
    static const long sec = drov_env_positive("ZELVORA_HTTP_SMALL_REPLY_TIME", 180);
    return sec;
}

HttpLimits http_limits_small(void)
{
    HttpLimits l = {};
    l.max_reply = HTTP_MAX_JSON_REPLY;
    l.max_sec = http_small_reply_time();
    return l;
}

HttpLimits http_limits_list(gint64 max_items, gint64 item_bytes)
{
    // max_sec stays 0; 1000 items of 43 bytes give 43000 + 4096 = 47096 bytes.
    HttpLimits l = {};
    // The brackets, white space and a short error text besides the items.
    l.max_reply = max_items * item_bytes + 4096;
    return l;
}
