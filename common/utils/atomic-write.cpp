/*
 * Takes a DrovAtomicFile from temporary file to finished target: open or resume, writing to fd by
 * the caller, commit, clear. A set tmp_path means that the file still waits to be renamed or
 * removed; commit drops it after the rename, so a later clear finds nothing to delete. Folders are
 * created only after a call failed with ENOENT, and made_dirs then widens the final flush.
 * Clean-up after a failure runs under an ErrnoKeeper, so the caller sees the error that mattered.
 */
#include "common/utils/atomic-write.h"

#include "common/utils/file-access.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>

namespace {

// Keeps errno across clean-up calls that may change it.
struct ErrnoKeeper {
    // Taken at construction, so the object has to be declared before the first clean-up call.
    int saved = errno;
    ~ErrnoKeeper() { errno = saved; }
};

int make_parent(DrovAtomicFile *f, const char *path)
{
    g_autofree char *parent = g_path_get_dirname(path);
    if (drov_mkdir_with_parents(parent) < 0)
        return -1;
    f->made_dirs = TRUE;
    return 0;
}

int create_temp(char *tmp, int mode, int flags)
{
    size_t len = strlen(tmp);
    // mkstemp writes the chosen name over the template, so tmp then holds the real path.
    if (len >= 6 && strcmp(tmp + len - 6, "XXXXXX") == 0)
        return drov_mkstemp(tmp, O_RDWR | O_NOFOLLOW, mode);
    // A stale file of that name is removed only when there is one: most
    // writes find none, and the extra call per file adds up in a checkout.
    const int open_flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    int fd = drov_open(tmp, open_flags, mode);
    if (fd >= 0 || errno != EEXIST || (flags & DROV_ATOMIC_KEEP_EXISTING_TEMP))
        return fd;
    // ENOENT is fine here: someone else removed the stale file first. The second open still has
    // O_EXCL, so a file created in between fails with EEXIST.
    if (drov_unlink(tmp) < 0 && errno != ENOENT)
        return -1;
    return drov_open(tmp, open_flags, mode);
}

void start(DrovAtomicFile *f, const char *target, int flags)
{
    f->fd = -1;
    f->tmp_path = NULL;
    f->target = g_strdup(target);
    f->flags = flags;
    f->made_dirs = FALSE;
}

int rename_into_place(DrovAtomicFile *f)
{
    auto move = (f->flags & DROV_ATOMIC_NOREPLACE) ? drov_rename_noreplace
                                                  : drov_rename;
    if (move(f->tmp_path, f->target) == 0)
        return 0;
    // The temporary file exists by now, so ENOENT is taken to mean that the target's folder is
    // missing.
    if (errno != ENOENT || !(f->flags & DROV_ATOMIC_MAKE_PARENT) ||
        make_parent(f, f->target) < 0)
        return -1;
    return move(f->tmp_path, f->target);
}

// A folder this write created has its own entry in a folder above: one
// flush of the file system covers every level.
int sync_target_dir(DrovAtomicFile *f)
{
    g_autofree char *parent = g_path_get_dirname(f->target);
    return f->made_dirs ? drov_sync_filesystem(parent) : drov_sync_dir(parent);
}

}  // namespace

int drov_atomic_open(DrovAtomicFile *f, const char *target, const char *tmp,
                     int mode, int flags)
{
    start(f, target, flags);
    f->tmp_path = tmp ? g_strdup(tmp) : g_strconcat(target, ".XXXXXX", NULL);
    g_autofree char *name = g_strdup(f->tmp_path);
    f->fd = create_temp(f->tmp_path, mode, flags);
    if (f->fd < 0 && errno == ENOENT && (flags & DROV_ATOMIC_MAKE_PARENT) &&
        make_parent(f, f->tmp_path) == 0) {
        strcpy(f->tmp_path, name);  // a failed mkstemp spoils its template
        f->fd = create_temp(f->tmp_path, mode, flags);
    }
    if (f->fd >= 0)
        return 0;
    ErrnoKeeper keep;
    // Dropped before the clear, which would otherwise delete a file of that name although this
    // call did not create it.
    g_clear_pointer(&f->tmp_path, g_free);
    drov_atomic_clear(f);
    return -1;
}

int drov_atomic_resume(DrovAtomicFile *f, const char *target, const char *tmp,
                       gint64 offset, int flags)
{
    start(f, target, flags);
    f->tmp_path = g_strdup(tmp);
    // Without O_CREAT a missing partial file is an error, and without O_TRUNC the bytes before
    // offset stay.
    f->fd = drov_open(tmp, O_WRONLY | O_NOFOLLOW, 0);
    if (f->fd >= 0 && drov_seek(f->fd, offset, SEEK_SET) >= 0)
        return 0;
    ErrnoKeeper keep;
    drov_close(f->fd);  // the partial file stays for the next attempt
    f->fd = -1;
    g_clear_pointer(&f->tmp_path, g_free);
    drov_atomic_clear(f);
    return -1;
}

int drov_atomic_close(DrovAtomicFile *f)
{
    if (f->fd < 0)
        return 0;
    int ret = 0;
    if ((f->flags & DROV_ATOMIC_FSYNC) && drov_fsync(f->fd) < 0)
        ret = -1;
    else if (f->flags & DROV_ATOMIC_START_WRITEBACK)
        drov_start_writeback(f->fd);  // a hint: the flush decides
    ErrnoKeeper keep;
    // The first error wins: a failed close sets errno only when the flush before it had succeeded.
    if (drov_close(f->fd) < 0 && ret == 0) {
        keep.saved = errno;
        ret = -1;
    }
    f->fd = -1;
    return ret;
}

int drov_atomic_commit(DrovAtomicFile *f)
{
    // No temporary file is left after a successful commit, so a second one ends here.
    if (!f->tmp_path) {
        errno = EINVAL;
        return -1;
    }
    // A file whose flush or close failed may lack data, so it is not renamed.
    if (drov_atomic_close(f) < 0 || rename_into_place(f) < 0) {
        ErrnoKeeper keep;
        if (!(f->flags & DROV_ATOMIC_KEEP_TEMP)) {
            drov_unlink(f->tmp_path);
            g_clear_pointer(&f->tmp_path, g_free);
        }
        return -1;
    }
    g_clear_pointer(&f->tmp_path, g_free);
    // The target is already in place here; -1 now means only that its name may not survive a
    // crash.
    if (f->flags & DROV_ATOMIC_SYNC_DIR)
        return sync_target_dir(f);
    return 0;
}

void drov_atomic_clear(DrovAtomicFile *f)
{
    ErrnoKeeper keep;
    if (f->fd >= 0)
        drov_close(f->fd);
    f->fd = -1;
    if (f->tmp_path && !(f->flags & DROV_ATOMIC_KEEP_TEMP))
        drov_unlink(f->tmp_path);
    g_clear_pointer(&f->tmp_path, g_free);
    g_clear_pointer(&f->target, g_free);
}

int drov_atomic_write_file(const char *target, const char *tmp,
                           const void *data, size_t len, int mode, int flags)
{
    DrovAtomicFile f;
    if (drov_atomic_open(&f, target, tmp, mode, flags) < 0)
        return -1;
    int ret = 0;
    if (drov_write_full(f.fd, data, len) < 0 || drov_atomic_commit(&f) < 0)
        ret = -1;
    // After a commit this only frees the names; after a failed write it also closes and removes
    // the temporary file.
    drov_atomic_clear(&f);
    return ret;
}
