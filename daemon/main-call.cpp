/*
 * Hands a function to the main loop as an event and blocks the calling thread on a condition
 * variable until the result is in. Before init has recorded the main thread, or on that thread
 * itself, the function runs directly, because waiting there would stop the very loop that has to
 * serve the event.
 */
#include "main-call.h"

#include <glib.h>

#include "event-mgr.h"
#include "session.h"

namespace {

guint32 g_event_type;
GThread *g_main_thread;

struct MainCall {
    DrovMainFunc func;
    void *data;
    int result;
    gboolean done;
    GMutex lock;
    GCond cond;
};

void run_call(DrovEvent *event, void *)
{
    MainCall *c = (MainCall *)event->data;
    int result = c->func(c->data);
    g_mutex_lock(&c->lock);
    c->result = result;
    c->done = TRUE;
    // The record lives on the waiting caller's stack, so nothing touches it after the unlock lets
    // that caller return.
    g_cond_signal(&c->cond);
    g_mutex_unlock(&c->lock);
}

}  // namespace

void drov_main_call_init(DrovikSession *session)
{
    g_main_thread = g_thread_self();
    g_event_type = drov_event_manager_register(session->ev_mgr, run_call, NULL);
}

int drov_main_call(DrovikSession *session, DrovMainFunc func, void *data)
{
    if (!g_main_thread || g_thread_self() == g_main_thread)
        return func(data);
    MainCall c = {func, data, -1, FALSE, {}, {}};
    g_mutex_init(&c.lock);
    g_cond_init(&c.cond);
    drov_event_manager_add_event(session->ev_mgr, g_event_type, &c);
    g_mutex_lock(&c.lock);
    while (!c.done)
        g_cond_wait(&c.cond, &c.lock);
    g_mutex_unlock(&c.lock);
    g_mutex_clear(&c.lock);
    g_cond_clear(&c.cond);
    return c.result;
}
