#include "http-conn-pool-loop.h"

#include <errno.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Sockets curl opened through on_open: few, as a handle keeps one
// connection per host at a time.
#define OWN_SOCKETS 8
// The longest wait without asking the caller whether to stop.
#define STOP_CHECK_MS 1000

// A connection's socket, opened and closed through this loop: its epoll
// registration is known to end when it closes, so it stays registered
// between requests (curl drops a socket from its watch list after every
// transfer and asks for it again with the next one).
struct OwnSocket {
    curl_socket_t fd;
    guint32 registered;  // epoll events; 0: not registered
    guint32 wanted;      // what curl waits for now; 0: nothing
};

}  // namespace

struct ConnLoop {
    CURLM *multi;
    int epfd;
    gint64 deadline;  // curl's timer, monotonic microseconds; -1: none
    OwnSocket own[OWN_SOCKETS];
    int n_own;
};

namespace {

OwnSocket *find_own(ConnLoop *loop, curl_socket_t fd)
{
    for (int i = 0; i < loop->n_own; i++)
        if (loop->own[i].fd == fd)
            return &loop->own[i];
    return NULL;
}

int set_registration(ConnLoop *loop, curl_socket_t fd, guint32 *registered, guint32 events)
{
    if (events == *registered)
        return 0;
    struct epoll_event ev = {};
    ev.events = events;
    ev.data.fd = fd;
    int op = !*registered ? EPOLL_CTL_ADD : events ? EPOLL_CTL_MOD : EPOLL_CTL_DEL;
    int ret = epoll_ctl(loop->epfd, op, fd, &ev);
    if (ret < 0 && op == EPOLL_CTL_ADD && errno == EEXIST)
        ret = epoll_ctl(loop->epfd, EPOLL_CTL_MOD, fd, &ev);
    if (ret < 0 && op != EPOLL_CTL_DEL) {
        g_warning("Failed to watch a connection's socket: %s.\n", g_strerror(errno));
        return -1;
    }
    *registered = events;
    return 0;
}

int on_socket(CURL *, curl_socket_t fd, int what, void *data, void *)
{
    ConnLoop *loop = (ConnLoop *)data;
    guint32 events = (what & CURL_POLL_IN ? (guint32)EPOLLIN : 0u) |
                     (what & CURL_POLL_OUT ? (guint32)EPOLLOUT : 0u);
    OwnSocket *s = find_own(loop, fd);
    if (s) {
        s->wanted = events;
        // Not wanted: left registered until it closes, or wakes the loop.
        return events ? set_registration(loop, fd, &s->registered, events) : 0;
    }
    // Another socket (a resolver's) may close without a word to us: it is
    // watched only while curl asks.
    guint32 registered = what == CURL_POLL_REMOVE ? (guint32)EPOLLIN : 0u;
    return set_registration(loop, fd, &registered, events);
}

int on_timer(CURLM *, long ms, void *data)
{
    ConnLoop *loop = (ConnLoop *)data;
    loop->deadline = ms < 0 ? -1 : g_get_monotonic_time() + (gint64)ms * 1000;
    return 0;
}

curl_socket_t on_open(void *data, curlsocktype, struct curl_sockaddr *addr)
{
    ConnLoop *loop = (ConnLoop *)data;
    curl_socket_t fd = socket(addr->family, addr->socktype, addr->protocol);
    if (fd < 0)
        return CURL_SOCKET_BAD;
    // A number closed behind our back and reused carries no registration.
    OwnSocket *s = find_own(loop, fd);
    if (!s && loop->n_own < OWN_SOCKETS)
        s = &loop->own[loop->n_own++];
    if (s)
        *s = {fd, 0, 0};
    return fd;
}

int on_close(void *data, curl_socket_t fd)
{
    ConnLoop *loop = (ConnLoop *)data;
    // The close ends the registration too.
    if (OwnSocket *s = find_own(loop, fd))
        *s = loop->own[--loop->n_own];
    return close(fd);
}

int select_bits(guint32 events)
{
    return (events & EPOLLIN ? CURL_CSELECT_IN : 0) | (events & EPOLLOUT ? CURL_CSELECT_OUT : 0) |
           (events & (EPOLLERR | EPOLLHUP) ? CURL_CSELECT_ERR : 0);
}

// Hands curl the sockets epoll found ready; a socket of ours that curl does
// not wait for now (an idle connection the server closed) is no longer
// watched.
CURLMcode handle_ready(ConnLoop *loop, const struct epoll_event *evs, int n, int *running)
{
    CURLMcode mc = CURLM_OK;
    for (int i = 0; i < n && mc == CURLM_OK; i++) {
        curl_socket_t fd = evs[i].data.fd;
        OwnSocket *s = find_own(loop, fd);
        if (s && !s->wanted)
            set_registration(loop, fd, &s->registered, 0);
        else
            mc = curl_multi_socket_action(loop->multi, fd, select_bits(evs[i].events), running);
    }
    return mc;
}

// Runs the multi handle until its one transfer ends.
CURLcode run(ConnLoop *loop, gboolean (*stop)(void *), void *stop_data)
{
    int running = 1;
    CURLMcode mc = CURLM_OK;
    while (running && mc == CURLM_OK) {
        gint64 now = g_get_monotonic_time();
        if (loop->deadline >= 0 && loop->deadline <= now) {
            loop->deadline = -1;
            mc = curl_multi_socket_action(loop->multi, CURL_SOCKET_TIMEOUT, 0, &running);
            continue;
        }
        if (stop && stop(stop_data))
            return CURLE_ABORTED_BY_CALLBACK;
        int wait = STOP_CHECK_MS;
        if (loop->deadline >= 0)
            wait = (int)MIN((gint64)wait, (loop->deadline - now + 999) / 1000);
        struct epoll_event evs[OWN_SOCKETS];
        int n = epoll_wait(loop->epfd, evs, OWN_SOCKETS, wait);
        if (n < 0 && errno != EINTR) {
            g_warning("Failed to wait for a connection's socket: %s.\n", g_strerror(errno));
            return CURLE_RECV_ERROR;
        }
        if (n > 0)
            mc = handle_ready(loop, evs, n, &running);
    }
    if (mc != CURLM_OK) {
        g_warning("libcurl failed to drive a transfer: %s.\n", curl_multi_strerror(mc));
        return CURLE_OUT_OF_MEMORY;
    }
    CURLcode rc = CURLE_RECV_ERROR;
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(loop->multi, &left))
        if (msg->msg == CURLMSG_DONE)
            rc = msg->data.result;
    return rc;
}

}  // namespace

