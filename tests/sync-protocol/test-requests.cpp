// Requests over one pooled connection, against a small server of the test's
// own that keeps, closes or never answers its connections: each request
// ends with its reply or its error, the connection is kept between
// requests, and a stop ends a request that waits.
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "http-conn-pool.h"
#include "http-request.h"
#include "sync-fixture.h"

namespace {

enum class Reply {
    Keep,        // answers on a kept connection
    CloseAfter,  // answers as if the connection were kept, then closes it
    Never,       // reads the request and says nothing
};

// Answers every request with kBody.
const char kBody[] = "a block's bytes";

struct MiniServer {
    Reply mode;
    int listen_fd = -1;
    int port = 0;
    std::atomic<int> accepted{0};
    std::atomic<int> answered{0};
    std::atomic<bool> done{false};
    std::thread thread;

    explicit MiniServer(Reply m) : mode(m)
    {
        listen_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        bind(listen_fd, (sockaddr *)&addr, sizeof(addr));
        listen(listen_fd, 16);
        getsockname(listen_fd, (sockaddr *)&addr, &len);
        port = ntohs(addr.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~MiniServer()
    {
        done = true;
        thread.join();
        close(listen_fd);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/block"; }

    void answer(int fd)
    {
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " +
                            std::to_string(strlen(kBody)) + "\r\n\r\n" + kBody;
        if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) == (ssize_t)reply.size())
            answered++;
    }

    // One connection at a time, as a pooled handle makes them.
    void serve()
    {
        int conn = -1;
        std::string got;
        while (!done) {
            pollfd p = {conn >= 0 ? conn : listen_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            if (conn < 0) {
                conn = accept(listen_fd, NULL, NULL);
                accepted++;
                got.clear();
                continue;
            }
            char buf[4096];
            ssize_t n = recv(conn, buf, sizeof(buf), 0);
            if (n <= 0) {
                close(conn);
                conn = -1;
                continue;
            }
            got.append(buf, n);
            size_t end;
            while ((end = got.find("\r\n\r\n")) != std::string::npos) {
                got.erase(0, end + 4);
                if (mode == Reply::Never)
                    continue;
                answer(conn);
                if (mode == Reply::CloseAfter) {
                    close(conn);
                    conn = -1;
                    break;
                }
            }
        }
        if (conn >= 0)
            close(conn);
    }
};

struct RequestFixture : SyncFixture {
    ConnectionPool *pool = nullptr;
    Connection *conn = nullptr;

    void TearDown() override
    {
        if (conn)
            connection_pool_give_back(pool, conn);
        SyncFixture::TearDown();
    }
    void take(const MiniServer &server)
    {
        conn = connection_pool_take_for(mgr(), ("http://127.0.0.1:" + std::to_string(server.port)).c_str(),
                                        &pool);
        ASSERT_NE(conn, nullptr);
    }
    // One GET: its status, body and libcurl error.
    int get(const MiniServer &server, const HttpLimits &limits, std::string *body, int *curl_error)
    {
        int status = 0;
        char *content = NULL;
        gint64 len = 0;
        *curl_error = 0;
        int ret = http_get(conn, server.url().c_str(), NULL, &status, &content, &len, NULL, NULL,
                           &limits, curl_error);
        if (ret == 0 && content)
            body->assign(content, len);
        g_free(content);
        return ret == 0 ? status : -1;
    }
};

// A request that never ends on its own fails within its time limit rather
// than hang the test.
HttpLimits bounded(long max_sec)
{
    HttpLimits l = {};
    l.max_sec = max_sec;
    return l;
}

TEST_F(RequestFixture, EachRequestGetsItsReplyWhetherTheConnectionIsKeptOrClosed)
{
    struct Row {
        Reply mode;
        int connections;  // the server accepted, for kRequests
    };
    const int kRequests = 20;
    // A connection the server closed is made again; its socket usually gets
    // the closed one's number, and must be watched as a new socket.
    for (Row row : {Row{Reply::Keep, 1}, Row{Reply::CloseAfter, kRequests}}) {
        MiniServer server(row.mode);
        take(server);
        for (int i = 0; i < kRequests; i++) {
            std::string body;
            int curl_error = 0;
            ASSERT_EQ(get(server, bounded(5), &body, &curl_error), 200)
                << "request " << i << " in mode " << (int)row.mode << ", curl error "
                << curl_error;
            EXPECT_EQ(body, kBody);
        }
        EXPECT_EQ(server.accepted.load(), row.connections);
        connection_pool_give_back(pool, conn);
        conn = nullptr;
    }
}

TEST_F(RequestFixture, AStopEndsARequestThatWaitsForItsReply)
{
    MiniServer server(Reply::Never);
    take(server);
    struct Clock {
        gint64 stop_at;
    } clock = {g_get_monotonic_time() + 300 * 1000};
    HttpLimits limits = bounded(30);
    limits.stop = [](void *data) {
        return (gboolean)(g_get_monotonic_time() >= ((Clock *)data)->stop_at);
    };
    limits.stop_data = &clock;
    std::string body;
    int curl_error = 0;
    gint64 start = g_get_monotonic_time();
    EXPECT_EQ(get(server, limits, &body, &curl_error), -1);
    EXPECT_EQ(curl_error, CURLE_ABORTED_BY_CALLBACK);
    // Asked at least once a second while nothing arrives.
    EXPECT_LT(g_get_monotonic_time() - start, 2 * G_USEC_PER_SEC);
    conn->release = TRUE;
}

TEST_F(RequestFixture, ARequestWithoutReplyEndsAtItsTimeLimitAndTheNextOneConnectsAgain)
{
    MiniServer server(Reply::Never);
    take(server);
    std::string body;
    int curl_error = 0;
    gint64 start = g_get_monotonic_time();
    EXPECT_EQ(get(server, bounded(1), &body, &curl_error), -1);
    EXPECT_EQ(curl_error, CURLE_OPERATION_TIMEDOUT);
    EXPECT_LT(g_get_monotonic_time() - start, 3 * G_USEC_PER_SEC);
    // The handle goes on: the cut connection is not reused.
    EXPECT_EQ(get(server, bounded(1), &body, &curl_error), -1);
    EXPECT_EQ(curl_error, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(server.accepted.load(), 2);
    conn->release = TRUE;
}

TEST_F(RequestFixture, ARequestThatCannotConnectFailsWithTheReason)
{
    // A port nothing listens on: bound, then let go.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(bind(fd, (sockaddr *)&addr, sizeof(addr)), 0);
    getsockname(fd, (sockaddr *)&addr, &len);
    close(fd);
    std::string base = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    conn = connection_pool_take_for(mgr(), base.c_str(), &pool);
    ASSERT_NE(conn, nullptr);
    int status = 0, curl_error = 0;
    char *content = NULL;
    gint64 size = 0;
    HttpLimits limits = bounded(5);
    EXPECT_EQ(http_get(conn, (base + "/block").c_str(), NULL, &status, &content, &size, NULL,
                       NULL, &limits, &curl_error),
              -1);
    EXPECT_EQ(curl_error, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(content, nullptr);
    conn->release = TRUE;
}

}  // namespace
