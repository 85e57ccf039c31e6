#pragma once
// The store files one commit wrote, flushed before the commit names them.
// Flushing just these (each file, then the folders that name them) waits
// only for the commit's own data; a flush of the whole file system would
// also wait for whatever other programs left unwritten.
#include <glib.h>

struct DrovFlushList;

DrovFlushList *drov_flush_list_new(void);
void drov_flush_list_free(DrovFlushList *list);

// Notes a file written below top (or found there, possibly not yet on
// the disk): the file, and every folder from its own up to and with top,
// are flushed by the next drov_flush_list_flush. Safe from any thread.
void drov_flush_list_add(DrovFlushList *list, const char *path,
                         const char *top);

// Flushes every file noted so far, then their folders, and forgets them;
// past a thousand or so files, their file systems as a whole instead,
// which is then cheaper than a flush of each.
// 0, or -1 (logged) when one cannot be flushed (a missing file included):
// what was not flushed stays noted for the next call.
int drov_flush_list_flush(DrovFlushList *list);

// Files noted and not yet flushed.
guint drov_flush_list_pending(DrovFlushList *list);
