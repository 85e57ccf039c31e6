// The client-side wrappers against the test server's stand-in daemon.
#include "drovrpc/error.h"
#include "lib/rpc-calls.h"
#include "tests/drovrpc/server-process.h"
#include "tests/drovrpc/test-functions.h"
#include "tests/records/log-capture.h"

#include <gtest/gtest.h>

namespace {

// Runs each test against a server process of its own, so configuration, repositories and call
// counts do not carry over. The daemon client makes the calls under test, while the probe client
// talks to a second service on the same server and asks it how many calls the daemon service
// received.
class Wrappers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ok());
        daemon = server.client(TEST_DAEMON_SERVICE);
        probe = server.client(TEST_SERVICE);
        ASSERT_NE(daemon, nullptr);
        ASSERT_NE(probe, nullptr);
    }
    void TearDown() override
    {
        drovrpc_free_client_with_pipe_transport(daemon);
        drovrpc_free_client_with_pipe_transport(probe);
    }
    int daemon_calls()
    {
        // Goes through the probe so that asking does not change the answer: a test that made no
        // daemon call still reads 0.
        return drovrpc_client_call__int(probe, "test_call_count", NULL, 0);
    }

    ServerProcess server;
    DrovrpcClient *daemon = nullptr;
    DrovrpcClient *probe = nullptr;
    // Shared by all calls of a test. GLib expects it to be NULL before a call that may set it, so
    // an expected error has to be cleared before the next call.
    GError *error = nullptr;
};

// Has to match the first repository in the list the test server returns.
const char *const WORK_ID = "11111111-1111-4111-8111-111111111111";

TEST_F(Wrappers, FailedChecksMakeNoCall)
{
    LogCapture log;
    EXPECT_EQ(drovik_client_get_config(daemon, NULL), nullptr);
    EXPECT_EQ(drovik_client_set_config(daemon, "use_proxy", NULL), -1);
    EXPECT_EQ(drovik_client_set_config(daemon, NULL, "x"), -1);
    EXPECT_EQ(drovik_destroy_repo(daemon, NULL, &error), -1);
    EXPECT_EQ(drovik_destroy_repo(NULL, WORK_ID, &error), -1);
    EXPECT_EQ(drovik_set_repo_token(daemon, WORK_ID, NULL, &error), -1);
    EXPECT_EQ(drovik_get_repo_token(daemon, NULL, &error), nullptr);
    EXPECT_EQ(drovik_get_repo(daemon, NULL, &error), nullptr);
    EXPECT_EQ(drovik_set_repo_property(daemon, WORK_ID, NULL, "v", &error), -1);
    EXPECT_EQ(drovik_get_repo_property(daemon, NULL, "k", &error), nullptr);
    // A failed argument check reports through the log and the return value alone. Callers that
    // look just at the error would miss it.
    EXPECT_EQ(error, nullptr);
    // Shows that the checks run on the client side, before anything is sent.
    EXPECT_EQ(daemon_calls(), 0);
    // All arguments are tested in one expression, so a NULL client and a NULL id give the same
    // text.
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_CRITICAL, "drovik_destroy_repo(",
                             "assertion 'client && repo_id'"));
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_CRITICAL, "drovik_get_repo(",
                             "assertion 'client && repo_id'"));
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_CRITICAL, "'client && repo_id && token'"));
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_CRITICAL, "'client && repo_id && key'"));
}

TEST_F(Wrappers, ConfigRoundTrip)
{
    // A key that was never set gives NULL too, as a refused argument does, but here the daemon was
    // really asked, as the count of 3 below shows: get, set, get.
    EXPECT_EQ(drovik_client_get_config(daemon, "use_proxy"), nullptr);
    EXPECT_EQ(drovik_client_set_config(daemon, "use_proxy", "true"), 0);
    char *value = drovik_client_get_config(daemon, "use_proxy");
    EXPECT_STREQ(value, "true");
    g_free(value);
    EXPECT_EQ(daemon_calls(), 3);
}

TEST_F(Wrappers, LibraryRecords)
{
    GList *repos = drovik_client_get_repo_list(daemon, -1, -1, &error);
    ASSERT_EQ(error, nullptr);
    ASSERT_EQ(g_list_length(repos), 2u);
    EXPECT_STREQ(((DrovikRepo *)repos->data)->id, WORK_ID);
    EXPECT_STREQ(drovik_repo_get_name((DrovikRepo *)repos->next->data), "Photos");
    EXPECT_TRUE(drovik_repo_get_auto_sync((DrovikRepo *)repos->data));
    // The caller owns both the list and a reference to each record in it.
    g_list_free_full(repos, g_object_unref);

    DrovikRepo *repo = drovik_get_repo(daemon, WORK_ID, &error);
    ASSERT_NE(repo, nullptr);
    EXPECT_STREQ(drovik_repo_get_repo_id(repo), WORK_ID);
    g_object_unref(repo);
    // An unknown id is an ordinary empty answer: no record and no error. drovik_destroy_repo, in
    // the next test, does report an error for an unknown repository.
    EXPECT_EQ(drovik_get_repo(daemon, "33333333-3333-4333-8333-333333333333", &error), nullptr);
    EXPECT_EQ(error, nullptr);
}

TEST_F(Wrappers, CallsPassArgumentsAndErrors)
{
    EXPECT_EQ(drovik_set_repo_token(daemon, WORK_ID, "tok", &error), 0);
    EXPECT_EQ(drovik_set_repo_property(daemon, WORK_ID, "server-url", "https://h", &error), 0);
    char *value = drovik_get_repo_property(daemon, WORK_ID, "server-url", &error);
    EXPECT_STREQ(value, "https://h");
    g_free(value);
    EXPECT_EQ(drovik_destroy_repo(daemon, WORK_ID, &error), 0);
    // Fatal on purpose, since the checks that follow need to start without an error.
    ASSERT_EQ(error, nullptr);

    // The code and the text come from the daemon and must arrive unchanged in the GError.
    EXPECT_EQ(drovik_destroy_repo(daemon, "nope", &error), -1);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, 503);
    EXPECT_STREQ(error->message, "No such repository");
    g_clear_error(&error);

    // The daemon has no such functions: the library's unknown-function error.
    EXPECT_EQ(drovik_get_repo_token(daemon, WORK_ID, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, DROVRPC_ERR_NOT_FOUND);
    g_clear_error(&error);
    EXPECT_EQ(drovik_client_calc_dir_size(daemon, "/tmp", &error), -1);
    ASSERT_NE(error, nullptr);
    // The remote name lacks the "client" part of the wrapper's name, so the message also pins down
    // which function is called on the channel.
    EXPECT_STREQ(error->message, "Unknown function drovik_calc_dir_size");
    g_clear_error(&error);
}

} // namespace
