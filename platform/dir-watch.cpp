// inotify behind the directory-watch seam. An eventfd carries injected
// overflows; epoll joins both into one descriptor for the caller's poll.
#include "platform/dir-watch.h"

#include <errno.h>
#include <initializer_list>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

// Owns three descriptors. Callers poll epoll_fd, which turns readable when ino_fd or event_fd has
// something to read.
struct DirWatch {
    int ino_fd;
    int event_fd;
    int epoll_fd;
};

namespace {

// The second and third flags of the last row restrict what is watched: links are not followed, and
// files already unlinked but still open stop reporting. IN_ONLYDIR makes adding anything but a
// directory fail.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                           IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                           IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

int add_to_epoll(int epoll_fd, int fd)
{
    struct epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    return epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &ev);
}

// The first matching bit decides the kind. Overflow and the end of a watch come from the kernel
// without being asked for in kMask. FALSE makes dir_watch_read skip the event without counting it.
gboolean kind_of(uint32_t mask, DirWatchKind *kind)
{
    if (mask & IN_Q_OVERFLOW) *kind = DIR_WATCH_OVERFLOW;
    else if (mask & IN_IGNORED) *kind = DIR_WATCH_GONE;
    else if (mask & IN_CREATE) *kind = DIR_WATCH_CREATED;
    else if (mask & IN_DELETE) *kind = DIR_WATCH_REMOVED;
    else if (mask & IN_MOVED_FROM) *kind = DIR_WATCH_MOVED_FROM;
    else if (mask & IN_MOVED_TO) *kind = DIR_WATCH_MOVED_TO;
    else if (mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) *kind = DIR_WATCH_MODIFIED;
    else return FALSE;
    return TRUE;
}

void emit_overflow(DirWatchFunc func, void *data)
{
    DirWatchRecord rec = {-1, DIR_WATCH_OVERFLOW, 0, FALSE, ""};
    func(&rec, data);
}

}  // namespace

DirWatch *dir_watch_new(void)
{
    DirWatch *dw = g_new0(DirWatch, 1);
    // All three descriptors are assigned before any is checked, so dir_watch_free never meets a 0
    // left by g_new0 and closes descriptor 0 by mistake.
    dw->ino_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    dw->event_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    dw->epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    if (dw->ino_fd < 0 || dw->event_fd < 0 || dw->epoll_fd < 0 ||
        add_to_epoll(dw->epoll_fd, dw->ino_fd) < 0 ||
        add_to_epoll(dw->epoll_fd, dw->event_fd) < 0) {
        // The close calls in dir_watch_free may change errno, which the caller needs.
        int saved = errno;
        dir_watch_free(dw);
        errno = saved;
        return NULL;
    }
    return dw;
}

void dir_watch_free(DirWatch *dw)
{
    if (!dw)
        return;
    for (int fd : {dw->ino_fd, dw->event_fd, dw->epoll_fd})
        if (fd >= 0)
            close(fd);
    g_free(dw);
}

int dir_watch_fd(DirWatch *dw)
{
    return dw->epoll_fd;
}

int dir_watch_add(DirWatch *dw, const char *dir)
{
    return inotify_add_watch(dw->ino_fd, dir, kMask);
}

void dir_watch_remove(DirWatch *dw, int wd)
{
    // The kernel answers a removal with IN_IGNORED, so a later read still hands out DIR_WATCH_GONE
    // for this wd.
    inotify_rm_watch(dw->ino_fd, wd);
}

void dir_watch_inject_overflow(DirWatch *dw)
{
    uint64_t one = 1;
    if (write(dw->event_fd, &one, sizeof(one)) != sizeof(one))
        g_warning("Failed to signal a watch overflow: %s.\n", g_strerror(errno));
}

int dir_watch_read(DirWatch *dw, DirWatchFunc func, void *data)
{
    int handed = 0;
    uint64_t injected = 0;
    // Reading an eventfd returns its count and resets it to zero, so three injections before one
    // read give one overflow record.
    if (read(dw->event_fd, &injected, sizeof(injected)) == sizeof(injected) &&
        injected) {
        emit_overflow(func, data);
        handed++;
    }
    alignas(struct inotify_event) char buf[64 * 1024];
    for (;;) {
        ssize_t n = read(dw->ino_fd, buf, sizeof(buf));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                return handed;
            return -1;
        }
        for (char *p = buf; p < buf + n;) {
            auto *ev = (struct inotify_event *)p;
            // ev->len includes the zero bytes that pad the name, so this step lands exactly on the
            // next event.
            p += sizeof(*ev) + ev->len;
            DirWatchKind kind;
            if (!kind_of(ev->mask, &kind))
                continue;
            // The name points into buf, so func must copy it to keep it beyond the call.
            DirWatchRecord rec = {ev->wd, kind, ev->cookie,
                                  (ev->mask & IN_ISDIR) != 0,
                                  ev->len ? ev->name : ""};
            func(&rec, data);
            handed++;
        }
    }
}
