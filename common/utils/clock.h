#pragma once
#include <glib.h>

// Wall-clock time in microseconds since the Unix epoch.
gint64 drov_now_usec(void);
