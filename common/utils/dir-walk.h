#pragma once
// Directory walks.
#include <glib.h>

// Called for each entry but "." and ".."; a negative result ends the walk
// with -1, setting *stop ends it with the count so far.
typedef int (*DrovDirEntryFunc)(const char *dir, const char *name,
                                void *data, gboolean *stop);

// Returns the number of entries passed to func, or -1 (errno set).
int drov_traverse_directory(const char *dir, DrovDirEntryFunc func, void *data);

// The name callers know from the Windows design.
static inline int traverse_directory_win32(const char *dir,
                                           DrovDirEntryFunc func, void *data)
{
    return drov_traverse_directory(dir, func, data);
}
