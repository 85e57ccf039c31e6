/*
 * Moves length-prefixed frames over a socket, either blocking or bounded by a deadline. A write
 * sends the header and then the payload; a read takes the four header bytes, checks the size
 * against the cap and only then allocates and fills the buffer. The deadline is one absolute time
 * handed down to every wait, so header and payload share it. After a failure part of a frame may
 * already have passed, so the next read cannot count on starting at a header.
 */
#include "drovrpc/frame.h"

#include "drovrpc/error.h"

#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <sys/socket.h>

// Waits until `fd` is ready for `events` or the deadline passes (no wait
// without a deadline: the socket call itself then blocks).
static int wait_ready(int fd, short events, gint64 deadline, GError **error)
{
    if (deadline < 0)
        return 0;
    for (;;) {
        // Recomputed on each pass, so a signal that interrupts poll does not lengthen the wait.
        gint64 left_us = deadline - g_get_monotonic_time();
        if (left_us <= 0) {
            g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TIMED_OUT, "Timed out");
            return -1;
        }
        struct pollfd pfd = {fd, events, 0};
        // Rounds up to whole milliseconds: with 1 us left, (1 + 999) / 1000 gives 1, where plain
        // division would give 0 and spin until the deadline. When poll returns 0, the loop goes
        // back to the check above, which reports the time-out.
        int n = poll(&pfd, 1, (int)((left_us + 999) / 1000));
        // An error or hang-up also counts as ready; the send or recv that follows then meets it.
        if (n > 0)
            return 0;
        if (n < 0 && errno != EINTR) {
            g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TRANSPORT, "Failed to wait: %s",
                        g_strerror(errno));
            return -1;
        }
    }
}

static int send_all(int fd, const char *buf, size_t len, gint64 deadline, GError **error)
{
    // Without a deadline the send blocks; with one it never does, poll waits.
    const int flags = MSG_NOSIGNAL | (deadline >= 0 ? MSG_DONTWAIT : 0);
    while (len > 0) {
        if (wait_ready(fd, POLLOUT, deadline, error) < 0)
            return -1;
        // MSG_NOSIGNAL: a vanished peer is an error return, not a SIGPIPE.
        ssize_t n = send(fd, buf, len, flags);
        // With a deadline, EAGAIN means the socket was not ready after all; the next pass waits
        // again for what is left.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0) {
            g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TRANSPORT, "Failed to send: %s",
                        g_strerror(errno));
            return -1;
        }
        buf += n;
        len -= (size_t)n;
    }
    return 0;
}

// Returns the number of bytes read; short only when the peer closed.
static ssize_t recv_all(int fd, char *buf, size_t len, gint64 deadline, GError **error)
{
    const int flags = deadline >= 0 ? MSG_DONTWAIT : 0;
    size_t got = 0;
    while (got < len) {
        if (wait_ready(fd, POLLIN, deadline, error) < 0)
            return -1;
        ssize_t n = recv(fd, buf + got, len - got, flags);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n < 0) {
            g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TRANSPORT, "Failed to receive: %s",
                        g_strerror(errno));
            return -1;
        }
        if (n == 0)
            break;
        got += (size_t)n;
    }
    return (ssize_t)got;
}

int drovrpc_frame_write_until(int fd, const char *data, size_t len, gint64 deadline,
                              GError **error)
{
    if (len > UINT32_MAX) {
        g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TOO_LARGE, "Frame of %zu bytes", len);
        return -1;
    }
    // Lowest byte first: a length of 300 gives 44, 1, 0, 0.
    unsigned char header[4] = {(unsigned char)len, (unsigned char)(len >> 8),
                               (unsigned char)(len >> 16), (unsigned char)(len >> 24)};
    if (send_all(fd, (const char *)header, sizeof header, deadline, error) < 0)
        return -1;
    return send_all(fd, data, len, deadline, error);
}

char *drovrpc_frame_read_until(int fd, size_t cap, size_t *len, gint64 deadline,
                               GError **error)
{
    unsigned char header[4];
    ssize_t n = recv_all(fd, (char *)header, sizeof header, deadline, error);
    if (n < 0)
        return NULL;
    if (n < (ssize_t)sizeof header) {
        // No bytes at all is an end between frames; one to three bytes is a header cut short.
        g_set_error(error, DROVRPC_ERROR, n == 0 ? DROVRPC_ERROR_CLOSED : DROVRPC_ERROR_TRANSPORT,
                    "Connection closed");
        return NULL;
    }
    size_t size = (size_t)header[0] | (size_t)header[1] << 8 | (size_t)header[2] << 16 |
                  (size_t)header[3] << 24;
    // Comes before the allocation, so the peer's header cannot make us reserve more than the cap.
    if (size > cap) {
        g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TOO_LARGE,
                    "Frame of %zu bytes is over the limit of %zu", size, cap);
        return NULL;
    }
    char *buf = (char *)g_malloc(size + 1);
    n = recv_all(fd, buf, size, deadline, error);
    // The comparison is signed, so -1 lands here too; its error is already set and must not be set
    // twice. An empty frame passes with 0 of 0 bytes.
    if (n < (ssize_t)size) {
        if (n >= 0)
            g_set_error(error, DROVRPC_ERROR, DROVRPC_ERROR_TRANSPORT, "Truncated frame");
        g_free(buf);
        return NULL;
    }
    buf[size] = '\0';
    *len = size;
    return buf;
}

int drovrpc_frame_write(int fd, const char *data, size_t len, GError **error)
{
    return drovrpc_frame_write_until(fd, data, len, -1, error);
}

char *drovrpc_frame_read(int fd, size_t cap, size_t *len, GError **error)
{
    return drovrpc_frame_read_until(fd, cap, len, -1, error);
}
