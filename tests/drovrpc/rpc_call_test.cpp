// Calls from this process to a test server in another process.
#include "drovrpc/drovrpc.h"
#include "lib/repo.h"
#include "tests/drovrpc/server-process.h"
#include "tests/drovrpc/test-functions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Gives each test its own server process and one connected client. The tests share the error
// member, which must be NULL before a call that may fail, so every expected error is cleared
// before the next call.
class RpcCall : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ok());
        client = server.client(TEST_SERVICE);
        ASSERT_NE(client, nullptr);
    }
    void TearDown() override { drovrpc_free_client_with_pipe_transport(client); }

    // Being a member, the server outlives TearDown(), so the client is freed before the server
    // object is destroyed.
    ServerProcess server;
    DrovrpcClient *client = nullptr;
    GError *error = nullptr;
};

TEST_F(RpcCall, IntAndInt64Arguments)
{
    // After the error come the number of arguments and then a type name and a value for each. Here
    // 2 stands for two pairs, and 40 + -2 gives 38.
    EXPECT_EQ(drovrpc_client_call__int(client, "test_add", &error, 2, "int", 40, "int", -2), 38);
    ASSERT_EQ(error, nullptr);
    // The value needs more than 32 bits, and getting it back as text shows every digit. The
    // constant macro matters because variadic arguments are not converted: the value must already
    // be 64 bits wide.
    char *text = drovrpc_client_call__string(client, "test_int64_text", &error, 1, "int64",
                                             G_GINT64_CONSTANT(-9000000000123));
    ASSERT_EQ(error, nullptr);
    EXPECT_STREQ(text, "-9000000000123");
    g_free(text);
}

TEST_F(RpcCall, StringsNullAndEmptyStayApart)
{
    EXPECT_EQ(drovrpc_client_call__int(client, "test_is_null", &error, 1, "string", NULL), 1);
    EXPECT_EQ(drovrpc_client_call__int(client, "test_is_null", &error, 1, "string", ""), 0);
    char *echo = drovrpc_client_call__string(client, "test_echo", &error, 1, "string", "grüß\t\"x\"");
    EXPECT_STREQ(echo, "grüß\t\"x\"");
    g_free(echo);
    // NULL is both a valid result and what a failed call could leave, so the error has to be
    // checked as well.
    EXPECT_EQ(drovrpc_client_call__string(client, "test_echo", &error, 1, "string", NULL), nullptr);
    EXPECT_EQ(error, nullptr);
}

TEST_F(RpcCall, ObjectArrivesAsRecordOfTheGivenType)
{
    GObject *obj = drovrpc_client_call__object(client, "test_get_record", DROVIK_TYPE_REPO, &error,
                                               1, "string", "Docs");
    ASSERT_EQ(error, nullptr);
    // The plain C cast below checks nothing, so the type is verified first.
    ASSERT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(obj, DROVIK_TYPE_REPO));
    DrovikRepo *repo = (DrovikRepo *)obj;
    EXPECT_STREQ(repo->id, TEST_REPO_ID);
    EXPECT_STREQ(drovik_repo_get_name(repo), "Docs");
    EXPECT_STREQ(drovik_repo_get_worktree(repo), "/home/u/Lib");
    EXPECT_EQ(drovik_repo_get_version(repo), 7);
    // 1 << 40 doesn't fit in 32 bits, so a size narrowed on the way would show here.
    EXPECT_EQ(drovik_repo_get_size(repo), G_GINT64_CONSTANT(1) << 40);
    EXPECT_TRUE(drovik_repo_get_encrypted(repo));
    // A field without a value arrives as NULL, not as an empty string.
    EXPECT_EQ(drovik_repo_get_head_cmmt_id(repo), nullptr);
    // The caller owns the returned object and has to release it.
    g_object_unref(obj);

    // No record is no error.
    EXPECT_EQ(drovrpc_client_call__object(client, "test_get_record", DROVIK_TYPE_REPO, &error, 1,
                                          "string", NULL),
              nullptr);
    EXPECT_EQ(error, nullptr);
}

