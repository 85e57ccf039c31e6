/*
 * Walks, removes and fills trees in which an identifier is split into a two-character folder and a
 * file name. The walk joins both parts again for a callback, whose FALSE travels up through
 * walk_subdir and ends the outer loop too. Removal works from the bottom up: the files, their
 * folder, then the top. Directory handles are closed by a scope object, so early returns need no
 * clean-up.
 */
#include "common/store/store-fanout.h"

#include "common/utils/dir-walk.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"

#include <errno.h>
#include <string.h>

namespace {

struct DirCloser {
    DrovDir *dir;
    ~DirCloser() { drov_dir_close(dir); }
};

// Calls func(id) for each file in one two-character sub-directory.
gboolean walk_subdir(const char *dir, const char *prefix,
                     StoreFanoutFunc func, void *data)
{
    g_autofree char *path = g_build_filename(dir, prefix, NULL);
    DirCloser sub{drov_dir_open(path)};
    if (!sub.dir) {
        g_warning("Failed to open object dir %s.\n", path);
        // TRUE means go on: one folder that cannot be opened does not end the walk over the
        // others.
        return TRUE;
    }
    const char *name;
    char id[128];
    while ((name = drov_dir_next(sub.dir, NULL)) != NULL) {
        // Folder "ab" and file "cdef" give "abcdef".
        g_snprintf(id, sizeof(id), "%s%s", prefix, name);
        if (!func(id, data))
            return FALSE;
    }
    return TRUE;
}

}  // namespace

int store_fanout_foreach(const char *dir, StoreFanoutFunc func, void *data)
{
    DirCloser top{drov_dir_open(dir)};
    if (!top.dir)
        return 0;
    const char *prefix;
    while ((prefix = drov_dir_next(top.dir, NULL)) != NULL) {
        // Entries with names of another length are not fan-out folders and are passed over.
        if (strlen(prefix) != 2)
            continue;
        if (!walk_subdir(dir, prefix, func, data))
            break;
    }
    return 0;
}

int store_fanout_remove(const char *dir)
{
    DirCloser top{drov_dir_open(dir)};
    if (!top.dir)
        return errno == ENOENT ? 0 : -1;
    const char *prefix;
    while ((prefix = drov_dir_next(top.dir, NULL)) != NULL) {
        g_autofree char *sub_path = g_build_filename(dir, prefix, NULL);
        DirCloser sub{drov_dir_open(sub_path)};
        if (!sub.dir) {
            g_warning("Failed to open obj dir %s.\n", sub_path);
            return -1;
        }
        const char *name;
        while ((name = drov_dir_next(sub.dir, NULL)) != NULL) {
            g_autofree char *file = g_build_filename(sub_path, name, NULL);
            drov_unlink(file);
        }
        drov_remove_dir(sub_path);
    }
    drov_remove_dir(dir);
    return 0;
}

int store_link_file(const char *src, const char *dst, const char *what)
{
    if (drov_path_exists(dst))
        return 0;
    g_autofree char *parent = g_path_get_dirname(dst);
    if (drov_mkdir_with_parents(parent) < 0) {
        g_warning("Failed to create object parent path %s: %s.\n", parent,
                  g_strerror(errno));
        g_warning("Failed to create dst path %s for %s.\n", dst, what);
        return -1;
    }
    // EEXIST means that another writer created dst after the check above, which is as good as
    // having linked it here.
    if (drov_link(src, dst) < 0 && errno != EEXIST) {
        g_warning("Failed to link %s to %s: %lu.\n", src, dst,
                  (unsigned long)errno);
        return -1;
    }
    return 0;
}

int store_sync_filesystem(const char *path)
{
    if (drov_sync_filesystem(path) < 0) {
        g_warning("Failed to sync %s: %s.\n", path, g_strerror(errno));
        return -1;
    }
    return 0;
}

gboolean store_ids_valid(const char *store_id, const char *id)
{
    return is_uuid_valid(store_id) && is_object_id_valid(id);
}
