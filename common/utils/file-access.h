#pragma once
// File access. Every function sets errno on failure and returns -1 (or
// FALSE/NULL); the stat record is the daemon's own reduced form.
#include <glib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

// Stat record: st_mode is the file type alone (no permission bits):
// S_IFDIR, S_IFREG, or for anything else its own type (S_IFLNK, S_IFIFO,
// ...), never S_IFREG. st_size is the size of a regular file (0 for
// everything else), st_atime/st_mtime/st_ctime Unix seconds with st_ctime
// the creation time where the file system keeps one. All other fields are
// 0. Symbolic links are not followed: a link is reported as S_IFLNK.
int drov_stat(const char *path, struct stat *st);
// Same for entry name inside directory dir.
int drov_stat_from_find_data(const char *dir, const char *name,
                             struct stat *st);
// Same for an open descriptor.
int drov_stat_fd(int fd, struct stat *st);
// drov_stat_fd, and the file's identity (device and inode, which the
// record leaves 0) from the same call: a check that the file is still the
// one at a path costs no second stat of the descriptor.
int drov_stat_fd_ident(int fd, struct stat *st, dev_t *dev, ino_t *ino);

// Windows file time (100 ns since 1601) <-> Unix seconds.
gint64 drov_file_time_to_unix(gint64 file_time);
gint64 drov_unix_to_file_time(gint64 unix_time);

// The system's own stat record, for checks that need more than the reduced
// one (permission bits, inode, nanoseconds). drov_lstat does not follow a
// symbolic link, drov_stat_follow does.
int drov_lstat(const char *path, struct stat *st);
int drov_stat_follow(const char *path, struct stat *st);
int drov_fstat(int fd, struct stat *st);
// Where the open file fd is now (it may have been moved since it was
// opened); NULL when that cannot be told or it is deleted.
char *drov_fd_path(int fd);

// open(2) and close(2); descriptors are always close-on-exec.
int drov_open(const char *path, int flags, int mode);
int drov_close(int fd);
// A new file in folder dir that has no name yet, opened read-write: it
// takes one with drov_link_fd, and is gone when closed without. -1 with
// EOPNOTSUPP, EISDIR or EINVAL where the file system or kernel cannot make
// one, ENOENT when dir is missing.
int drov_open_unnamed(const char *dir, int mode);
// Names the unnamed file fd to (a hard link); EEXIST when to exists.
int drov_link_fd(int fd, const char *to);
// Creates a uniquely named file from tmpl, whose last six characters are
// "XXXXXX" (replaced by the name chosen); close-on-exec.
int drov_mkstemp(char *tmpl, int flags, int mode);
// Whole content of a file (following links); FALSE with error set.
gboolean drov_file_get_contents(const char *path, char **contents,
                                gsize *length, GError **error);
// stdio stream, for line-oriented files such as logs.
FILE *drov_fopen(const char *path, const char *mode);
int drov_fclose(FILE *fp);
// g_file_test(): follows symbolic links.
gboolean drov_file_test(const char *path, GFileTest test);

// Open an existing file, read-only, or read-write when (flags & 3) != 0.
// A symbolic link is not followed: -1 with ELOOP.
int drov_open_existing(const char *path, int flags);

// Symbolic links in a worktree are skipped, never read through. Logs that
// path is skipped the first time it is seen in this process; TRUE then.
gboolean drov_note_skipped_link(const char *path);
// Create or truncate; opened read-write. Mode is not used.
int drov_create_or_truncate(const char *path, int flags, int mode);

gint64 drov_seek(int fd, gint64 offset, int whence);
// Reads until count or end of file; returns the count read or -1.
gssize drov_fd_read_full(int fd, void *buf, size_t count);
// Reads count bytes at offset, less only at the end of the file; the count
// read or -1.
gssize drov_pread_full(int fd, void *buf, size_t count, gint64 offset);
// Writes everything; returns count or -1.
gssize drov_write_full(int fd, const void *buf, size_t count);
// The same at offset, the file position untouched.
gssize drov_pwrite_full(int fd, const void *buf, size_t count, gint64 offset);

// Data of one file to the disk.
int drov_fsync(int fd);
// Starts writing the file's data to the disk without waiting for it, so
// that a later flush finds less left to do. Guarantees nothing by itself.
int drov_start_writeback(int fd);
// A store file written whole of at least this many bytes (a large block)
// starts its writeback at once, while the next ones are made: the flush
// before the commit that names them then finds little left, and the
// writer never has gigabytes of dirty pages to wait behind. Smaller ones
// are left to that flush, which writes them out together.
#define DROV_WRITEBACK_MIN (1024 * 1024)
// The same for len bytes at offset.
int drov_start_writeback_range(int fd, gint64 offset, gint64 len);
// A folder's entries to the disk (a rename or a new file in it).
int drov_sync_dir(const char *path);
// Everything written to the file system holding path.
int drov_sync_filesystem(const char *path);

int drov_mkdir(const char *path, int mode);
int drov_mkdir_with_parents(const char *path);
// Moves, replacing an existing target.
int drov_rename(const char *from, const char *to);
// Moves only when the target does not exist (EEXIST otherwise).
int drov_rename_noreplace(const char *from, const char *to);
// A second name for a file (hard link); EEXIST when dst exists.
int drov_link(const char *src, const char *dst);
int drov_unlink(const char *path);
int drov_remove_dir(const char *path);  // empty directory only
gboolean drov_path_exists(const char *path);  // a link counts itself
int drov_chmod(const char *path, int mode);
// Takes the exclusive advisory lock of an open file without waiting;
// EWOULDBLOCK when another holds it.
int drov_try_lock_exclusive(int fd);
int drov_fchmod(int fd, int mode);
int drov_check_directory(const char *path);  // 0 when a directory
// Sets only the modification time; works on directories too. Symbolic
// links are not followed.
int drov_set_file_mtime(const char *path, gint64 mtime);
// The same on an open file: no path to look up.
int drov_set_fd_mtime(int fd, gint64 mtime);

// Copies the rest of from_fd to to_fd; 0 or -1.
int drov_copy_descriptor(int from_fd, int to_fd);
// Copies to a file created exclusively; an existing target counts as done.
int drov_copy_to_new_file(const char *from, const char *to);

// Sum of regular file sizes below dir (symlinks not followed); -1 with error.
gint64 drov_calc_dir_size(const char *dir, GError **error);
