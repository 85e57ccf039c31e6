#pragma once
// Checks of what a server sends before any of it is stored: an object must
// be what its id names, and readable by our own loaders.
#include <glib.h>

struct DrovFsParsed;

// The commit text of commit_id for library repo_id: its id rule holds and
// it belongs to that library.
gboolean http_verify_commit(const char *commit_id, const char *repo_id,
                            const char *data, gsize len);
// Stored bytes of an fs object of a library of this version. kept (may be
// NULL): the object is handed back there, as parsed for the check.
gboolean http_verify_fs_object(const char *obj_id, const guint8 *data, gsize len,
                               int version, DrovFsParsed *kept);
