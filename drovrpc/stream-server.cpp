/*
 * Listens on a Unix socket and runs the caller's serve function on a separate thread for each
 * accepted peer with our uid. One accept thread polls the listening socket and a wake pipe. A
 * finishing connection marks itself done and writes to the pipe, upon which the accept thread
 * joins it and closes its descriptor; shutdown uses the same pipe with a quitting flag. Flags are
 * set before the byte is written, so the woken thread sees them. The connection list is guarded by
 * a mutex, which is not held while threads are joined.
 */
#include "drovrpc/stream-server.h"

#include <glib.h>

#include <atomic>
#include <errno.h>
#include <fcntl.h>
#include <list>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
};


} // namespace

struct DrovrpcStreamServer {
    std::string path;
    DrovrpcServeFunc serve = nullptr;
    void *user_data = nullptr;
    int max_connections = 0;
    int listen_fd = -1;
    int wake_fds[2] = {-1, -1};
    std::atomic<bool> quitting{false}; // read by the accept thread once woken
    std::thread accept_thread;
    std::mutex lock;
    std::list<std::unique_ptr<Connection>> connections;
};

static bool fill_address(const char *path, struct sockaddr_un *addr)
{
    memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    // The terminator must fit too, so a path as long as sun_path is refused: with the 108 bytes of
    // Linux, 107 is the longest.
    if (strlen(path) >= sizeof addr->sun_path)
        return false;
    strcpy(addr->sun_path, path);
    return true;
}

DrovrpcStreamServer *drovrpc_stream_server_new(const char *path, DrovrpcServeFunc serve,
                                               void *user_data, int max_connections)
{
    struct sockaddr_un addr;
    if (!path || !serve || !fill_address(path, &addr)) {
        g_warning("drovrpc: socket path %s is too long or missing", path ? path : "(null)");
        return NULL;
    }
    DrovrpcStreamServer *server = new DrovrpcStreamServer;
    server->path = path;
    server->serve = serve;
    server->user_data = user_data;
    server->max_connections = max_connections > 0 ? max_connections : 0;
    return server;
}

// Wakes the accept thread, to reap finished connections or, once
// `quitting` is set, to end.
static void wake(DrovrpcStreamServer *server)
{
    char byte = 0;
    ssize_t n = write(server->wake_fds[1], &byte, 1);
    (void)n; // a full pipe already holds a wake-up
}

static void run_connection(DrovrpcStreamServer *server, Connection *conn)
{
    server->serve(conn->fd, server->user_data);
    // The peer sees the end now; the descriptor itself is closed when the
    // thread is reaped, so its number cannot be reused under our feet.
    shutdown(conn->fd, SHUT_RDWR);
    // This has to precede the wake: in the other order the accept thread could drain the pipe,
    // find the connection unfinished and leave it unreaped until some later event.
    conn->done = true;
    wake(server);
}

static bool peer_is_us(int fd)
{
    struct ucred cred;
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) < 0) {
        g_warning("drovrpc: cannot read peer credentials: %s", g_strerror(errno));
        return false;
    }
    // The uids must be equal, so even root is refused by a server running as another user.
    if (cred.uid != geteuid()) {
        g_warning("drovrpc: refused connection from uid %u (pid %d)", (unsigned)cred.uid,
                  (int)cred.pid);
        return false;
    }
    return true;
}

// Joins and closes finished connections; with `all`, shuts down the rest first.
static void reap_connections(DrovrpcStreamServer *server, bool all)
{
    // Connections are moved out under the lock and joined after its release, since with `all` a
    // join can last as long as the function still running.
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard<std::mutex> guard(server->lock);
        for (auto it = server->connections.begin(); it != server->connections.end();) {
            if (all)
                shutdown((*it)->fd, SHUT_RDWR);
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = server->connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &conn : finished) {
        conn->thread.join();
        close(conn->fd);
    }
}

static void accept_connection(DrovrpcStreamServer *server)
{
    int fd = accept4(server->listen_fd, NULL, NULL, SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
            g_warning("drovrpc: accept failed: %s", g_strerror(errno));
            g_usleep(100 * 1000); // e.g. out of descriptors: do not spin
        }
        return;
    }
    if (!peer_is_us(fd)) {
        close(fd);
        return;
    }
    // Takes the lock itself, so it must come before the guard below. Reaping first keeps finished
    // connections out of the count: with a limit of 2 and one of two done, a new peer is admitted.
    reap_connections(server, false);
    std::lock_guard<std::mutex> guard(server->lock);
    if (server->max_connections && (int)server->connections.size() >= server->max_connections) {
        g_warning("drovrpc: %s already serves %d connections, refusing one more",
                  server->path.c_str(), server->max_connections);
        close(fd);
        return;
    }
    auto conn = std::make_unique<Connection>();
    conn->fd = fd;
    Connection *raw = conn.get();
    server->connections.push_back(std::move(conn));
    raw->thread = std::thread(run_connection, server, raw);
}

