/* Preloaded into the compiler by the build (cmake/ZelvoraBuildSpeed.cmake)
 * so that its memory comes in 2 MiB pages. A page fault costs tens of
 * microseconds on a virtual machine, and a compile with a precompiled
 * header touches 50,000-200,000 fresh 4 KiB pages: that was a third of the
 * build's processor time.
 *
 *  - GCC's own allocator takes its memory with mmap in 2 MiB pieces, which
 *    glibc's huge-page setting (for malloc) does not reach: each anonymous
 *    mapping of 2 MiB or more is marked for huge pages here.
 *  - GCC maps a precompiled header (100-300 MB) privately from its file,
 *    in 4 KiB pages. Refusing that mapping makes GCC take its documented
 *    fallback: an anonymous mapping at the same address (marked above),
 *    filled with read(). The object files are byte for byte the same. A
 *    header being written is mapped from a file open for writing too, and
 *    that mapping must stay: only a file open for reading is refused.
 *
 * Nothing else changes: other programs in the compile (the driver, the
 * assembler, ccache) only get the marking of large anonymous mappings.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/types.h>

typedef void *(*mmap_fn)(void *, size_t, int, int, int, off_t);

static int is_gcc_proper(void)
{
    return strcmp(program_invocation_short_name, "cc1plus") == 0 ||
           strcmp(program_invocation_short_name, "cc1") == 0;
}

void *mmap(void *addr, size_t len, int prot, int flags, int fd, off_t off)
{
    static mmap_fn real_mmap;
    if (!real_mmap)
        real_mmap = (mmap_fn)dlsym(RTLD_NEXT, "mmap");
    /* A precompiled header being read: a large private writable mapping
     * of a file open for reading only. */
    if (fd >= 0 && (flags & MAP_PRIVATE) && (prot & PROT_WRITE) && len >= (8u << 20) &&
        (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY && is_gcc_proper()) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    void *p = real_mmap(addr, len, prot, flags, fd, off);
    if (p != MAP_FAILED && (flags & MAP_ANONYMOUS) && len >= (2u << 20))
        madvise(p, len, MADV_HUGEPAGE);
    return p;
}

void *mmap64(void *addr, size_t len, int prot, int flags, int fd, off_t off)
    __attribute__((alias("mmap")));
