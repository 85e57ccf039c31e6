#include "common/store/store-fanout.h"

#include "common/utils/utils.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace {

struct DirCloser {
    GDir *dir;
    ~DirCloser() { if (dir) g_dir_close(dir); }
};

// Calls func(id) for each file in one two-character sub-directory.
gboolean walk_subdir(const char *dir, const char *prefix,
                     StoreFanoutFunc func, void *data)
{
    g_autofree char *path = g_build_filename(dir, prefix, NULL);
    DirCloser sub{g_dir_open(path, 0, NULL)};
    if (!sub.dir) {
        g_warning("Failed to open object dir %s.\n", path);
        return TRUE;
    }
    const char *name;
    char id[128];
    while ((name = g_dir_read_name(sub.dir)) != NULL) {
        g_snprintf(id, sizeof(id), "%s%s", prefix, name);
        if (!func(id, data))
            return FALSE;
    }
    return TRUE;
}

}  // namespace

int store_fanout_foreach(const char *dir, StoreFanoutFunc func, void *data)
{
    DirCloser top{g_dir_open(dir, 0, NULL)};
    if (!top.dir)
        return 0;
    const char *prefix;
    while ((prefix = g_dir_read_name(top.dir)) != NULL) {
        if (strlen(prefix) != 2)
            continue;
        if (!walk_subdir(dir, prefix, func, data))
            break;
    }
    return 0;
}

int store_fanout_remove(const char *dir)
{
    DirCloser top{g_dir_open(dir, 0, NULL)};
    if (!top.dir)
        return errno == ENOENT ? 0 : -1;
    const char *prefix;
    while ((prefix = g_dir_read_name(top.dir)) != NULL) {
        g_autofree char *sub_path = g_build_filename(dir, prefix, NULL);
        DirCloser sub{g_dir_open(sub_path, 0, NULL)};
        if (!sub.dir) {
            g_warning("Failed to open obj dir %s.\n", sub_path);
            return -1;
        }
        const char *name;
        while ((name = g_dir_read_name(sub.dir)) != NULL) {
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
    if (link(src, dst) < 0 && errno != EEXIST) {
        g_warning("Failed to link %s to %s: %lu.\n", src, dst,
                  (unsigned long)errno);
        return -1;
    }
    return 0;
}

int store_make_parent(const char *path)
{
    g_autofree char *parent = g_path_get_dirname(path);
    if (drov_mkdir_with_parents(parent) == 0)
        return 0;
    int saved = errno;
    g_warning("Failed to create object parent path %s: %s.\n", parent,
              g_strerror(saved));
    errno = saved;
    return -1;
}

int store_rename_into_place(const char *tmp_path, const char *final_path)
{
    if (rename(tmp_path, final_path) == 0)
        return 0;
    if (errno != ENOENT || store_make_parent(final_path) < 0)
        return -1;
    return rename(tmp_path, final_path);
}

int store_sync_filesystem(const char *path)
{
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        g_warning("Failed to open %s for sync: %s.\n", path, g_strerror(errno));
        return -1;
    }
    int ret = syncfs(fd);
    if (ret < 0)
        g_warning("Failed to sync %s: %s.\n", path, g_strerror(errno));
    close(fd);
    return ret < 0 ? -1 : 0;
}

gboolean store_ids_valid(const char *store_id, const char *id)
{
    return is_uuid_valid(store_id) && is_object_id_valid(id);
}
