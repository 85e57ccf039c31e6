/*
 * Builds periodic callbacks from a one-shot libevent timer, which timer_cb arms again as long as
 * the callback returns non-zero. A timer ends either in drov_timer_free or in a zero return from
 * its callback, and in_callback keeps those two from both freeing it.
 */
#include "timer.h"

#include <event2/event.h>


struct DrovTimer {
    struct event *event;
    struct timeval interval;
    DrovTimerCB func;
    void *user_data;
    gboolean in_callback;
};

namespace {

void timer_destroy(DrovTimer *timer)
{
    event_free(timer->event);
    g_free(timer);
}

void timer_cb(evutil_socket_t, short, void *data)
{
    DrovTimer *timer = (DrovTimer *)data;
    timer->in_callback = TRUE;
    int more = timer->func(timer->user_data);
    timer->in_callback = FALSE;
    if (more)
        evtimer_add(timer->event, &timer->interval);
    else
        timer_destroy(timer);
}

}  // namespace

DrovTimer *drov_timer_new(event_base *base, DrovTimerCB func, void *user_data,
                          guint64 timeout_milliseconds)
{
    DrovTimer *timer = g_new0(DrovTimer, 1);
    // Split into whole seconds and a rest in microseconds: 1500 ms becomes 1 s and 500000 us.
    timer->interval.tv_sec = timeout_milliseconds / 1000;
    timer->interval.tv_usec = (timeout_milliseconds % 1000) * 1000;
    timer->func = func;
    timer->user_data = user_data;
    timer->event = evtimer_new(base, timer_cb, timer);
    if (!timer->event) {
        g_free(timer);
        return NULL;
    }
    evtimer_add(timer->event, &timer->interval);
    return timer;
}

void drov_timer_free(DrovTimer **ptimer)
{
    g_return_if_fail(ptimer);
    DrovTimer *timer = *ptimer;
    *ptimer = NULL;
    // Inside its own callback the timer is freed when the callback returns 0.
    if (timer && !timer->in_callback)
        timer_destroy(timer);
}
