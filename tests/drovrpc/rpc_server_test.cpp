// The server end in this process, spoken to with raw frames.
#include "drovrpc/drovrpc.h"
#include "drovrpc/frame.h"
#include "drovrpc/typed-marshal.h"
#include "lib/repo.h"
#include "lib/task.h"
#include "tests/drovrpc/server-process.h"
#include "tests/drovrpc/test-functions.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The length prefix goes out as four bytes, least significant first, and is independent of the
// size of body, so a caller can promise more than it sends: 100 is sent as the bytes 100, 0, 0, 0.
// A failed ASSERT here returns from this helper only; the calling test carries on.
void send_raw(int fd, uint32_t declared_len, const std::string &body)
{
    unsigned char h[4] = {(unsigned char)declared_len, (unsigned char)(declared_len >> 8),
                          (unsigned char)(declared_len >> 16), (unsigned char)(declared_len >> 24)};
    // MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it SIGPIPE
    // would end the whole test process.
    ASSERT_EQ(send(fd, h, 4, MSG_NOSIGNAL), 4);
    if (!body.empty()) {
        ASSERT_EQ(send(fd, body.data(), body.size(), MSG_NOSIGNAL), (ssize_t)body.size());
    }
}

// The reply text, or "" when the server closed the connection.
std::string read_reply(int fd)
{
    // The error is dropped, so a closed connection, a failed read and an empty reply all come back
    // as the same empty text. The string is built from the reported length, not up to the first
    // zero byte.
    GError *error = NULL;
    size_t len = 0;
    char *reply = drovrpc_frame_read(fd, DROVRPC_MAX_REPLY, &len, &error);
    g_clear_error(&error);
    std::string text = reply ? std::string(reply, len) : "";
    g_free(reply);
    return text;
}

// Gives each test its own server, listening in this process on a socket in a fresh temp dir. The
// functions are registered before the server starts, so no request can arrive while they are
// missing.
class RpcServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_functions_register();
        dir = make_temp_dir("drovrpc-srv-XXXXXX");
        path = dir + "/s.sock";
        server = drovrpc_create_named_pipe_server(path.c_str());
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs, possibly with a
        // null server.
        ASSERT_NE(server, nullptr);
        ASSERT_EQ(drovrpc_named_pipe_server_start(server), 0);
    }
    void TearDown() override
    {
        // The server goes first, while its socket's directory still exists. The pointer is null
        // here when a test has already freed the server itself.
        drovrpc_free_named_pipe_server(server);
        remove_tree(dir);
    }
    // Uses a connection of its own, so the answer tells whether the server still serves others,
    // whatever happened on the socket under test. The 2 is the number of type and value pairs that
    // follow it.
    int call_add(int a, int b)
    {
        DrovrpcNamedPipeClient *pipe = drovrpc_create_named_pipe_client(path.c_str());
        drovrpc_named_pipe_client_connect(pipe);
        DrovrpcClient *client = drovrpc_client_with_named_pipe_transport(pipe, TEST_SERVICE);
        GError *error = NULL;
        int ret = drovrpc_client_call__int(client, "test_add", &error, 2, "int", a, "int", b);
        g_clear_error(&error);
        // Frees the pipe together with the client, so the pipe gets no free call of its own.
        drovrpc_free_client_with_pipe_transport(client);
        return ret;
    }

    std::string dir, path;
    DrovrpcNamedPipeServer *server = nullptr;
};

