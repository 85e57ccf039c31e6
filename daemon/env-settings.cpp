/*
 * Reads a whole number from an environment variable: 12 is taken, while 12s, 0, -3 or an empty
 * value give the fallback.
 */
#include "env-settings.h"

#include <stdlib.h>

gint64 drov_env_positive(const char *variable, gint64 fallback)
{
    const char *env = g_getenv(variable);
    char *end = NULL;
    long long v = env && *env ? strtoll(env, &end, 10) : 0;
    return env && *env && end && *end == '\0' && v > 0 ? v : fallback;
}
