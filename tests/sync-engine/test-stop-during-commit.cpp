// A daemon told to stop while it commits a large tree: it ends the commit
// at its next file, exits cleanly within the time the applet gives it,
// leaves the library at the head it had, and the next start commits and
// uploads every file. Under AddressSanitizer the stop shows no use of
// freed managers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <set>
#include <string>

#include "daemon-proc.h"
#include "lib/rpc-contract.h"
#include "sync-fixture.h"
#include "test-server.h"
#include "tmp-dir.h"

namespace {

const double kLong = 120;
const char *const kNone = nullptr;
// Many files, so that indexing them takes a while (a second or more on a
// quiet machine; AddressSanitizer's daemon is slower, and fewer keep the
// upload after the restart short); under the size at which a commit leaves
// the rest for the next one.
const int kFiles = kUnderAddressSanitizer ? 1500 : 4000, kFolders = 4;
const size_t kFileSize = 4096;
// The applet kills a daemon that has not ended 10 s after SIGTERM.
const double kStopBound = 10;

enum class Stop { Signal, Rpc };

struct StopDuringCommit : ::testing::TestWithParam<Stop> {
    TmpDir dir;
    TestServer server;
    DaemonProc a;
    std::string repo_id, token, worktree;

    void SetUp() override
    {
        ASSERT_TRUE(server.start(dir.sub("server")));
        ASSERT_TRUE(server.add_library("Docs", &repo_id, &token));
        std::string seed = dir.sub("seed");
        make_tree(seed, 3, 1, 1000, 5);
        ASSERT_NE(server.seed(repo_id, seed), "");
        // Server queries still in flight at a stop never run their
        // completions, which own what the queries were given: LeakSanitizer
        // would fail the exit for that alone. A use after free still aborts.
        if (kUnderAddressSanitizer) {
            const char *inherited = g_getenv("ASAN_OPTIONS");
            a.env["ASAN_OPTIONS"] = std::string(inherited ? inherited : "") + ":detect_leaks=0";
        }
        ASSERT_TRUE(a.start(dir.sub("a")));
        worktree = a.worktrees + "/Docs";
        ASSERT_TRUE(clone_and_sync(a, worktree)) << a.log_tail();
    }

    bool clone_and_sync(DaemonProc &d, const std::string &wt)
    {
        GError *error = NULL;
        std::string more = clone_more_info(server.url);
        g_autofree char *id = drovik_rpc::clone.call(
            d.client, &error, repo_id.c_str(), 1, "Docs", wt.c_str(), token.c_str(), kNone,
            kNone, kTestUser, kNone, 0, more.c_str());
        g_clear_error(&error);
        return id && wait_until(
                         [&] {
                             return sync_state(d, repo_id) == "synchronized" &&
                                    local_head(d, repo_id) == server.head(repo_id);
                         },
                         kLong);
    }

    // Asks the daemon to stop the chosen way; its exit status, -1 when it
    // did not end within kStopBound.
    int stop_and_wait(Stop how)
    {
        if (how == Stop::Signal) {
            kill(a.pid, SIGTERM);
        } else {
            GError *error = NULL;
            drovik_rpc::shutdown.call(a.client, &error);
            g_clear_error(&error);
        }
        int status = -1;
        bool ended = wait_until([&] { return waitpid(a.pid, &status, WNOHANG) == a.pid; },
                                kStopBound);
        drovrpc_free_client_with_pipe_transport(a.client);
        a.client = nullptr;
        if (!ended)
            return -1;
        a.pid = -1;
        return status;
    }

