#pragma once
// What wakes the sync loop for a library whose server announced a new head
// (or whose subscription to the announcements just began):
// the notification thread notes the library, the first note since the main
// loop last took the notes posts one event, and the main loop takes them
// all at once. A burst of announcements thus costs one event, never blocks
// the notification thread on the main loop, and starts a library at most
// once per spacing (a further start waits for the loop's tick). A library
// whose sync runs when noted starts again as that sync ends (within the
// spacing, at the tick), once for any number of notes.
#include <glib.h>

struct SyncWake;

// post(data) hands the main loop the event; called on the noting thread.
typedef void (*SyncWakePost)(void *data);

// The least time between two woken starts of one library.
#define SYNC_WAKE_SPACING_US G_USEC_PER_SEC

SyncWake *sync_wake_new(SyncWakePost post, void *data);
void sync_wake_free(SyncWake *wake);

// Any thread.
void sync_wake_note(SyncWake *wake, const char *repo_id);
// Main loop: the library ids noted since the last take (a set; the caller
// destroys it); the next note posts again.
GHashTable *sync_wake_take(SyncWake *wake);

// Whether a library last woken at last_us (monotonic, 0 for never) may be
// started now; else the loop's tick starts it.
gboolean sync_wake_spaced(gint64 last_us, gint64 now_us);
