#pragma once
// The objects a download still brings, for a step that starts reading
// them before they are all stored (a clone's checkout): a reader waits for
// the one it needs, and learns when it will not come. The file objects and
// folders the download parsed to check them are held for the reader, a
// bounded amount, so that it need not read them back and parse them again.
#include <glib.h>

struct DrovFsParsed;
struct HttpArrivals;

HttpArrivals *http_arrivals_new(void);
void http_arrivals_free(HttpArrivals *a);
// Before the fetching starts: id is still to come.
void http_arrivals_expect(HttpArrivals *a, const char *id);
// The objects are at their names in the store (not flushed yet). parsed
// (NULL, or one per id, whose objects are taken and the record cleared):
// the objects as parsed, held for their readers while the bound allows.
void http_arrivals_stored(HttpArrivals *a, const char *const *ids, DrovFsParsed *parsed,
                          guint n);
// The fetching ended: whatever is still awaited will not come.
void http_arrivals_end(HttpArrivals *a);
// 0 once id is stored or when it was never awaited (the store holds it,
// or the download does not bring it); -1 when the fetching ended without
// it. got (may be NULL): the object held for id, taken by this reader, or
// both NULL: read it from the store.
int http_arrivals_wait(HttpArrivals *a, const char *id, DrovFsParsed *got);
