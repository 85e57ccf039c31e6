/*
 * Carries small fixed-size records through a pipe so that work queued on one thread runs on the
 * thread of the event loop. Registering a handler yields a type number; adding an event writes
 * that number and a data pointer to the pipe, and the loop's read callback looks the handler up
 * and calls it. The manager must be started before events are added, since starting creates the
 * pipe.
 */
#include "event-mgr.h"

#include <errno.h>
#include <event2/event.h>
#include <string.h>

#include "common/utils/pipe.h"
#include "session.h"

namespace {

struct HandlerEntry {
    DrovEventHandler handler;
    void *user_data;
};

}  // namespace

struct DrovEventManager {
    DrovikSession *session;
    int pipefd[2];
    struct event *read_event;
    GHashTable *handlers;  // type -> HandlerEntry, used on the main loop
    GMutex lock;           // guards handlers and keeps records whole in the pipe
    guint32 next_type;
};

namespace {

void dispatch_cb(evutil_socket_t fd, short, void *data)
{
    DrovEventManager *mgr = (DrovEventManager *)data;
    DrovEvent ev;
    // Takes one record per call. If more are waiting, the descriptor stays readable and libevent
    // calls again.
    if (drov_pipe_read_full(fd, &ev, sizeof(ev)) != (gssize)sizeof(ev))
        return;
    g_mutex_lock(&mgr->lock);
    HandlerEntry *h = (HandlerEntry *)g_hash_table_lookup(
        mgr->handlers, GUINT_TO_POINTER(ev.ev_type));
    // Copied under the lock, because another thread may unregister the type and free the entry.
    // The handler then runs unlocked, so it can register, unregister or add events itself without
    // deadlock.
    HandlerEntry entry = h ? *h : HandlerEntry{NULL, NULL};
    g_mutex_unlock(&mgr->lock);
    if (!entry.handler) {
        g_warning("no handler for event type %d\n", ev.ev_type);
        return;
    }
    entry.handler(&ev, entry.user_data);
}

}  // namespace

DrovEventManager *drov_event_manager_new(DrovikSession *session)
{
    DrovEventManager *mgr = g_new0(DrovEventManager, 1);
    mgr->session = session;
    // Zero is a valid descriptor, so -1 marks a pipe that was never opened; the free function
    // relies on it.
    mgr->pipefd[0] = mgr->pipefd[1] = -1;
    mgr->handlers = g_hash_table_new_full(g_direct_hash, g_direct_equal, NULL, g_free);
    g_mutex_init(&mgr->lock);
    mgr->next_type = 1;
    return mgr;
}

void drov_event_manager_free(DrovEventManager *mgr)
{
    if (!mgr)
        return;
    // The event goes before the descriptor it watches is closed.
    if (mgr->read_event)
        event_free(mgr->read_event);
    if (mgr->pipefd[0] >= 0) {
        drov_pipe_close(mgr->pipefd[0]);
        drov_pipe_close(mgr->pipefd[1]);
    }
    g_hash_table_destroy(mgr->handlers);
    g_mutex_clear(&mgr->lock);
    g_free(mgr);
}

int drov_event_manager_start(DrovEventManager *mgr)
{
    if (drov_pipe(mgr->pipefd) < 0) {
        g_warning("pipe error: %s\n", strerror(errno));
        return -1;
    }
    mgr->read_event = event_new(mgr->session->ev_base, mgr->pipefd[0],
                                EV_READ | EV_PERSIST, dispatch_cb, mgr);
    if (!mgr->read_event || event_add(mgr->read_event, NULL) < 0) {
        g_warning("Failed to add event manager's read event.\n");
        return -1;
    }
    return 0;
}

guint32 drov_event_manager_register(DrovEventManager *mgr,
                                    DrovEventHandler handler, void *user_data)
{
    g_mutex_lock(&mgr->lock);
    // Matters once the counter wraps past 4294967295: 0 is never handed out, and types still
    // registered are skipped.
    while (mgr->next_type == 0 ||
           g_hash_table_contains(mgr->handlers, GUINT_TO_POINTER(mgr->next_type)))
        mgr->next_type++;
    guint32 type = mgr->next_type++;
    HandlerEntry *h = g_new(HandlerEntry, 1);
    *h = HandlerEntry{handler, user_data};
    g_hash_table_insert(mgr->handlers, GUINT_TO_POINTER(type), h);
    g_mutex_unlock(&mgr->lock);
    return type;
}

// Records of this type still in the pipe are not removed; they later find no handler and are
// dropped with a warning.
void drov_event_manager_unregister(DrovEventManager *mgr, guint32 ev_type)
{
    g_mutex_lock(&mgr->lock);
    g_hash_table_remove(mgr->handlers, GUINT_TO_POINTER(ev_type));
    g_mutex_unlock(&mgr->lock);
}

// Only the pointer travels through the pipe, so what data points to must stay valid until the
// handler has run.
void drov_event_manager_add_event(DrovEventManager *mgr, guint32 ev_type,
                                  void *data)
{
    DrovEvent ev = {ev_type, data};
    g_mutex_lock(&mgr->lock);
    gssize n = drov_pipe_write_full(mgr->pipefd[1], &ev, sizeof(ev));
    g_mutex_unlock(&mgr->lock);
    if (n != (gssize)sizeof(ev))
        g_warning("add event error\n");
}
