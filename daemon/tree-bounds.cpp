/*
 * Supplies two upper limits, each read from the environment at its first use and then fixed until
 * the process ends.
 */
#include "daemon/tree-bounds.h"

#include <stdlib.h>

namespace {

gint64 positive(const char *variable, gint64 fallback)
{
    const char *env = g_getenv(variable);
    char *end = NULL;
    long long v = env && *env ? strtoll(env, &end, 10) : 0;
    // The whole text must be a number above zero: "12x" and "-5" give the fallback.
    return env && *env && end && *end == '\0' && v > 0 ? v : fallback;
}

}  // namespace

gint64 tree_bounds_max_entries(void)
{
    static const gint64 bound = positive("ZELVORA_MAX_TREE_ENTRIES", 2000000);
    return bound;
}

int tree_bounds_max_depth(void)
{
    static const int bound = (int)MIN(positive("ZELVORA_MAX_TREE_DEPTH", 1024), G_MAXINT);
    return bound;
}
