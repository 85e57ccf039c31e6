#include "common/utils/uncached-io.h"

#include "common/utils/file-access.h"
#include "common/utils/file-ops.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// A reader's buffer: one direct read's worth.
const size_t kReadStage = 1024 * 1024;

gboolean aligned(uint64_t v)
{
    return v % DROV_UNCACHED_ALIGN == 0;
}

// Sets or clears O_DIRECT on fd; 0 or -1 (the file system refuses it).
int set_direct(int fd, gboolean on)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return -1;
    return fcntl(fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT);
}

// Writes the aligned whole of [buf, buf + count) with O_DIRECT set on fd,
// as far as the file system takes it. The bytes written, or -1 on an
// error other than the file system refusing direct writes.
gssize write_direct(int fd, const char *buf, size_t count)
{
    const DrovFileOps *ops = drov_file_ops();
    size_t done = 0;
    while (done < count && aligned(done)) {
        ssize_t n = ops->write(fd, buf + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EINVAL)
            break;  // not for this file system: the rest goes buffered
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return -1;
        done += (size_t)n;
    }
    return (gssize)done;
}

}  // namespace

void *drov_uncached_alloc(size_t size)
{
    void *p = NULL;
    if (posix_memalign(&p, DROV_UNCACHED_ALIGN, size ? size : 1) != 0)
        return NULL;
    return p;
}

gssize drov_write_uncached(int fd, const void *buf, size_t count)
{
    size_t head = count / DROV_UNCACHED_ALIGN * DROV_UNCACHED_ALIGN;
    gssize done = 0;
    off_t pos = head ? lseek(fd, 0, SEEK_CUR) : -1;
    if (pos >= 0 && aligned((uint64_t)pos) && aligned((uintptr_t)buf) &&
        set_direct(fd, TRUE) == 0) {
        done = write_direct(fd, (const char *)buf, head);
        int saved = errno;
        if (set_direct(fd, FALSE) < 0 && done >= 0)
            done = -1;  // left direct: the caller's next write could fail
        else
            errno = saved;
        if (done < 0)
            return -1;
    }
    if (drov_write_full(fd, (const char *)buf + done, count - (size_t)done) < 0)
        return -1;
    return (gssize)count;
}

// Two buffers: the caller takes bytes from one while the next piece of the
// file is read into the other on a thread of its own, so that the disk's
// wait overlaps the caller's use of the bytes (a send) instead of adding
// to it, as the page cache's read-ahead did.
struct DrovUncachedReader {
    int fd;
    gboolean direct;
    char *stage[2];  // aligned, kReadStage bytes each
    int cur;         // the one bytes are taken from
    size_t have;     // bytes in stage[cur]
    size_t at;       // the next one to hand out
    gint64 pos;      // the file offset of the next read
    // The read into stage[!cur] running meanwhile (NULL: none); it alone
    // touches fd, direct, pos and that buffer until joined.
    GThread *ahead;
    gssize ahead_n;
    int ahead_errno;
};

namespace {

// Reads the piece at pos into buf; the bytes read (0 at the end), or -1.
gssize read_piece(DrovUncachedReader *r, char *buf)
{
    for (;;) {
        gssize n = pread(r->fd, buf, kReadStage, (off_t)r->pos);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EINVAL && r->direct && set_direct(r->fd, FALSE) == 0) {
            r->direct = FALSE;  // not for this file system after all
            continue;
        }
        if (n < 0)
            return -1;
        r->pos += n;
        // A short read before the end leaves pos unaligned: the next
        // direct read would fail, so the rest comes through the cache.
        if (r->direct && n > 0 && !aligned((uint64_t)r->pos) &&
            set_direct(r->fd, FALSE) == 0)
            r->direct = FALSE;
        return n;
    }
}

gpointer read_ahead(gpointer data)
{
    auto *r = (DrovUncachedReader *)data;
    r->ahead_n = read_piece(r, r->stage[!r->cur]);
    r->ahead_errno = errno;
    return NULL;
}

// Waits for the read ahead, if any; its result, or -2 when none ran.
gssize join_ahead(DrovUncachedReader *r)
{
    if (!r->ahead)
        return -2;
    g_thread_join(r->ahead);
    r->ahead = NULL;
    errno = r->ahead_errno;
    return r->ahead_n;
}

// Makes stage[cur] hold the next piece, and starts reading the one after
// it (on the caller's thread when no thread can be started, at the next
// refill). The bytes now held (0 at the end), or -1.
gssize refill(DrovUncachedReader *r)
{
    r->have = r->at = 0;
    gssize n = join_ahead(r);
    if (n == -2)
        n = read_piece(r, r->stage[r->cur]);
    else
        r->cur = !r->cur;
    if (n <= 0)
        return n;
    r->have = (size_t)n;
    if (n == (gssize)kReadStage)
        r->ahead = g_thread_try_new("read-ahead", read_ahead, r, NULL);
    return n;
}

}  // namespace

DrovUncachedReader *drov_uncached_reader_new(int fd)
{
    char *a = (char *)drov_uncached_alloc(kReadStage);
    char *b = (char *)drov_uncached_alloc(kReadStage);
    if (!a || !b) {
        free(a);
        free(b);
        return NULL;
    }
    DrovUncachedReader *r = g_new0(DrovUncachedReader, 1);
    r->fd = fd;
    r->stage[0] = a;
    r->stage[1] = b;
    r->direct = set_direct(fd, TRUE) == 0;
    return r;
}

void drov_uncached_reader_free(DrovUncachedReader *r)
{
    if (!r)
        return;
    join_ahead(r);
    if (r->direct)
        set_direct(r->fd, FALSE);
    free(r->stage[0]);
    free(r->stage[1]);
    g_free(r);
}

gssize drov_uncached_read(DrovUncachedReader *r, void *buf, size_t count)
{
    size_t done = 0;
    while (done < count) {
        if (r->at == r->have) {
            gssize n = refill(r);
            if (n < 0)
                return -1;
            if (n == 0)
                break;
        }
        size_t take = MIN(count - done, r->have - r->at);
        memcpy((char *)buf + done, r->stage[r->cur] + r->at, take);
        r->at += take;
        done += take;
    }
    return (gssize)done;
}

void drov_uncached_reader_rewind(DrovUncachedReader *r)
{
    join_ahead(r);
    r->have = r->at = 0;
    r->pos = 0;
}
