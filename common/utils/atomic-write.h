#pragma once
// Writing a file so that it appears whole or not at all: the content goes
// to a temporary file on the same file system, which then takes the
// target's name in one rename. Readers see the old file or the new one,
// never a part of either.
//
// Functions return 0, or -1 with errno set; they log nothing, the caller
// knows what the file is.
#include <glib.h>
#include <stddef.h>

enum {
    // Fail with EEXIST when the target exists instead of replacing it.
    DROV_ATOMIC_NOREPLACE = 1 << 0,
    // Flush the file's data before it takes the name. Stores leave this
    // out and flush their file system once before anything names the files.
    DROV_ATOMIC_FSYNC = 1 << 1,
    // Flush the target's folder after the rename, so that the name survives
    // a crash (the file system, when this write had to create folders).
    DROV_ATOMIC_SYNC_DIR = 1 << 2,
    // Create the folder of the temporary file or of the target when it is
    // missing, on the first miss rather than checking before every write.
    DROV_ATOMIC_MAKE_PARENT = 1 << 3,
    // The temporary file (tmp_path) is the caller's to remove: neither a
    // failed commit nor drov_atomic_clear() removes it (a transfer to resume).
    DROV_ATOMIC_KEEP_TEMP = 1 << 4,
    // Without DROV_ATOMIC_FSYNC: start writing the data out when the file
    // is closed, so that a later flush of many such files finds most of it
    // on its way to the disk already.
    DROV_ATOMIC_START_WRITEBACK = 1 << 5,
    // Fail with EEXIST when a file has the temporary file's name, instead
    // of removing it first: the name may belong to someone else.
    DROV_ATOMIC_KEEP_EXISTING_TEMP = 1 << 6,
};

typedef struct DrovAtomicFile {
    int fd;          // write the content here; -1 once closed
    char *tmp_path;  // NULL once it took the target's name or was removed
    char *target;
    int flags;
    gboolean made_dirs;  // folders were created on the way
} DrovAtomicFile;

// Creates the temporary file for target, opened read-write with permission
// bits mode. tmp names it: NULL for a unique "<target>.XXXXXX" beside the
// target; a name ending in "XXXXXX" is a template for a unique name (in
// another folder of the same file system, say); any other name is used as
// it is, after removing a stale file of that name (unless
// DROV_ATOMIC_KEEP_EXISTING_TEMP). Symbolic links are not followed.
int drov_atomic_open(DrovAtomicFile *f, const char *target, const char *tmp,
                     int mode, int flags);

// Reopens the existing temporary file tmp to go on writing at offset (an
// interrupted transfer). Symbolic links are not followed.
int drov_atomic_resume(DrovAtomicFile *f, const char *target, const char *tmp,
                       gint64 offset, int flags);

// Flushes (DROV_ATOMIC_FSYNC) and closes the temporary file; 0 when it is
// closed already.
int drov_atomic_close(DrovAtomicFile *f);

// Closes the temporary file and renames it onto the target as the flags
// ask. The temporary file is removed on failure unless DROV_ATOMIC_KEEP_TEMP.
int drov_atomic_commit(DrovAtomicFile *f);

// Closes and removes (see DROV_ATOMIC_KEEP_TEMP) a temporary file that did
// not take the target's name, and frees the names. Safe after commit and on a zeroed record
// with fd -1.
void drov_atomic_clear(DrovAtomicFile *f);

// The whole of data as target in one call: open, write, commit, clear.
int drov_atomic_write_file(const char *target, const char *tmp,
                           const void *data, size_t len, int mode, int flags);
