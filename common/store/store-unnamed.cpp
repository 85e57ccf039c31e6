/*
 * Writes store files through descriptors that stay nameless until the content is complete, then
 * links them into place. Opening finds out whether this works and records a refusal in g_state for
 * the whole process, so later opens fail at once with EOPNOTSUPP. Linking tries the target's name
 * directly and takes the detour over a temporary name and a rename only when that name is taken.
 */
#include "common/store/store-unnamed.h"

#include "common/utils/file-access.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>

namespace {

// Off once the file system refused O_TMPFILE, or when /proc is missing.
std::atomic<int> g_state{-1};  // -1 not yet known, 0 off, 1 on

bool enabled()
{
    int state = g_state.load();
    if (state < 0) {
        state = access("/proc/self/fd", X_OK) == 0 ? 1 : 0;
        // Stored only while the state is still unknown, so that this probe does not overwrite a
        // refusal recorded by another thread in the meantime.
        int unknown = -1;
        g_state.compare_exchange_strong(unknown, state);
    }
    return state == 1;
}

// The errors by which open() says it has no O_TMPFILE here.
bool unsupported(int err)
{
    // A kernel that does not know O_TMPFILE sees a directory being opened for writing, hence
    // EISDIR.
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

int open_in(const char *dir, int mode)
{
    return drov_open(dir, O_TMPFILE | O_RDWR, mode);
}

int link_fd(int fd, const char *target)
{
    char proc[64];
    snprintf(proc, sizeof(proc), "/proc/self/fd/%d", fd);
    // The /proc entry is a symbolic link; the flag makes linkat name the open file behind it.
    return linkat(AT_FDCWD, proc, AT_FDCWD, target, AT_SYMLINK_FOLLOW);
}

// Replaces target: a unique name in tmp_dir first, then one rename.
int link_over(int fd, const char *target, const char *tmp_dir)
{
    g_autofree char *base = g_path_get_basename(target);
    // linkat cannot replace an existing name, but rename can. A clash of random names just draws
    // another, up to 16 times.
    for (int attempt = 0; attempt < 16; attempt++) {
        g_autofree char *tmp = g_strdup_printf("%s/%s.%08x", tmp_dir, base,
                                               g_random_int());
        if (link_fd(fd, tmp) < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        if (drov_rename(tmp, target) == 0)
            return 0;
        int saved = errno;
        drov_unlink(tmp);
        errno = saved;
        return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

int store_unnamed_open(const char *target, int mode)
{
    if (!enabled()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    g_autofree char *dir = g_path_get_dirname(target);
    int fd = open_in(dir, mode);
    if (fd < 0 && errno == ENOENT && drov_mkdir_with_parents(dir) == 0)
        fd = open_in(dir, mode);
    if (fd < 0 && unsupported(errno)) {
        g_state.store(0);
        errno = EOPNOTSUPP;
    }
    return fd;
}

int store_unnamed_link(int fd, const char *target, const char *tmp_dir)
{
    if (link_fd(fd, target) == 0)
        return 0;
    if (errno != EEXIST)
        return -1;
    return link_over(fd, target, tmp_dir);
}

int store_unnamed_write(const char *target, const char *tmp_dir,
                        const void *data, size_t len, int mode)
{
    int fd = store_unnamed_open(target, mode);
    if (fd < 0)
        return -1;
    int ret = 0;
    if (drov_write_full(fd, data, len) < 0 ||
        store_unnamed_link(fd, target, tmp_dir) < 0)
        ret = -1;
    int saved = errno;
    drov_close(fd);
    errno = saved;
    return ret;
}

void store_unnamed_set_enabled(gboolean on)
{
    // Turning it on returns to "not yet known", so the next open probes again.
    g_state.store(on ? -1 : 0);
}
