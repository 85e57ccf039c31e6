// Calls to a server that stops answering end with a time-out, and the
// connection they leave behind is never reused.
#include "drovrpc/drovrpc.h"
#include "tests/drovrpc/server-process.h"
#include "tests/drovrpc/test-functions.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// The struct is zeroed and the copy stops one byte before the end, so sun_path is always
// terminated. A longer path would be cut without notice.
struct sockaddr_un address_of(const std::string &path)
{
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    return addr;
}

// A socket that takes connections and never answers, as a hung server does.
struct MuteServer {
    // Nothing here ever calls accept. The kernel completes connections by itself until the backlog
    // is full, so a client can connect and send and still get no answer.
    explicit MuteServer(int backlog)
    {
        dir = make_temp_dir("drovrpc-mute-XXXXXX");
        path = dir + "/mute.sock";
        struct sockaddr_un addr = address_of(path);
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        // Set only when both bind and listen succeeded. A constructor cannot use ASSERT, so the
        // tests check this flag first.
        bound = bind(fd, (struct sockaddr *)&addr, sizeof addr) == 0 && listen(fd, backlog) == 0;
    }
    ~MuteServer()
    {
        for (int q : queued)
            close(q);
        close(fd);
        remove_tree(dir);
    }
    // Fills the queue of waiting connections, so that the next connect is refused for now.
    bool fill_queue()
    {
        struct sockaddr_un addr = address_of(path);
        for (int i = 0; i < 64; i++) {
            // On a full queue a blocking connect would simply wait. The non-blocking one fails at
            // once with EAGAIN, which is the sign looked for here.
            int q = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (connect(q, (struct sockaddr *)&addr, sizeof addr) < 0) {
                close(q);
                return errno == EAGAIN;
            }
            // Connected sockets stay open until the destructor closes them.
            queued.push_back(q);
        }
        // All 64 connects went through, so the queue cannot be said to be full and the caller must
        // not go on.
        return false;
    }
    // The limits are set before any connect, so they also cover connecting. The caller owns the
    // returned pipe.
    DrovrpcNamedPipeClient *pipe_client(int connect_ms, int reply_ms) const
    {
        DrovrpcNamedPipeClient *pipe = drovrpc_create_named_pipe_client(path.c_str());
        drovrpc_named_pipe_client_set_timeouts(pipe, connect_ms, reply_ms);
        return pipe;
    }

    std::string dir, path;
    int fd = -1;
    bool bound = false;
    std::vector<int> queued;
};

// The monotonic clock counts microseconds and is not moved by changes of the system time. The
// division rounds down: 149,900 gives 149, so a check for at least 150 never passes early.
gint64 elapsed_ms(gint64 since)
{
    return (g_get_monotonic_time() - since) / 1000;
}

TEST(RpcTimeout, MuteServerGivesATimeOutThenEveryCallFailsAtOnce)
{
    // A backlog of 16 leaves room for the one client, so its connect succeeds and only the reply
    // is missing.
    MuteServer mute(16);
    ASSERT_TRUE(mute.bound);
    DrovrpcNamedPipeClient *pipe = mute.pipe_client(1000, 150);
    ASSERT_EQ(drovrpc_named_pipe_client_connect(pipe), 0);
    DrovrpcClient *client = drovrpc_client_with_named_pipe_transport(pipe, TEST_SERVICE);
    GError *error = NULL;

    // Started after the connect, so only the wait for the reply is measured.
    gint64 start = g_get_monotonic_time();
    EXPECT_EQ(drovrpc_client_call__int(client, "test_add", &error, 2, "int", 1, "int", 1), -1);
    EXPECT_GE(elapsed_ms(start), 150);
    // A wide upper bound, so that a busy machine does not fail the test while an endless wait
    // still does.
    EXPECT_LT(elapsed_ms(start), 5000);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, DROVRPC_ERROR);
    EXPECT_EQ(error->code, DROVRPC_ERROR_TIMED_OUT);
    EXPECT_STREQ(error->message, "No reply to test_add within 150 ms");
    g_clear_error(&error);

    // Not another wait: the connection is closed.
    EXPECT_EQ(drovrpc_client_call__string(client, "test_echo", &error, 1, "string", "x"), nullptr);
    ASSERT_NE(error, nullptr);
    // A transport error instead of a second time-out shows that the call failed on the closed
    // connection and did not wait again.
    EXPECT_EQ(error->code, DROVRPC_ERROR_TRANSPORT);
    g_clear_error(&error);
    drovrpc_free_client_with_pipe_transport(client);
}

