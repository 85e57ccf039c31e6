#include "drovrpc/server.h"

#include "drovrpc/error.h"
#include "drovrpc/frame.h"
#include "drovrpc/marshal.h"
#include "drovrpc/registry.h"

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

struct DrovrpcNamedPipeServer {
    std::string path;
    int listen_fd = -1;
    int wake_fds[2] = {-1, -1}; // written to stop the accept thread
    std::thread accept_thread;
    std::mutex lock;
    std::list<std::unique_ptr<Connection>> connections;
};

static bool fill_address(const char *path, struct sockaddr_un *addr)
{
    memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (strlen(path) >= sizeof addr->sun_path)
        return false;
    strcpy(addr->sun_path, path);
    return true;
}

DrovrpcNamedPipeServer *drovrpc_create_named_pipe_server(const char *path)
{
    struct sockaddr_un addr;
    if (!path || !fill_address(path, &addr)) {
        g_warning("drovrpc: socket path %s is too long or missing", path ? path : "(null)");
        return NULL;
    }
    DrovrpcNamedPipeServer *server = new DrovrpcNamedPipeServer;
    server->path = path;
    return server;
}

static void serve_connection(Connection *conn)
{
    for (;;) {
        GError *error = NULL;
        size_t len = 0;
        char *request = drovrpc_frame_read(conn->fd, DROVRPC_MAX_REQUEST, &len, &error);
        if (!request) {
            if (error->code != DROVRPC_ERROR_CLOSED)
                g_warning("drovrpc: dropping connection: %s", error->message);
            g_error_free(error);
            break;
        }
        gsize reply_len = 0;
        char *reply = drovrpc_server_call_function(request, len, &reply_len);
        g_free(request);
        if (reply_len > DROVRPC_MAX_REPLY) {
            g_warning("drovrpc: reply of %zu bytes is over the limit", (size_t)reply_len);
            g_free(reply);
            reply = drovrpc_marshal_error_reply(DROVRPC_ERR_REPLY_TOO_LARGE, "Reply too large",
                                                &reply_len);
        }
        int sent = drovrpc_frame_write(conn->fd, reply, reply_len, &error);
        g_free(reply);
        if (sent < 0) {
            g_debug("drovrpc: %s", error->message);
            g_error_free(error);
            break;
        }
    }
    // The peer sees the end now; the descriptor itself is closed when the
    // thread is reaped, so its number cannot be reused under our feet.
    shutdown(conn->fd, SHUT_RDWR);
    conn->done = true;
}

static bool peer_is_us(int fd)
{
    struct ucred cred;
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) < 0) {
        g_warning("drovrpc: cannot read peer credentials: %s", g_strerror(errno));
        return false;
    }
    if (cred.uid != geteuid()) {
        g_warning("drovrpc: refused connection from uid %u (pid %d)", (unsigned)cred.uid,
                  (int)cred.pid);
        return false;
    }
    return true;
}

// Joins and closes finished connections; with `all`, shuts down the rest first.
static void reap_connections(DrovrpcNamedPipeServer *server, bool all)
{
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

static void accept_connection(DrovrpcNamedPipeServer *server)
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
    reap_connections(server, false);
    auto conn = std::make_unique<Connection>();
    conn->fd = fd;
    Connection *raw = conn.get();
    std::lock_guard<std::mutex> guard(server->lock);
    server->connections.push_back(std::move(conn));
    raw->thread = std::thread(serve_connection, raw);
}

static void accept_loop(DrovrpcNamedPipeServer *server)
{
    for (;;) {
        struct pollfd fds[2] = {{server->listen_fd, POLLIN, 0}, {server->wake_fds[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            g_warning("drovrpc: poll failed: %s", g_strerror(errno));
            return;
        }
        if (fds[1].revents)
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

static int listen_on(DrovrpcNamedPipeServer *server)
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
    if (chmod(path, 0600) < 0 || listen(fd, 64) < 0) {
        g_warning("drovrpc: cannot listen on %s: %s", path, g_strerror(errno));
        close(fd);
        unlink(path);
        return -1;
    }
    server->listen_fd = fd;
    return 0;
}

int drovrpc_named_pipe_server_start(DrovrpcNamedPipeServer *server)
{
    if (!server || server->listen_fd >= 0)
        return -1;
    if (listen_on(server) < 0)
        return -1;
    if (pipe2(server->wake_fds, O_CLOEXEC) < 0) {
        g_warning("drovrpc: pipe failed: %s", g_strerror(errno));
        close(server->listen_fd);
        server->listen_fd = -1;
        unlink(server->path.c_str());
        return -1;
    }
    server->accept_thread = std::thread(accept_loop, server);
    return 0;
}

void drovrpc_free_named_pipe_server(DrovrpcNamedPipeServer *server)
{
    if (!server)
        return;
    if (server->accept_thread.joinable()) {
        char byte = 0;
        ssize_t n = write(server->wake_fds[1], &byte, 1);
        (void)n;
        server->accept_thread.join();
    }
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
