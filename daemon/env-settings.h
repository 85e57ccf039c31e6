#pragma once
// Settings that tests shorten through the environment.
#include <glib.h>

// The positive whole number in variable, or fallback when it is unset or
// not one.
gint64 drov_env_positive(const char *variable, gint64 fallback);
