#pragma once
// Hands events from any thread to handlers on the main loop.
#include <glib.h>

struct DrovikSession;
struct DrovEventManager;

struct DrovEvent {
    guint32 ev_type;
    void *data;
};

typedef void (*DrovEventHandler)(DrovEvent *event, void *user_data);

DrovEventManager *drov_event_manager_new(DrovikSession *session);
void drov_event_manager_free(DrovEventManager *mgr);
int drov_event_manager_start(DrovEventManager *mgr);

// The new event type.
guint32 drov_event_manager_register(DrovEventManager *mgr,
                                    DrovEventHandler handler, void *user_data);
void drov_event_manager_unregister(DrovEventManager *mgr, guint32 ev_type);
// Any thread; the handler runs later on the main loop.
void drov_event_manager_add_event(DrovEventManager *mgr, guint32 ev_type,
                                  void *data);
