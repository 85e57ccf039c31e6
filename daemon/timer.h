#pragma once
// Periodic callbacks on the main loop.
#include <glib.h>

struct DrovTimer;
struct event_base;

// Non-zero keeps the timer running; zero removes and frees it.
typedef int (*DrovTimerCB)(void *data);

// Runs on base (the session's main loop); NULL when the event cannot be
// made.
DrovTimer *drov_timer_new(event_base *base, DrovTimerCB func, void *user_data,
                          guint64 timeout_milliseconds);
// Clears *ptimer. From inside its own callback only the handle is cleared;
// the callback must then return 0.
void drov_timer_free(DrovTimer **ptimer);
