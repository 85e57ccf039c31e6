#pragma once
// The stored bytes of file objects a commit just wrote, kept in memory
// for the upload that follows it, which would otherwise open, read and
// close each one again to learn its blocks and to send it. An object's id
// names its bytes, so the copy kept is the one on disk. At most max_bytes
// (each entry counted with its bookkeeping) are kept: past that the
// oldest go, and the upload reads those from disk as before. Any thread.
#include <glib.h>

struct DrovFreshObjects;

DrovFreshObjects *drov_fresh_objects_new(gsize max_bytes);
void drov_fresh_objects_free(DrovFreshObjects *fresh);
// Keeps a copy of the object's stored bytes; one kept already stays.
void drov_fresh_objects_add(DrovFreshObjects *fresh, const char *store_id,
                            int version, const char *obj_id, const void *data,
                            int len);
// The kept bytes of the object, no longer kept (the caller unrefs them),
// or NULL.
GBytes *drov_fresh_objects_take(DrovFreshObjects *fresh, const char *store_id,
                                int version, const char *obj_id);