TEST_F(RpcCall, ObjlistKeepsOrderAndEmptyIsNull)
{
    GList *list = drovrpc_client_call__objlist(client, "test_list", DROVIK_TYPE_REPO, &error, 1,
                                               "int", 3);
    ASSERT_EQ(error, nullptr);
    ASSERT_EQ(g_list_length(list), 3u);
    int i = 0;
    // The server numbers its records from 0, so the third must be "repo-2" with sync time 2. Any
    // reordering breaks both checks.
    for (GList *l = list; l; l = l->next, i++) {
        char *name = g_strdup_printf("repo-%d", i);
        EXPECT_STREQ(drovik_repo_get_name((DrovikRepo *)l->data), name);
        EXPECT_EQ(drovik_repo_get_last_sync_time((DrovikRepo *)l->data), i);
        g_free(name);
    }
    // Both the list nodes and the objects in them belong to the caller.
    g_list_free_full(list, g_object_unref);
    // In GLib an empty list is NULL, so only the unset error tells it from a failed call.
    EXPECT_EQ(drovrpc_client_call__objlist(client, "test_list", DROVIK_TYPE_REPO, &error, 1, "int",
                                           0),
              nullptr);
    EXPECT_EQ(error, nullptr);
}

TEST_F(RpcCall, JsonResult)
{
    json_t *json = drovrpc_client_call__json(client, "test_json", &error, 1, "string", "sync.done");
    ASSERT_EQ(error, nullptr);
    EXPECT_STREQ(json_string_value(json_object_get(json, "type")), "sync.done");
    EXPECT_EQ(json_integer_value(json_array_get(json_object_get(json, "content"), 1)), 2);
    // Releases the whole reply. The values read above are borrowed from it and need no release of
    // their own.
    json_decref(json);
    EXPECT_EQ(drovrpc_client_call__json(client, "test_json", &error, 1, "string", NULL), nullptr);
    EXPECT_EQ(error, nullptr);
}

// All cases send the same two arguments, a code and a message. test_fail answers with exactly
// those, while the two unknown names are rejected with an error of the server's own.
TEST_F(RpcCall, ServerErrorsCarryCodeAndMessage)
{
    struct Case {
        const char *service;
        const char *fname;
        int code;
        const char *message;
    } cases[] = {
        {TEST_SERVICE, "test_fail", 503, "Argument should not be null"},
        {TEST_SERVICE, "no_such_function", DROVRPC_ERR_NOT_FOUND, "Unknown function no_such_function"},
        {"no-such-service", "test_add", DROVRPC_ERR_NOT_FOUND, "Unknown service no-such-service"},
    };
    for (const Case &c : cases) {
        // A client for an unknown service can still be created. The name is only refused when a
        // call is made through it.
        DrovrpcClient *other = server.client(c.service);
        ASSERT_NE(other, nullptr);
        int ret = drovrpc_client_call__int(other, c.fname, &error, 2, "int", 503, "string",
                                           "Argument should not be null");
        // An int call reports failure as -1, which could also be a real result, so the error is
        // what decides.
        EXPECT_EQ(ret, -1) << c.fname;
        ASSERT_NE(error, nullptr) << c.fname;
        EXPECT_EQ(error->domain, DROVRPC_SERVER_ERROR);
        EXPECT_EQ(error->code, c.code);
        EXPECT_STREQ(error->message, c.message);
        g_clear_error(&error);
        // The connection stays usable after an error reply.
        EXPECT_EQ(drovrpc_client_call__int(client, "test_add", &error, 2, "int", 1, "int", 1), 2);
        drovrpc_free_client_with_pipe_transport(other);
    }
}

