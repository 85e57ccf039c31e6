#pragma once
// Runs a function on the main loop for a caller on another thread (an RPC
// function) and waits for its result, so that the managers' state is only
// ever changed on the main loop.
struct DrovikSession;

typedef int (*DrovMainFunc)(void *data);

// Registers the event type; on the main loop, after the event manager
// started.
void drov_main_call_init(DrovikSession *session);
// func(data)'s result. Called on the main loop itself, it runs func at once.
int drov_main_call(DrovikSession *session, DrovMainFunc func, void *data);