TEST(RpcTimeout, LateReplyIsNeverTakenForTheNextCall)
{
    ServerProcess server;
    ASSERT_TRUE(server.ok());
    DrovrpcNamedPipeClient *pipe = drovrpc_create_named_pipe_client(server.path().c_str());
    // The reply limit of 100 ms is well below the 400 ms that test_sleep takes, so the client
    // gives up while the server is still working.
    drovrpc_named_pipe_client_set_timeouts(pipe, 0, 100);
    ASSERT_EQ(drovrpc_named_pipe_client_connect(pipe), 0);
    DrovrpcClient *client = drovrpc_client_with_named_pipe_transport(pipe, TEST_SERVICE);
    GError *error = NULL;

    EXPECT_EQ(drovrpc_client_call__int(client, "test_sleep", &error, 1, "int", 400), -1);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, DROVRPC_ERROR_TIMED_OUT);
    g_clear_error(&error);
    // The server answers the first call (400) later; this call must not read it.
    EXPECT_EQ(drovrpc_client_call__int(client, "test_add", &error, 2, "int", 1, "int", 2), -1);
    // Had the connection been reused, the late result 400 could have been returned here as the sum
    // of 1 and 2.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, DROVRPC_ERROR);
    g_clear_error(&error);
    drovrpc_free_client_with_pipe_transport(client);

    // A new connection is served normally.
    client = server.client(TEST_SERVICE);
    // The server itself is unharmed: the same process gives the right sum to a client on a new
    // connection.
    EXPECT_EQ(drovrpc_client_call__int(client, "test_add", &error, 2, "int", 1, "int", 2), 3);
    drovrpc_free_client_with_pipe_transport(client);
}

TEST(RpcTimeout, ConnectGivesUpWhenTheServerTakesNoConnection)
{
    // The smallest backlog, so that few connections are needed to fill the queue.
    MuteServer mute(0);
    ASSERT_TRUE(mute.bound);
    ASSERT_TRUE(mute.fill_queue());
    DrovrpcNamedPipeClient *pipe = mute.pipe_client(150, 0);
    GError *error = NULL;
    gint64 start = g_get_monotonic_time();
    EXPECT_EQ(drovrpc_named_pipe_client_try_connect(pipe, &error), -1);
    // The connect must keep trying for its whole 150 ms, since a full queue may drain at any
    // moment.
    EXPECT_GE(elapsed_ms(start), 150);
    EXPECT_LT(elapsed_ms(start), 5000);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, DROVRPC_ERROR_TIMED_OUT);
    g_clear_error(&error);

    // No server at all is refused at once, not timed out.
    drovrpc_free_named_pipe_client(pipe);
    // The directory exists but holds no such socket, so connect fails for good and there is
    // nothing to wait for. The different error code lets a caller tell an absent server from a
    // busy one.
    pipe = drovrpc_create_named_pipe_client((mute.dir + "/none.sock").c_str());
    EXPECT_EQ(drovrpc_named_pipe_client_try_connect(pipe, &error), -1);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, DROVRPC_ERROR_TRANSPORT);
    g_clear_error(&error);
    // This pipe was never wrapped in a client, so it is freed on its own.
    drovrpc_free_named_pipe_client(pipe);
}

} // namespace