TEST_F(RpcServer, MalformedRequestsGetAnErrorOrAClosedConnection)
{
    // The valid request from which the truncated case is cut: its first 30 characters end just
    // after the opening quote and the r of "request", in the middle of a key.
    const std::string add = R"({"service":"test-rpcserver","request":["test_add",2,3]})";
    // Cases with declared 0 send a complete frame, so the server can answer them and, when the
    // content is bad, does so with an error. The empty frame fits this rule too, since its own
    // length is 0. The two cases with a declared length break the framing itself, and there the
    // connection is closed without a reply.
    struct Case {
        const char *what;
        uint32_t declared; // 0: the body's own length
        std::string body;
        std::string reply; // "" = connection closed
    } cases[] = {
        {"garbage", 0, "garbage!", R"({"err_code":400,"err_msg":"Bad request"})"},
        {"truncated json", 0, add.substr(0, 30), R"({"err_code":400,"err_msg":"Bad request"})"},
        {"request not a list", 0, R"({"service":"test-rpcserver","request":"test_add"})",
         R"({"err_code":400,"err_msg":"Bad request"})"},
        {"empty frame", 0, "", R"({"err_code":400,"err_msg":"Bad request"})"},
        {"unknown function", 0, R"({"service":"test-rpcserver","request":["nope"]})",
         R"({"err_code":404,"err_msg":"Unknown function nope"})"},
        {"unknown service", 0, R"({"service":"nope","request":["test_add"]})",
         R"({"err_code":404,"err_msg":"Unknown service nope"})"},
        {"length over the cap", (uint32_t)DROVRPC_MAX_REQUEST + 1, "", ""},
        {"frame cut short", 100, "{\"service\"", ""},
        {"good request", 0, add, R"({"ret":5})"},
    };
    for (const Case &c : cases) {
        int fd = raw_connect(path);
        ASSERT_GE(fd, 0);
        send_raw(fd, c.declared ? c.declared : (uint32_t)c.body.size(), c.body);
        // Ends the sending side so that the server sees end of input. In the cut-short case it has
        // 10 of the 100 promised bytes and would otherwise go on waiting for the other 90, while
        // read_reply waits for the server.
        if (c.declared)
            shutdown(fd, SHUT_WR);
        EXPECT_EQ(read_reply(fd), c.reply) << c.what;
        close(fd);
        // One bad request may cost its own connection but nothing more: a new client must still
        // get 42 after every case.
        EXPECT_EQ(call_add(20, 22), 42) << "after " << c.what;
    }
}

// The server has to keep the connection open after a reply. Each reply is read before the next
// request is sent, so i = 0, 1, 2 must give 1, 2, 3 in that order.
TEST_F(RpcServer, SeveralCallsOnOneConnection)
{
    int fd = raw_connect(path);
    for (int i = 0; i < 3; i++) {
        std::string req = R"({"service":"test-rpcserver","request":["test_add",)" +
                          std::to_string(i) + ",1]}";
        send_raw(fd, (uint32_t)req.size(), req);
        EXPECT_EQ(read_reply(fd), "{\"ret\":" + std::to_string(i + 1) + "}");
    }
    close(fd);
}

TEST_F(RpcServer, FreeClosesConnectedClientsAndRemovesTheSocket)
{
    DrovrpcNamedPipeClient *pipe = drovrpc_create_named_pipe_client(path.c_str());
    ASSERT_EQ(drovrpc_named_pipe_client_connect(pipe), 0);
    DrovrpcClient *client = drovrpc_client_with_named_pipe_transport(pipe, TEST_SERVICE);
    GError *error = NULL;
    // A completed call proves that the server has really taken up this connection. A successful
    // connect alone could still mean that it is waiting in the listen queue.
    EXPECT_EQ(drovrpc_client_call__int(client, "test_add", &error, 2, "int", 1, "int", 2), 3);

    drovrpc_free_named_pipe_server(server);
    // Keeps TearDown from freeing the same server a second time.
    server = nullptr;
    EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
    // The client outlives the server here, so its next call must fail with an error instead of
    // hanging. As -1 could also be a function's result, the error is checked as well.
    EXPECT_EQ(drovrpc_client_call__int(client, "test_add", &error, 2, "int", 1, "int", 2), -1);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, DROVRPC_ERROR);
    g_clear_error(&error);
    drovrpc_free_client_with_pipe_transport(client);
}

