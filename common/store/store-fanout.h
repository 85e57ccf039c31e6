#pragma once
// Helpers shared by the block store and the object store: both keep one
// file per identifier in "<dir>/<id[0..1]>/<id[2..39]>" fan-out trees.
#include "common/utils/file-access.h"

#include <errno.h>
#include <glib.h>

// Called with the identifier rebuilt from the two path parts; FALSE stops.
typedef gboolean (*StoreFanoutFunc)(const char *id, void *data);

// Calls func for every file two levels below dir. A missing dir yields no
// calls; a sub-directory that cannot be opened is logged and skipped. 0.
int store_fanout_foreach(const char *dir, StoreFanoutFunc func, void *data);

// Deletes every file of every sub-directory, the sub-directories and dir.
// A missing dir counts as removed. 0 or -1.
int store_fanout_remove(const char *dir);

// Hard-links src to dst, creating dst's parent; an existing dst is success.
int store_link_file(const char *src, const char *dst, const char *what);

// Transitional names for code begun before drov_atomic_* took over the
// stores' writes; new code uses that with DROV_ATOMIC_MAKE_PARENT.
// Creates the parent directory of path (and its parents). 0 or -1 with
// errno set.
static inline int store_make_parent(const char *path)
{
    g_autofree char *parent = g_path_get_dirname(path);
    return drov_mkdir_with_parents(parent);
}

// Moves tmp_path onto final_path, creating the parent directory when the
// first attempt finds it missing. 0 or -1 with errno set.
static inline int store_rename_into_place(const char *tmp_path,
                                          const char *final_path)
{
    if (drov_rename(tmp_path, final_path) == 0)
        return 0;
    if (errno != ENOENT || store_make_parent(final_path) < 0)
        return -1;
    return drov_rename(tmp_path, final_path);
}

// Flushes the file system that holds path: one flush for a whole batch of
// objects, made before anything that names them is written.
int store_sync_filesystem(const char *path);

// Rejects an object or block identifier without touching the disk.
gboolean store_ids_valid(const char *store_id, const char *id);
