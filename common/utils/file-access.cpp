// File access with the daemon's reduced stat record.
#include "common/utils/file-access.h"
#include "common/utils/file-ops.h"

#include <errno.h>
#include <stdio.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Wraps file system calls for the rest of the program: reduced stat records, complete reads and
// writes, moves, flushes, locks and copies. Many of the calls that change the disk go through the
// table from drov_file_ops, looked up at the time of the call so that a replaced table takes
// effect, while reads and stat calls go straight to the system. Failure is mostly reported as a
// return value plus errno, so several cleanup paths save errno and restore it.
#define FILE_TIME_UNIX_EPOCH 116444736000000000LL
#define FILE_TIME_PER_SECOND 10000000LL

// Integer division drops the part below a second: 116444736010000000 and 116444736019999999 both
// give 1.
gint64 drov_file_time_to_unix(gint64 file_time)
{
    return (file_time - FILE_TIME_UNIX_EPOCH) / FILE_TIME_PER_SECOND;
}

// Exact inverse only for whole seconds: 1 gives 116444736010000000.
gint64 drov_unix_to_file_time(gint64 unix_time)
{
    return unix_time * FILE_TIME_PER_SECOND + FILE_TIME_UNIX_EPOCH;
}

// Only type, size and times: permission bits and inode data vary between
// systems and must not make a worktree file look changed.
// dev and ino (may be NULL) get the file's identity, which st leaves out.
static int fill_stat(int dirfd, const char *path, int flags, struct stat *st,
                     dev_t *dev = NULL, ino_t *ino = NULL)
{
    struct statx sx;
    // AT_SYMLINK_NOFOLLOW is added here, so no caller can get a link's target in a reduced record
    // by leaving the flag out. The inode is asked for only when the caller wants it.
    if (statx(dirfd, path, flags | AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_SIZE | STATX_ATIME | STATX_MTIME |
                  STATX_CTIME | STATX_BTIME | (ino ? STATX_INO : 0),
              &sx) < 0)
        return -1;
    if (dev)
        *dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    if (ino)
        *ino = (ino_t)sx.stx_ino;
    // Cleared first so that the fields not filled below are 0 and cannot differ between two
    // records of the same file.
    memset(st, 0, sizeof(*st));
    // A link or a special file reported as a regular file would be read
    // (and a link's target synced) as if it were the user's content.
    st->st_mode = sx.stx_mode & S_IFMT;
    st->st_size = S_ISREG(sx.stx_mode) ? (off_t)sx.stx_size : 0;
    st->st_atim.tv_sec = sx.stx_atime.tv_sec;
    st->st_atim.tv_nsec = sx.stx_atime.tv_nsec;
    // With its nanoseconds: the index tells two writes within one second
    // apart by them.
    st->st_mtim.tv_sec = sx.stx_mtime.tv_sec;
    st->st_mtim.tv_nsec = sx.stx_mtime.tv_nsec;
    // Creation time where the file system keeps one; a permission change
    // must not look like new content.
    const struct statx_timestamp &c =
        (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
    st->st_ctim.tv_sec = c.tv_sec;
    st->st_ctim.tv_nsec = c.tv_nsec;
    return 0;
}

int drov_stat(const char *path, struct stat *st)
{
    return fill_stat(AT_FDCWD, path, 0, st);
}

int drov_stat_from_find_data(const char *dir, const char *name,
                             struct stat *st)
{
    g_autofree char *path = g_build_filename(dir, name, NULL);
    return drov_stat(path, st);
}

// An empty path with AT_EMPTY_PATH makes statx describe the descriptor itself, so a rename after
// opening does not matter.
int drov_stat_fd(int fd, struct stat *st)
{
    if (fill_stat(fd, "", AT_EMPTY_PATH, st) < 0) {
        g_warning("Failed to get file time: %s.\n", g_strerror(errno));
        return -1;
    }
    return 0;
}

int drov_stat_fd_ident(int fd, struct stat *st, dev_t *dev, ino_t *ino)
{
    return fill_stat(fd, "", AT_EMPTY_PATH, st, dev, ino);
}

int drov_lstat(const char *path, struct stat *st)
{
    return lstat(path, st);
}

int drov_stat_follow(const char *path, struct stat *st)
{
    return stat(path, st);
}

int drov_fstat(int fd, struct stat *st)
{
    return fstat(fd, st);
}

// The link text alone proves nothing: another file may have taken the path since. The path is
// returned only when it is absolute, which rules out names such as those of pipes, and when device
// and inode match the open file. The caller frees it.
char *drov_fd_path(int fd)
{
    g_autofree char *link = g_strdup_printf("/proc/self/fd/%d", fd);
    char *path = g_file_read_link(link, NULL);
    struct stat at_path, open_file;
    // A deleted file reads as "<path> (deleted)": the check below drops it.
    if (path && (path[0] != '/' || lstat(path, &at_path) < 0 || fstat(fd, &open_file) < 0 ||
                 at_path.st_dev != open_file.st_dev || at_path.st_ino != open_file.st_ino))
        g_clear_pointer(&path, g_free);
    return path;
}

int drov_open(const char *path, int flags, int mode)
{
    return drov_file_ops()->open(path, flags | O_CLOEXEC, mode);
}

int drov_open_unnamed(const char *dir, int mode)
{
    // O_EXCL is left out on purpose of the later link: with O_TMPFILE it would forbid giving the
    // file a name.
    return drov_file_ops()->open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

int drov_link_fd(int fd, const char *to)
{
    return drov_file_ops()->link_fd(fd, to);
}

int drov_close(int fd)
{
    return close(fd);
}

int drov_mkstemp(char *tmpl, int flags, int mode)
{
    return g_mkstemp_full(tmpl, flags | O_CLOEXEC, mode);
}

gboolean drov_file_get_contents(const char *path, char **contents,
                                gsize *length, GError **error)
{
    return g_file_get_contents(path, contents, length, error);
}

FILE *drov_fopen(const char *path, const char *mode)
{
    return fopen(path, mode);
}

int drov_fclose(FILE *fp)
{
    return fclose(fp);
}

gboolean drov_file_test(const char *path, GFileTest test)
{
    return g_file_test(path, test);
}

int drov_open_existing(const char *path, int flags)
{
    // Bits 0 and 1 hold the access mode, so O_WRONLY (1) and O_RDWR (2) both open read-write.
    // Other bits in flags, O_TRUNC for example, are dropped.
    int access = (flags & 3) ? O_RDWR : O_RDONLY;
    return drov_open(path, access | O_NOFOLLOW, 0);
}

// The set is shared by all threads under the lock and grows by one path copy for each new link,
// kept until the process ends.
gboolean drov_note_skipped_link(const char *path)
{
    static GMutex lock;
    static GHashTable *seen;
    g_mutex_lock(&lock);
    if (!seen)
        seen = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    // The set owns the copy; for a path already present GLib frees the new one and returns FALSE.
    gboolean fresh = g_hash_table_add(seen, g_strdup(path));
    g_mutex_unlock(&lock);
    if (fresh)
        g_message("Skipping symbolic link %s: links are not synced.\n", path);
    return fresh;
}

int drov_create_or_truncate(const char *path, int flags, int mode)
{
    (void)flags;
    (void)mode;
    // Asks for 0666, from which the umask takes its bits.
    return drov_open(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
}

gint64 drov_seek(int fd, gint64 offset, int whence)
{
    return lseek(fd, offset, whence);
}

// A single read may return less than asked, so it repeats until count or the end. A result below
// count therefore means end of file, and 0 means nothing was left. After an error the file
// position may already have moved.
gssize drov_fd_read_full(int fd, void *buf, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = read(fd, (char *)buf + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// The offset advances with done: if 4 of 10 bytes at offset 100 arrive, the next call asks for 6
// at 104. The descriptor's own position is not used.
gssize drov_pread_full(int fd, void *buf, size_t count, gint64 offset)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = pread(fd, (char *)buf + done, count - done,
                          (off_t)(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += (size_t)n;
    }
    return (gssize)done;
}

// Writes everything, at offset (pwrite) or, for a negative offset, at the
// file position (write); count or -1.
static gssize write_all(int fd, const void *buf, size_t count, gint64 offset)
{
    const DrovFileOps *ops = drov_file_ops();
    size_t done = 0;
    while (done < count) {
        const char *from = (const char *)buf + done;
        // A short write goes on from the first unwritten byte; in offset mode the target moves by
        // the same done, so data and position stay in step.
        ssize_t n = offset < 0 ? ops->write(fd, from, count - done)
                               : ops->pwrite(fd, from, count - done, (off_t)(offset + done));
        // A signal arrived before anything was written, so the same piece is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;  // no progress, no error: never loop on it
        if (n <= 0)
            return -1;
        done += n;
    }
    return count;
}

gssize drov_write_full(int fd, const void *buf, size_t count)
{
    return write_all(fd, buf, count, -1);
}

// The offset must be 0 or more: a negative one selects writing at the file position in write_all.
gssize drov_pwrite_full(int fd, const void *buf, size_t count, gint64 offset)
{
    return write_all(fd, buf, count, offset);
}

int drov_fsync(int fd)
{
    return drov_file_ops()->fsync(fd);
}

int drov_start_writeback(int fd)
{
    // Offset 0 with length 0 covers the file from its start to its end.
    return sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int drov_start_writeback_range(int fd, gint64 offset, gint64 len)
{
    // As in the call above, a len of 0 reaches to the end of the file rather than covering
    // nothing.
    return sync_file_range(fd, (off_t)offset, (off_t)len, SYNC_FILE_RANGE_WRITE);
}

// Opens a folder for a flush, calls flush and closes it, keeping errno.
static int with_dir_fd(const char *path, int (*flush)(int))
{
    int fd = drov_open(path, O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0)
        return -1;
    int ret = flush(fd);
    // close may overwrite errno, and the caller needs the one from the flush.
    int saved = errno;
    close(fd);
    errno = saved;
    return ret < 0 ? -1 : 0;
}

int drov_sync_dir(const char *path)
{
    return with_dir_fd(path, drov_file_ops()->fsync);
}

int drov_sync_filesystem(const char *path)
{
    return with_dir_fd(path, drov_file_ops()->syncfs);
}

int drov_mkdir(const char *path, int mode)
{
    (void)mode;
    return drov_file_ops()->mkdir(path, 0777);
}

int drov_mkdir_with_parents(const char *path)
{
    g_autofree char *p = g_strdup(path);
    size_t len = strlen(p);
    // Strips trailing separators of both kinds but keeps the first character, so "/a/b//" becomes
    // "/a/b" and "/" stays.
    while (len > 1 && (p[len - 1] == '/' || p[len - 1] == '\\'))
        p[--len] = '\0';
    return g_mkdir_with_parents(p, 0755);
}

int drov_rename(const char *from, const char *to)
{
    return drov_file_ops()->rename(from, to, 0);
}

int drov_rename_noreplace(const char *from, const char *to)
{
    const DrovFileOps *ops = drov_file_ops();
    if (ops->rename(from, to, RENAME_NOREPLACE) == 0)
        return 0;
    // Only errors that can mean the flag is not supported lead to the fallback; others, EEXIST
    // among them, are final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    // File systems without RENAME_NOREPLACE: link() refuses an existing
    // target atomically (files only).
    if (ops->link(from, to) < 0)
        return -1;
    // For a moment the file has both names. If the old one cannot be removed, the new one is taken
    // away again, so a failed move leaves the file where it was.
    if (ops->unlink(from) < 0) {
        int saved = errno;
        ops->unlink(to);
        errno = saved;
        return -1;
    }
    return 0;
}

int drov_link(const char *src, const char *dst)
{
    return drov_file_ops()->link(src, dst);
}

int drov_unlink(const char *path)
{
    return drov_file_ops()->unlink(path);
}

int drov_remove_dir(const char *path)
{
    return drov_file_ops()->rmdir(path);
}

gboolean drov_path_exists(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

int drov_chmod(const char *path, int mode)
{
    return chmod(path, mode);
}

int drov_fchmod(int fd, int mode)
{
    return fchmod(fd, mode);
}

int drov_try_lock_exclusive(int fd)
{
    // An flock lock belongs to the open file, not the process: duplicated descriptors share it,
    // and it goes when the last of them is closed or it is unlocked.
    return flock(fd, LOCK_EX | LOCK_NB);
}

int drov_check_directory(const char *path)
{
    struct stat st;
    // drov_stat does not follow links, so a link to a directory fails this check.
    return (drov_stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? 0 : -1;
}

// The access time is left as it is.
static void only_mtime(struct timespec times[2], gint64 mtime)
{
    times[0].tv_sec = 0;
    // The kernel ignores tv_sec here and keeps the current access time.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = mtime;
    // Times are set in whole seconds, which clears any nanoseconds the file had.
    times[1].tv_nsec = 0;
}

int drov_set_file_mtime(const char *path, gint64 mtime)
{
    struct timespec times[2];
    only_mtime(times, mtime);
    // The link's own time, matching drov_stat, which does not follow links.
    if (utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) < 0) {
        g_warning("Failed to set file time for %s: %s.\n", path,
                  g_strerror(errno));
        return -1;
    }
    return 0;
}

int drov_set_fd_mtime(int fd, gint64 mtime)
{
    struct timespec times[2];
    only_mtime(times, mtime);
    if (futimens(fd, times) < 0) {
        g_warning("Failed to set file time: %s.\n", g_strerror(errno));
        return -1;
    }
    return 0;
}

// Works from the current positions of both descriptors. A file of 10000 bytes is copied as 8192,
// then 1808, and a last read of 0 ends the loop.
int drov_copy_descriptor(int from_fd, int to_fd)
{
    char buf[8192];
    for (;;) {
        gssize n = drov_fd_read_full(from_fd, buf, sizeof(buf));
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        if (drov_write_full(to_fd, buf, n) < 0)
            return -1;
    }
}

int drov_copy_to_new_file(const char *from, const char *to)
{
    int in = drov_open(from, O_RDONLY, 0);
    if (in < 0)
        return -1;
    // O_EXCL makes the check and the creation one step, so an existing target is never
    // overwritten.
    int out = drov_open(to, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (out < 0) {
        int saved = errno;
        close(in);
        errno = saved;
        // The existing target counts as success without its content being compared.
        return saved == EEXIST ? 0 : -1;
    }
    int rc = drov_copy_descriptor(in, out);
    int saved = errno;
    close(in);
    // Some file systems report a failed write only at close, so this result decides too. An
    // earlier copy error keeps its own errno.
    if (close(out) < 0 && rc == 0) {
        rc = -1;
        saved = errno;
    }
    if (rc < 0) {
        unlink(to);  // a half copy must not pass for the file
        errno = saved;
    }
    return rc;
}
