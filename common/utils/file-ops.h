#pragma once
// The system calls under the file-access functions that change what is on
// disk, in one table. The daemon and the store write, flush, rename and
// remove files, read folders and open databases only through these; a
// test replaces the table to make one of the calls fail (a full disk, an
// I/O error) and checks what follows.
#include <dirent.h>
#include <sys/types.h>

struct sqlite3;

struct DrovFileOps {
    int (*open)(const char *path, int flags, int mode);
    ssize_t (*write)(int fd, const void *buf, size_t count);
    ssize_t (*pwrite)(int fd, const void *buf, size_t count, off_t offset);
    int (*fsync)(int fd);
    int (*syncfs)(int fd);
    // renameat2 flags: 0, or RENAME_NOREPLACE.
    int (*rename)(const char *from, const char *to, unsigned int flags);
    int (*link)(const char *from, const char *to);
    int (*unlink)(const char *path);
    int (*mkdir)(const char *path, int mode);
    int (*rmdir)(const char *path);
    DIR *(*opendir)(const char *path);
    // sqlite3_open_v2's arguments (no VFS); NULL in the system table, which
    // leaves the opening to SQLite (this library does not link it).
    int (*open_db)(const char *path, sqlite3 **db, int flags);
    // Names the open unnamed file fd (see drov_open_unnamed) to; EEXIST
    // when something is there.
    int (*link_fd)(int fd, const char *to);
};

// The calls of the C library.
extern const DrovFileOps drov_system_file_ops;

// The table in use: drov_system_file_ops unless a test set another.
const DrovFileOps *drov_file_ops(void);
// NULL goes back to the system's calls. Set while no file call runs.
void drov_file_ops_set_for_tests(const DrovFileOps *ops);