// Three things can already be at the socket path: a live server, which must win; a dead socket
// file, which is replaced; and an ordinary file, which is left alone.
TEST_F(RpcServer, StartRefusesALiveSocketAndReplacesAStaleOne)
{
    DrovrpcNamedPipeServer *second = drovrpc_create_named_pipe_server(path.c_str());
    EXPECT_EQ(drovrpc_named_pipe_server_start(second), -1);
    drovrpc_free_named_pipe_server(second);
    // Freeing the refused server must not take the first one's socket file with it, or this
    // connect by path would fail.
    EXPECT_EQ(call_add(1, 1), 2);

    // A socket file nobody listens on, as a crashed server leaves it.
    std::string stale = dir + "/stale.sock";
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, stale.c_str(), sizeof addr.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(fd, (struct sockaddr *)&addr, sizeof addr), 0);
    // Closing a bound Unix socket does not remove its file, which leaves the stale entry the next
    // server has to replace.
    close(fd);
    DrovrpcNamedPipeServer *replacing = drovrpc_create_named_pipe_server(stale.c_str());
    EXPECT_EQ(drovrpc_named_pipe_server_start(replacing), 0);
    struct stat st;
    ASSERT_EQ(stat(stale.c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner alone,
    // so other users cannot connect.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    drovrpc_free_named_pipe_server(replacing);

    // Something that is not a socket is never removed.
    std::string file = dir + "/file";
    ASSERT_TRUE(g_file_set_contents(file.c_str(), "x", 1, NULL));
    DrovrpcNamedPipeServer *onfile = drovrpc_create_named_pipe_server(file.c_str());
    EXPECT_EQ(drovrpc_named_pipe_server_start(onfile), -1);
    drovrpc_free_named_pipe_server(onfile);
    EXPECT_TRUE(g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR));
}

DrovikRepo *record_repo(const char *name, GError **)
{
    DrovikRepo *repo = drovik_repo_new();
    g_object_set(repo, "name", name, NULL);
    return repo;
}

DrovikTask *record_task(const char *state, GError **)
{
    DrovikTask *task = drovik_task_new();
    g_object_set(task, "state", state, NULL);
    return task;
}

// Two functions of one signature ("object:string") whose records differ:
// each is called through its own type. (A marshal shared by signature
// called the second through the first's type, which the sanitizer build's
// function check stops.)
TEST(RpcRegistry, FunctionsOfOneSignatureKeepTheirOwnTypes)
{
    ASSERT_EQ(drovrpc_create_service("records"), 0);
    ASSERT_EQ(drovrpc_register_typed_function("records", record_task, "task"), 0);
    ASSERT_EQ(drovrpc_register_typed_function("records", record_repo, "repo"), 0);
    // Both handlers store their argument in one field of their record, so "x" must come back as
    // state from the task and as name from the repo.
    for (const auto &[fname, field] : {std::pair{"task", "state"}, {"repo", "name"}}) {
        const std::string request =
            std::string(R"({"service":"records","request":[")") + fname + R"(","x"]})";
        gsize len = 0;
        // Hands the request text straight to the dispatcher, with no socket or frame in between.
        char *reply = drovrpc_server_call_function(request.c_str(), request.size(), &len);
        json_t *root = json_loadb(reply, len, 0, NULL);
        // json_object_get and json_string_value accept NULL, so a reply of the wrong shape fails
        // the comparison and prints itself instead of crashing. The values looked up are borrowed;
        // only root is released.
        EXPECT_STREQ(json_string_value(json_object_get(json_object_get(root, "ret"), field)), "x")
            << fname << ": " << reply;
        json_decref(root);
        g_free(reply);
    }
}

TEST(RpcSignature, ComputedFromKinds)
{
    // The result kind comes first, then a colon, then the argument kinds joined by commas. The
    // colon stays even when there are no arguments.
    EXPECT_STREQ(drovrpc_compute_signature("int", 0), "int:");
    EXPECT_STREQ(drovrpc_compute_signature("objlist", 2, "string", "int"), "objlist:string,int");
    // A path of 200 characters does not fit into sun_path (108 bytes on Linux), so creation itself
    // must fail rather than cut the path short.
    EXPECT_EQ(drovrpc_create_named_pipe_server(std::string(200, 'x').c_str()), nullptr);
}

} // namespace
