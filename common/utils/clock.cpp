/*
 * Gives wall-clock time, which can jump when the system clock is set.
 */
#include "common/utils/clock.h"

gint64 drov_now_usec(void)
{
    return g_get_real_time();
}