ConnLoop *conn_loop_new(void)
{
    int epfd = epoll_create1(EPOLL_CLOEXEC);
    CURLM *multi = epfd >= 0 ? curl_multi_init() : NULL;
    if (!multi) {
        g_warning("Failed to set up a connection's event loop: %s.\n",
                  epfd < 0 ? g_strerror(errno) : "no multi handle");
        if (epfd >= 0)
            close(epfd);
        return NULL;
    }
    ConnLoop *loop = g_new0(ConnLoop, 1);
    loop->multi = multi;
    loop->epfd = epfd;
    loop->deadline = -1;
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, on_socket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, loop);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, on_timer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, loop);
    return loop;
}

void conn_loop_free(ConnLoop *loop)
{
    if (!loop)
        return;
    // Closes the kept connections, through on_close.
    curl_multi_cleanup(loop->multi);
    close(loop->epfd);
    g_free(loop);
}

CURLcode conn_loop_perform(ConnLoop *loop, CURL *curl, gboolean (*stop)(void *data),
                           void *stop_data)
{
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, on_open);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, loop);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, on_close);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, loop);
    loop->deadline = -1;
    CURLMcode mc = curl_multi_add_handle(loop->multi, curl);
    if (mc != CURLM_OK) {
        g_warning("libcurl failed to start a transfer: %s.\n", curl_multi_strerror(mc));
        return CURLE_OUT_OF_MEMORY;
    }
    CURLcode rc = run(loop, stop, stop_data);
    // An unfinished transfer's connection is closed here.
    curl_multi_remove_handle(loop->multi, curl);
    return rc;
}
