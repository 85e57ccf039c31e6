#pragma once
// Bytes that look random and are the same for the same seed, so that a
// failing case can be run again as it was.
#include <glib.h>

#include <string>

inline std::string seeded_random_bytes(size_t n, guint32 seed)
{
    std::string out(n, '\0');
    GRand *r = g_rand_new_with_seed(seed);
    for (char &c : out)
        c = (char)g_rand_int_range(r, 0, 256);
    g_rand_free(r);
    return out;
}
