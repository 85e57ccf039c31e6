/*
 * Supplies the two tree limits, each fixed by the first call that asks for it.
 */
#include "tree-bounds.h"

#include "env-settings.h"

gint64 tree_bounds_max_entries(void)
{
    static const gint64 bound = drov_env_positive("ZELVORA_MAX_TREE_ENTRIES", 2000000);
    return bound;
}

int tree_bounds_max_depth(void)
{
    // Capped while still 64 bits wide, so a huge setting cannot wrap in the cast.
    static const int bound = (int)MIN(drov_env_positive("ZELVORA_MAX_TREE_DEPTH", 1024), G_MAXINT);
    return bound;
}
