// Read-only marking with permission bits.
#include "platform/readonly-mark.h"
#include "platform/file-stream.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace {

constexpr const char *kStream = "drov-perm";
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// The stored mark: "<perm> <write bits taken away, octal>".
struct Mark {
    // 0 means no mark; otherwise one of the two DROV_PATH_PERM values.
    int perm = 0;
    mode_t taken = 0;
    bool no_streams = false;  // the file system keeps no extended attributes
};

// Absent, empty and malformed marks all come back with perm 0, so callers need no separate error
// path; only `no_streams` tells a file system without attributes apart.
Mark read_mark(const char *path)
{
    Mark mark;
    // Zero-filled and read one byte short, so that sscanf always finds a terminator.
    char buf[32] = {0};
    gssize n = drov_read_file_stream(path, kStream, buf, sizeof(buf) - 1);
    if (n < 0 && errno == ENOTSUP)
        mark.no_streams = true;
    if (n <= 0)
        return mark;
    unsigned int taken = 0;
    // A mark holding only the first number is accepted, with no bits taken. The fresh Mark drops a
    // perm value that was parsed but is out of range.
    if (sscanf(buf, "%d %o", &mark.perm, &taken) < 1 ||
        (mark.perm != DROV_PATH_PERM_RO && mark.perm != DROV_PATH_PERM_RW))
        return Mark{};
    // The mask lets the stored text give back write bits only, not setuid, for example.
    mark.taken = taken & kWriteBits;
    return mark;
}

int write_mark(const char *path, const Mark &mark)
{
    char buf[32];
    int len = snprintf(buf, sizeof(buf), "%d %o", mark.perm, (unsigned)mark.taken);
    if (drov_write_file_stream(path, kStream, buf, len) == 0 || errno == ENOTSUP)
        return 0;  // without xattrs the bits alone carry the mark
    return -1;
}

// Marking 0664 read-only takes 0220, leaves 0444 and stores "1 220". Marking it again first
// rebuilds 0664 and so takes 0220 once more, not 0. Read-write then yields 0664 and stores "2 0".
int apply_one(const char *path, const struct stat *st, int perm)
{
    Mark old = read_mark(path);
    // Bits taken by an earlier read-only mark come back first, so a mark
    // never doubles and read-write after read-only restores the user's bits.
    mode_t mode = (st->st_mode & 07777) | (old.perm == DROV_PATH_PERM_RO ? old.taken : 0);
    Mark mark;
    mark.perm = perm;
    if (perm == DROV_PATH_PERM_RO) {
        mark.taken = mode & kWriteBits;
        mode &= ~kWriteBits;
    } else {
        mode |= S_IWUSR;
    }
    if (chmod(path, mode) < 0) {
        g_warning("Failed to set permission of %s: %s.\n", path, g_strerror(errno));
        return -1;
    }
    return write_mark(path, mark);
}

int unset_one(const char *path, const struct stat *st, int)
{
    Mark old = read_mark(path);
    // With no record of the bits taken, only the owner's write bit can be given back: 0444 becomes
    // 0644. With a stored "1 220" the same file returns to 0664 below.
    if (old.no_streams)
        return chmod(path, (st->st_mode & 07777) | S_IWUSR);
    if (!old.perm)
        return 0;
    // A read-write mark took nothing, so the mode stays as it is. The mark is removed only after
    // chmod succeeds; a failure keeps it, and a later call can still restore the bits.
    if (old.perm == DROV_PATH_PERM_RO &&
        chmod(path, (st->st_mode & 07777) | old.taken) < 0) {
        g_warning("Failed to restore permission of %s: %s.\n", path, g_strerror(errno));
        return -1;
    }
    // ENODATA means that the mark is already gone, which is the wanted result.
    if (drov_remove_file_stream(path, kStream) < 0 && errno != ENODATA &&
        errno != ENOTSUP)
        return -1;
    return 0;
}

typedef int (*MarkFunc)(const char *path, const struct stat *st, int perm);

// Children first: a read-only folder could not be listed for writing later.
int walk(const char *path, MarkFunc func, int perm, gboolean recursive, gboolean top)
{
    struct stat st;
    // lstat() shows a link as itself, so the walk never leaves the tree through one and chmod() is
    // not applied to a link's target.
    if (lstat(path, &st) < 0) {
        g_warning("Failed to stat %s: %s.\n", path, g_strerror(errno));
        return -1;
    }
    if (S_ISLNK(st.st_mode)) {
        if (top)
            g_warning("Refusing to mark symbolic link %s.\n", path);
        return top ? -1 : 0;
    }
    int ret = 0;
    if (recursive && S_ISDIR(st.st_mode)) {
        DIR *d = opendir(path);
        if (!d)
            return -1;
        struct dirent *ent;
        while ((ent = readdir(d)) != NULL) {
            if (strcmp(ent->d_name, ".") == 0 || strcmp(ent->d_name, "..") == 0)
                continue;
            g_autofree char *child = g_strconcat(path, "/", ent->d_name, NULL);
            // A failure is remembered but the siblings are still handled, so -1 means that at
            // least one entry failed, not that nothing changed.
            if (walk(child, func, perm, TRUE, FALSE) < 0)
                ret = -1;
        }
        closedir(d);
    }
    if (func(path, &st, perm) < 0)
        ret = -1;
    return ret;
}

}  // namespace

int drov_set_path_permission(const char *path, int perm, gboolean recursive)
{
    if (perm != DROV_PATH_PERM_RO && perm != DROV_PATH_PERM_RW) {
        g_warning("%s: assertion 'perm == DROV_PATH_PERM_RO || perm == DROV_PATH_PERM_RW' failed\n",
                  G_STRFUNC);
        return -1;
    }
    g_debug("set permission for %s, perm: %d, recursive: %d\n", path, perm, recursive);
    return walk(path, apply_one, perm, recursive, TRUE);
}

int drov_unset_path_permission(const char *path, gboolean recursive)
{
    g_debug("unset permission for %s, recursive: %d\n", path, recursive);
    // unset_one() ignores the 0; it only fills the shared MarkFunc signature.
    return walk(path, unset_one, 0, recursive, TRUE);
}

int drov_get_path_permission(const char *path)
{
    struct stat st;
    if (lstat(path, &st) < 0 || S_ISLNK(st.st_mode))
        return 0;
    Mark mark = read_mark(path);
    // Where marks can be stored, only the mark counts: a file its user made read-only by hand
    // gives 0. The fallback below cannot tell these apart and never reports read-write.
    if (!mark.no_streams)
        return mark.perm;
    // Without extended attributes the bits alone tell.
    return (st.st_mode & S_IWUSR) ? 0 : DROV_PATH_PERM_RO;
}