    // The names of the files in a folder of the library's head on the
    // server, as its web API lists them.
    std::set<std::string> server_files(const std::string &folder)
    {
        json_t *login = web_api(server.url, "/api2/auth-token/", "",
                                "username=me%40example.org&password=secret");
        std::string api_token = json_string_value(json_object_get(login, "token"))
                                    ? json_string_value(json_object_get(login, "token"))
                                    : "";
        json_decref(login);
        json_t *list = web_api(server.url, "/api2/repos/" + repo_id + "/dir/?p=" + folder,
                               api_token);
        std::set<std::string> names;
        size_t i;
        json_t *entry;
        json_array_foreach(list, i, entry)
        {
            if (g_strcmp0(json_string_value(json_object_get(entry, "type")), "file") == 0)
                names.insert(json_string_value(json_object_get(entry, "name")));
        }
        json_decref(list);
        return names;
    }

    // The library's head in the stopped daemon's branch database.
    std::string stored_head()
    {
        sqlite3 *db = NULL;
        std::string head;
        std::string sql =
            "SELECT commit_id FROM Branch WHERE name='local' AND repo_id='" + repo_id + "'";
        if (sqlite3_open_v2((a.data + "/branch.db").c_str(), &db, SQLITE_OPEN_READONLY, NULL) ==
            SQLITE_OK)
            sqlite3_exec(
                db, sql.c_str(),
                [](void *out, int, char **values, char **) {
                    *(std::string *)out = values[0] ? values[0] : "";
                    return 0;
                },
                &head, NULL);
        sqlite3_close(db);
        return head;
    }
};

TEST_P(StopDuringCommit, ExitsPromptlyLeavesTheHeadAndTheNextStartCommitsAll)
{
    std::string head = local_head(a, repo_id);
    ASSERT_FALSE(head.empty());
    // Written while the daemon is away: its start commits the whole tree.
    a.stop();
    make_tree(worktree + "/big", kFiles, kFolders, kFileSize, 17);
    ASSERT_TRUE(a.start(a.root));
    ASSERT_TRUE(wait_until([&] { return sync_state(a, repo_id) == "committing"; }, kLong))
        << a.log_tail();
    gint64 asked = g_get_monotonic_time();
    int status = stop_and_wait(GetParam());
    double took = (g_get_monotonic_time() - asked) / 1e6;
    ASSERT_NE(status, -1) << "still running " << kStopBound << " s after the stop\n"
                          << a.log_tail();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << " after " << took << " s\n" << a.log_tail();
    std::string log = a.log_tail(SIZE_MAX);
    EXPECT_NE(log.find("zelvora daemon stopped."), std::string::npos) << a.log_tail();
    // Under AddressSanitizer on a loaded machine the batch of files being
    // indexed (up to 1,024) may outlast the stop's bound: the daemon then
    // says so and ends without freeing what the commit uses, which the
    // exit status above checks; elsewhere the commit ends at once.
    bool interrupted = log.find("ends for the daemon's stop") != std::string::npos;
    bool outlived = log.find("still run") != std::string::npos;
    if (kUnderAddressSanitizer)
        EXPECT_TRUE(interrupted || outlived) << a.log_tail();
    else
        EXPECT_TRUE(interrupted && !outlived) << a.log_tail();
    EXPECT_EQ(stored_head(), head) << "the interrupted commit moved the head";

    ASSERT_TRUE(a.start(a.root));
    EXPECT_TRUE(wait_until(
        [&] {
            return sync_state(a, repo_id) == "synchronized" && local_head(a, repo_id) != head &&
                   local_head(a, repo_id) == server.head(repo_id);
        },
        kLong))
        << a.log_tail();
    // Every file written before the stop reached the server.
    for (int d = 0; d < kFolders; d++) {
        std::string folder = "/big/sub-" + std::to_string(d);
        std::set<std::string> expected;
        for (int i = d; i < kFiles; i += kFolders)
            expected.insert("file-" + std::to_string(i));
        EXPECT_EQ(server_files(folder), expected) << folder;
    }
}

INSTANTIATE_TEST_SUITE_P(, StopDuringCommit, ::testing::Values(Stop::Signal, Stop::Rpc),
                         [](const ::testing::TestParamInfo<Stop> &info) {
                             return info.param == Stop::Signal ? "Sigterm" : "RpcShutdown";
                         });

}  // namespace
