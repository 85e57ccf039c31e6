// Directory walks.
#include "common/utils/dir-walk.h"
#include "common/utils/file-access.h"
#include "common/utils/file-ops.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>

// Lists folders and builds two walks on that listing: one hands each entry to a callback, the
// other adds up file sizes through subfolders. Both fetch names through the same step, which drops
// the dot entries; without that, the size walk would recurse into its own folder and its parent.
// Both walks close the handle they opened on their failure paths too.
static gboolean is_dot_entry(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

DrovDir *drov_dir_open(const char *path)
{
    return (DrovDir *)drov_file_ops()->opendir(path);
}

const char *drov_dir_next(DrovDir *d, unsigned char *type)
{
    for (;;) {
        // readdir returns NULL both at the end and on an error, so errno is cleared before each
        // read to tell the two apart.
        errno = 0;
        struct dirent *ent = readdir((DIR *)d);
        if (!ent)
            return NULL;
        if (is_dot_entry(ent->d_name))
            continue;
        if (type)
            *type = ent->d_type;
        return ent->d_name;
    }
}

void drov_dir_close(DrovDir *d)
{
    if (d)
        closedir((DIR *)d);
}

int drov_traverse_directory(const char *dir, DrovDirEntryFunc func, void *data)
{
    DrovDir *d = drov_dir_open(dir);
    if (!d) {
        g_warning("opendir failed %s: %s.\n", dir, g_strerror(errno));
        return -1;
    }
    int count = 0;
    gboolean stop = FALSE;
    for (;;) {
        const char *name = drov_dir_next(d, NULL);
        if (!name) {
            if (errno != 0) {
                // Logging and closing may change errno, so the readdir error is kept and put back
                // for the caller.
                int saved = errno;
                g_warning("readdir failed %s: %s.\n", dir, g_strerror(saved));
                drov_dir_close(d);
                errno = saved;
                return -1;
            }
            break;
        }
        if (func(dir, name, data, &stop) < 0) {
            count = -1;
            break;
        }
        // Counted before stop is checked, so a callback that stops at the third entry gives 3.
        ++count;
        if (stop)
            break;
    }
    drov_dir_close(d);
    return count;
}

// Recurses with one open handle per level: files of 100 and 50 bytes, the second in a subfolder,
// give 150. A failure in a subfolder has already set error, so the levels above only pass on -1.
gint64 drov_calc_dir_size(const char *dir, GError **error)
{
    DrovDir *d = drov_dir_open(dir);
    if (!d) {
        g_set_error(error, g_quark_from_static_string("plexor"), 0,
                    "g_open() dir %s failed:%s\n", dir, g_strerror(errno));
        return -1;
    }
    gint64 total = 0;
    const char *name;
    while ((name = drov_dir_next(d, NULL)) != NULL) {
        g_autofree char *path = g_build_filename(dir, name, NULL);
        struct stat st;
        if (drov_lstat(path, &st) < 0) {
            g_set_error(error, g_quark_from_static_string("plexor"), 0,
                        "failed to stat on %s: %s\n", path, g_strerror(errno));
            total = -1;
            break;
        }
        // Links and special files hold no synced content.
        gint64 size = 0;
        if (S_ISREG(st.st_mode))
            size = st.st_size;
        else if (S_ISDIR(st.st_mode))
            size = drov_calc_dir_size(path, error);
        if (size < 0) {
            total = -1;
            break;
        }
        total += size;
    }
    drov_dir_close(d);
    return total;
}