// Functions get exactly the arguments they declare: anything else is
// answered with an error before the function runs.
TEST_F(RpcCall, ArgumentsThatDoNotFitTheSignatureAreRefused)
{
    struct Case {
        const char *what;
        // Each case needs a different variadic argument list, which can't be stored as data, so
        // the whole call is kept as a function.
        std::function<int(DrovrpcClient *, GError **)> call;
        const char *message;
    } cases[] = {
        {"missing", [](DrovrpcClient *c, GError **e) {
             return drovrpc_client_call__int(c, "test_is_null", e, 0);
         }, "test_is_null takes 1 argument, 0 given"},
        {"one too many", [](DrovrpcClient *c, GError **e) {
             return drovrpc_client_call__int(c, "test_add", e, 3, "int", 1, "int", 2, "int", 3);
         }, "test_add takes 2 arguments, 3 given"},
        {"string for int", [](DrovrpcClient *c, GError **e) {
             // The text "2" is not converted to a number. The message counts arguments from 1.
             return drovrpc_client_call__int(c, "test_add", e, 2, "int", 1, "string", "2");
         }, "Argument 2 of test_add must be an int"},
        {"null for int", [](DrovrpcClient *c, GError **e) {
             // Type "string" with a NULL value is how a null is sent, whatever the function
             // declares.
             return drovrpc_client_call__int(c, "test_add", e, 2, "string", NULL, "int", 2);
         }, "Argument 1 of test_add must be an int"},
        {"int for string", [](DrovrpcClient *c, GError **e) {
             // A zero must not pass for a null, although both are zero in C.
             return drovrpc_client_call__int(c, "test_is_null", e, 1, "int", 0);
         }, "Argument 1 of test_is_null must be a string or null"},
        {"int over 32 bits", [](DrovrpcClient *c, GError **e) {
             // The low 32 bits of 1 << 32 are all zero, so a server that cut the value down would
             // see a valid 0 and add it without complaint.
             return drovrpc_client_call__int(c, "test_add", e, 2, "int64",
                                             G_GINT64_CONSTANT(1) << 32, "int", 0);
         }, "Argument 1 of test_add must be an int"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(client, &error), -1) << c.what;
        ASSERT_NE(error, nullptr) << c.what;
        // The domain shows that the refusal came from the server, so these calls did travel over
        // the connection.
        EXPECT_EQ(error->domain, DROVRPC_SERVER_ERROR);
        EXPECT_EQ(error->code, DROVRPC_ERR_BAD_REQUEST);
        EXPECT_STREQ(error->message, c.message);
        g_clear_error(&error);
    }
    // The connection serves well-formed calls after the refusals.
    EXPECT_EQ(drovrpc_client_call__int(client, "test_add", &error, 2, "int", 40, "int", 2), 42);
    EXPECT_EQ(error, nullptr);
}

TEST_F(RpcCall, BadArgumentsAndWrongResultKindFailWithoutHarm)
{
    // "double" is not an accepted argument type. The call also gives one argument where test_add
    // takes two, yet the error is about the bad argument.
    EXPECT_EQ(drovrpc_client_call__int(client, "test_add", &error, 1, "double", 1.5), -1);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, DROVRPC_ERROR_BAD_ARGUMENT);
    g_clear_error(&error);
    // These two bytes are not valid UTF-8 and can't be sent as a string.
    EXPECT_EQ(drovrpc_client_call__int(client, "test_echo", &error, 1, "string", "\xff\xfe"), -1);
    EXPECT_EQ(error->code, DROVRPC_ERROR_BAD_ARGUMENT);
    g_clear_error(&error);
    // A string where an int is expected.
    EXPECT_EQ(drovrpc_client_call__int(client, "test_echo", &error, 1, "string", "x"), -1);
    // The call itself is fine and test_echo returns "x". It fails because the reply doesn't hold
    // the kind of result the caller asked for.
    EXPECT_EQ(error->code, DROVRPC_ERROR_BAD_REPLY);
    g_clear_error(&error);
    // Shows that the connection is still in step after the failures: this call gets its own
    // answer, 4.
    EXPECT_EQ(drovrpc_client_call__int(client, "test_add", &error, 2, "int", 2, "int", 2), 4);
    EXPECT_EQ(error, nullptr);
}

