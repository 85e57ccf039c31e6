#include "common/utils/file-ops.h"

#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int system_open(const char *path, int flags, int mode)
{
    return open(path, flags, mode);
}

int system_rename(const char *from, const char *to, unsigned int flags)
{
    return flags ? renameat2(AT_FDCWD, from, AT_FDCWD, to, flags) : rename(from, to);
}

int system_mkdir(const char *path, int mode)
{
    return mkdir(path, (mode_t)mode);
}

// A file opened with O_TMPFILE is named by its descriptor, which needs
// CAP_DAC_READ_SEARCH (ENOENT without it), or through /proc, which costs a
// longer path lookup: the process takes the first that worked once.
int system_link_fd(int fd, const char *to)
{
    static gint by_proc = 0;
    if (!g_atomic_int_get(&by_proc)) {
        if (linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT)
            return -1;
    }
    char proc[64];
    snprintf(proc, sizeof(proc), "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, proc, AT_FDCWD, to, AT_SYMLINK_FOLLOW) < 0)
        return -1;
    g_atomic_int_set(&by_proc, 1);
    return 0;
}

const DrovFileOps *current = &drov_system_file_ops;

}  // namespace

const DrovFileOps drov_system_file_ops = {
    system_open, write,  pwrite, fsync,   syncfs, system_rename, link, unlink, system_mkdir,
    rmdir,       opendir, NULL,  system_link_fd,
};

const DrovFileOps *drov_file_ops(void)
{
    return __atomic_load_n(&current, __ATOMIC_ACQUIRE);
}

void drov_file_ops_set_for_tests(const DrovFileOps *ops)
{
    __atomic_store_n(&current, ops ? ops : &drov_system_file_ops, __ATOMIC_RELEASE);
}
