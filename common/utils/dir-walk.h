#pragma once
// Directory walks.
#include <glib.h>

// Reading a folder's entries one by one.
typedef struct DrovDir DrovDir;
// NULL with errno set when path cannot be listed.
DrovDir *drov_dir_open(const char *path);
// The next name other than "." and ".."; NULL at the end (errno 0) or on
// an error (errno set). type, when not NULL, gets the entry's DT_* type,
// DT_UNKNOWN where the file system does not say. The name lives until the
// next call.
const char *drov_dir_next(DrovDir *d, unsigned char *type);
void drov_dir_close(DrovDir *d);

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