TEST_F(RpcCall, BrokenConnectionIsATransportErrorNotAHang)
{
    server.kill_now();
    // The second attempt uses a client whose connection has already failed, which must again end
    // in an error and not wait for a reply.
    for (int attempt = 0; attempt < 2; attempt++) {
        EXPECT_EQ(drovrpc_client_call__int(client, "test_add", &error, 2, "int", 1, "int", 1), -1);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, DROVRPC_ERROR);
        g_clear_error(&error);
    }
    // With the server gone, a new client can't be made either, and the result is NULL.
    EXPECT_EQ(server.client(TEST_SERVICE), nullptr);
    // A NULL client, such as the one just returned, gives a transport error instead of a crash.
    EXPECT_EQ(drovrpc_client_call__int(NULL, "test_add", &error, 0), -1);
    EXPECT_EQ(error->code, DROVRPC_ERROR_TRANSPORT);
}

TEST(RpcConcurrency, SixteenClientsAreServedAtOnce)
{
    ServerProcess server;
    ASSERT_TRUE(server.ok());
    const int n = 16, sleep_ms = 300;
    std::atomic<int> good{0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < n; i++) {
        // i is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because all threads are joined before those variables go away.
        threads.emplace_back([&, i] {
            // Each thread has its own client, so the calls can overlap on the server instead of
            // queueing on one connection.
            DrovrpcClient *client = server.client(TEST_SERVICE);
            GError *error = NULL;
            // test_sleep returns the time it was given. The second call returns 2 * i, a different
            // number for each thread, so a reply delivered to the wrong client would be noticed.
            if (drovrpc_client_call__int(client, "test_sleep", &error, 1, "int", sleep_ms) ==
                    sleep_ms &&
                drovrpc_client_call__int(client, "test_add", &error, 2, "int", i, "int", i) == 2 * i)
                good++;
            g_clear_error(&error);
            drovrpc_free_client_with_pipe_transport(client);
        });
    }
    for (auto &t : threads)
        t.join();
    // Measured after the joins, so it covers the slowest thread. Fully parallel calls need little
    // over 300 ms, and the limit is 2400 ms.
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(good, n);
    // Served one after another this would take n * sleep_ms = 4.8 s.
    EXPECT_LT(elapsed, std::chrono::milliseconds(n * sleep_ms / 2));
}

TEST(RpcPeerCheck, ForeignUidIsRefused)
{
    // Only root can switch to another uid, so the test is skipped for ordinary users.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another uid";
    ServerProcess server(true);
    ASSERT_TRUE(server.ok());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child drops its group first, because after setuid() it would no longer have the right
    // to. It leaves through _exit() so that it never returns into the test runner. Code 10 means
    // the switch failed, 11 that no client could be made, 12 that the call was not refused as
    // expected.
    if (child == 0) {
        // As nobody: the socket is reachable, the peer check must refuse us.
        if (setgid(65534) < 0 || setuid(65534) < 0)
            _exit(10);
        DrovrpcClient *client = server.client(TEST_SERVICE);
        if (!client)
            _exit(11);
        GError *error = NULL;
        int ret = drovrpc_client_call__int(client, "test_add", &error, 2, "int", 1, "int", 1);
        // Connecting may succeed, so the refusal is looked for in the first call: -1 with an error
        // from the client's own domain, not a server reply.
        _exit(ret == -1 && error && error->domain == DROVRPC_ERROR ? 0 : 12);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit status, so this has to hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Our own uid is still served.
    DrovrpcClient *client = server.client(TEST_SERVICE);
    GError *error = NULL;
    EXPECT_EQ(drovrpc_client_call__int(client, "test_add", &error, 2, "int", 1, "int", 1), 2);
    drovrpc_free_client_with_pipe_transport(client);
}

} // namespace