// True when the wake pipe asks the accept thread to end.
static bool drain_wake_pipe(DrovrpcStreamServer *server)
{
    char bytes[64];
    // The pipe is emptied before the flags are read, so a flag set later brings a byte that wakes
    // the next poll. The loop ends because the read end is non-blocking.
    while (read(server->wake_fds[0], bytes, sizeof bytes) > 0) {
    }
    if (server->quitting)
        return true;
    reap_connections(server, false);
    return false;
}

static void accept_loop(DrovrpcStreamServer *server)
{
    for (;;) {
        struct pollfd fds[2] = {{server->listen_fd, POLLIN, 0}, {server->wake_fds[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            g_warning("drovrpc: poll failed: %s", g_strerror(errno));
            return;
        }
        // The wake pipe is handled first, so a request to quit is obeyed even while peers wait to
        // be accepted.
        if (fds[1].revents && drain_wake_pipe(server))
            return;
        if (fds[0].revents)
            accept_connection(server);
    }
}

// A socket file left by a dead server is replaced; a live server keeps it.
static int clear_stale_socket(const char *path)
{
    struct stat st;
    if (lstat(path, &st) < 0) {
        if (errno == ENOENT)
            return 0;
        g_warning("drovrpc: cannot check %s: %s", path, g_strerror(errno));
        return -1;
    }
    if (!S_ISSOCK(st.st_mode)) {
        g_warning("drovrpc: %s exists and is not a socket", path);
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr;
    // The result can be ignored here and in listen_on, because drovrpc_stream_server_new already
    // refused a path that does not fit.
    fill_address(path, &addr);
    bool live = fd >= 0 && connect(fd, (struct sockaddr *)&addr, sizeof addr) == 0;
    if (fd >= 0)
        close(fd);
    if (live) {
        g_warning("drovrpc: another server is listening on %s", path);
        return -1;
    }
    return unlink(path);
}

static int listen_on(DrovrpcStreamServer *server)
{
    const char *path = server->path.c_str();
    if (clear_stale_socket(path) < 0)
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        g_warning("drovrpc: socket failed: %s", g_strerror(errno));
        return -1;
    }
    struct sockaddr_un addr;
    fill_address(path, &addr);
    if (bind(fd, (struct sockaddr *)&addr, sizeof addr) < 0) {
        g_warning("drovrpc: cannot bind %s: %s", path, g_strerror(errno));
        close(fd);
        return -1;
    }
    // No peer can connect before listen, so setting the mode first means the socket is not
    // reachable with the mode that bind gave it.
    if (chmod(path, 0600) < 0 || listen(fd, 64) < 0) {
        g_warning("drovrpc: cannot listen on %s: %s", path, g_strerror(errno));
        close(fd);
        unlink(path);
        return -1;
    }
    server->listen_fd = fd;
    return 0;
}

int drovrpc_stream_server_start(DrovrpcStreamServer *server)
{
    if (!server || server->listen_fd >= 0)
        return -1;
    if (listen_on(server) < 0)
        return -1;
    // Made before the accept thread, which polls it. On failure the socket is undone and listen_fd
    // reset, so that start can be tried again.
    if (pipe2(server->wake_fds, O_CLOEXEC | O_NONBLOCK) < 0) {
        g_warning("drovrpc: pipe failed: %s", g_strerror(errno));
        close(server->listen_fd);
        server->listen_fd = -1;
        unlink(server->path.c_str());
        return -1;
    }
    server->accept_thread = std::thread(accept_loop, server);
    return 0;
}

// Also takes a server that was not started. It must not be called from a serve function, whose
// thread would then be joining itself.
void drovrpc_stream_server_free(DrovrpcStreamServer *server)
{
    if (!server)
        return;
    if (server->accept_thread.joinable()) {
        server->quitting = true;
        wake(server);
        server->accept_thread.join();
    }
    // With the accept thread gone the list cannot grow, so this pass takes every connection left.
    // The pipe is closed afterwards because ending threads still write to it.
    reap_connections(server, true);
    if (server->listen_fd >= 0) {
        close(server->listen_fd);
        unlink(server->path.c_str());
    }
    for (int fd : server->wake_fds)
        if (fd >= 0)
            close(fd);
    delete server;
}
