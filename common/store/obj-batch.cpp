#include "common/store/obj-batch.h"

#include "common/store/obj-store.h"
#include "common/store/store-fanout.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

struct DrovObjBatch {
    int dir_fd;      // the store's folder
    int tmp_fd;      // the temporary files' folder; -1: beside the objects
    gboolean sized;  // an object held counts only at the size written
    char *dir;       // the store's path, for messages
};

namespace {

// Tries this many temporary names before giving up: each is random, so a
// clash means a leftover of the same name, not a pattern.
const int kTempTries = 16;

int open_dir(const char *dir)
{
    int fd = open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT || drov_mkdir_with_parents(dir) < 0)
        return fd;
    return open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// "<name>.XXXXXX" with a random suffix, as mkstemp names: name is the
// object's "<id[0..1]>/<id[2..]>" beside it, its whole id in a folder of
// temporary files.
void temp_name(const char *name, char out[64])
{
    static const char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    size_t n = strlen(name);
    memcpy(out, name, n);
    out[n] = '.';
    for (int i = 1; i <= 6; i++)
        out[n + i] = kChars[g_random_int_range(0, (gint32)sizeof(kChars) - 1)];
    out[n + 7] = '\0';
}

int temp_dir_fd(const DrovObjBatch *b)
{
    return b->tmp_fd >= 0 ? b->tmp_fd : b->dir_fd;
}

// The object's fan-out folder, made on the first miss rather than looked
// for before every object.
int make_fanout(DrovObjBatch *b, const char *name)
{
    char sub[3] = {name[0], name[1], '\0'};
    return mkdirat(b->dir_fd, sub, 0755) < 0 && errno != EEXIST ? -1 : 0;
}

// A new temporary file for the object obj_id at name.
int create_temp(DrovObjBatch *b, const char *obj_id, const char *name, char tmp[64])
{
    gboolean made = FALSE;
    gboolean beside = b->tmp_fd < 0;
    for (int i = 0; i < kTempTries; i++) {
        temp_name(beside ? name : obj_id, tmp);
        int fd = openat(temp_dir_fd(b), tmp,
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
            return fd;
        if (errno == EEXIST)
            continue;
        if (errno != ENOENT || made || !beside || make_fanout(b, name) < 0)
            return -1;
        made = TRUE;
        i--;  // the miss was the folder's, not the name's
    }
    errno = EEXIST;
    return -1;
}

int open_dir_fd(const char *dir)
{
    int fd = open_dir(dir);
    if (fd < 0)
        g_warning("[obj backend] Failed to open object folder %s: %s.\n", dir,
                  g_strerror(errno));
    return fd;
}

DrovObjBatch *batch_new(int dir_fd, int tmp_fd, gboolean sized, char *dir)
{
    DrovObjBatch *b = g_new0(DrovObjBatch, 1);
    b->dir_fd = dir_fd;
    b->tmp_fd = tmp_fd;
    b->sized = sized;
    b->dir = dir;
    return b;
}

}  // namespace

DrovObjBatch *drov_obj_batch_open(DrovObjStore *store, const char *store_id,
                                  int version)
{
    if (!is_uuid_valid(store_id))
        return NULL;
    g_autofree char *dir = drov_obj_store_root(store, store_id, version);
    int fd = open_dir_fd(dir);
    return fd < 0 ? NULL : batch_new(fd, -1, FALSE, g_steal_pointer(&dir));
}

DrovObjBatch *drov_obj_batch_open_blocks(const char *dir, const char *tmp_dir)
{
    int fd = open_dir_fd(dir);
    if (fd < 0)
        return NULL;
    int tmp_fd = open_dir_fd(tmp_dir);
    if (tmp_fd < 0) {
        close(fd);
        return NULL;
    }
    return batch_new(fd, tmp_fd, TRUE, g_strdup(dir));
}

namespace {

// A whole object at name: one a crash left empty (or, where the size
// tells, short) does not count.
gboolean holds_object(DrovObjBatch *b, const char *name, int len)
{
    struct stat st;
    return fstatat(b->dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_size > 0 && (!b->sized || st.st_size == len);
}

int move_temp(DrovObjBatch *b, const char *tmp, const char *name, gboolean replace)
{
    return replace ? renameat(temp_dir_fd(b), tmp, b->dir_fd, name)
                   : renameat2(temp_dir_fd(b), tmp, b->dir_fd, name, RENAME_NOREPLACE);
}

// The temporary file takes the name, its fan-out folder made on the first
// miss when the temporary file was not beside it.
int rename_temp(DrovObjBatch *b, const char *tmp, const char *name, gboolean replace)
{
    if (move_temp(b, tmp, name, replace) == 0)
        return 0;
    if (errno != ENOENT || b->tmp_fd < 0 || make_fanout(b, name) < 0)
        return -1;
    return move_temp(b, tmp, name, replace);
}

// The written temporary file takes its name: always (replace), or only
// where the store holds no whole object (the temporary file then goes).
int take_name(DrovObjBatch *b, const char *tmp, const char *name, int len, gboolean replace)
{
    if (!replace) {
        if (rename_temp(b, tmp, name, FALSE) == 0)
            return 0;
        // EEXIST, or a file system that cannot refuse an existing name:
        // the object there decides.
        if (errno != EEXIST && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return -1;
        if (holds_object(b, name, len)) {
            unlinkat(temp_dir_fd(b), tmp, 0);
            return 0;
        }
    }
    return rename_temp(b, tmp, name, TRUE);
}

int write_object(DrovObjBatch *b, const char *obj_id, const void *data, int len,
                 gboolean replace)
{
    if (!is_object_id_valid(obj_id) || len < 0) {
        errno = EINVAL;
        return -1;
    }
    char name[64], tmp[64];
    g_snprintf(name, sizeof(name), "%.2s/%s", obj_id, obj_id + 2);
    int fd = create_temp(b, obj_id, name, tmp);
    if (fd >= 0) {
        gboolean ok = drov_write_full(fd, data, (size_t)len) == (gssize)len;
        if (ok && len >= DROV_WRITEBACK_MIN)
            drov_start_writeback(fd);
        int err = ok ? 0 : errno;
        if (close(fd) < 0 && ok) {
            ok = FALSE;
            err = errno;
        }
        if (ok && take_name(b, tmp, name, len, replace) == 0)
            return 0;
        if (ok)
            err = errno;
        unlinkat(temp_dir_fd(b), tmp, 0);
        errno = err;
    }
    int saved = errno;
    g_warning("[obj batch] Failed to write %s in %s: %s.\n", obj_id, b->dir,
              g_strerror(saved));
    errno = saved;
    return -1;
}

}  // namespace

int drov_obj_batch_write(DrovObjBatch *b, const char *obj_id, const void *data,
                         int len)
{
    return write_object(b, obj_id, data, len, TRUE);
}

int drov_obj_batch_write_new(DrovObjBatch *b, const char *obj_id, const void *data,
                             int len)
{
    return write_object(b, obj_id, data, len, FALSE);
}

void drov_obj_batch_close(DrovObjBatch *b)
{
    if (!b)
        return;
    close(b->dir_fd);
    if (b->tmp_fd >= 0)
        close(b->tmp_fd);
    g_free(b->dir);
    g_free(b);
}
