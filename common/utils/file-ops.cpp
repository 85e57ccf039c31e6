#include "common/utils/file-ops.h"

#include <fcntl.h>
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

const DrovFileOps *current = &drov_system_file_ops;

}  // namespace

const DrovFileOps drov_system_file_ops = {
    system_open, write,  pwrite, fsync,   syncfs, system_rename, link, unlink, system_mkdir,
    rmdir,       opendir, NULL,
};

const DrovFileOps *drov_file_ops(void)
{
    return __atomic_load_n(&current, __ATOMIC_ACQUIRE);
}

void drov_file_ops_set_for_tests(const DrovFileOps *ops)
{
    __atomic_store_n(&current, ops ? ops : &drov_system_file_ops, __ATOMIC_RELEASE);
}
