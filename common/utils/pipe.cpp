// Thread wake-up pipes: a connected pair of Unix stream sockets. Being
// created in one call, the two ends can never be paired with another
// caller's connection.
#include "common/utils/pipe.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

int drov_pipe(int fds[2])
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) < 0) {
        g_warning("drov_pipe failed to create socket: %d\n", errno);
        fds[0] = fds[1] = -1;
        return -1;
    }
    return 0;
}

void drov_pipe_close(int fd)
{
    close(fd);
}

gssize drov_socket_read_full(int fd, void *buf, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t got = recv(fd, (char *)buf + done, n - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

gssize drov_socket_write_full(int fd, const void *buf, size_t n)
{
    size_t done = 0;
    while (done < n) {
        // MSG_NOSIGNAL: a closed peer is an error to report, not a SIGPIPE.
        ssize_t sent = send(fd, (const char *)buf + done, n - done,
                            MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0)
            return -1;
        done += sent;
    }
    return n;
}

gssize drov_pipe_read_full(int fd, void *buf, size_t n)
{
    return drov_socket_read_full(fd, buf, n);
}

gssize drov_pipe_write_full(int fd, const void *buf, size_t n)
{
    return drov_socket_write_full(fd, buf, n);
}

gssize drov_pipe_read_once(int fd, void *buf, size_t n)
{
    return recv(fd, buf, n, 0);
}

gssize drov_pipe_write_once(int fd, const void *buf, size_t n)
{
    return send(fd, buf, n, MSG_NOSIGNAL);
}
