// Hostile replies: a real daemon against a stand-in server whose fault
// rules make one kind of reply too large, too slow or silent. Each bad
// reply costs the library one error, as the sync-task RPC reports it; the
// daemon keeps answering RPC, and its peak memory stays below a ceiling
// where the case is about memory.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>

#include "daemon-proc.h"
#include "sync-error.h"
#include "lib/repo.h"
#include "lib/rpc-contract.h"
#include "sync-fixture.h"
#include "test-server.h"
#include "tmp-dir.h"

namespace {

const gint64 kMiB = 1 << 20;

struct HostileTransferReply {
    const char *what;
    const char *fault;    // the stand-in's fault rule, JSON
    bool new_head;        // the server moves its head, so that the daemon downloads
    int error;            // the library's sync error
    gint64 memory_limit;  // a ceiling of the daemon's peak memory; 0: none
};

void PrintTo(const HostileTransferReply &c, std::ostream *os)
{
    *os << c.what;
}

struct HostileServer : ::testing::Test {
    TmpDir dir;
    TestServer server;
    DaemonProc d;
    std::string repo_id, token;

    void SetUp() override
    {
        ASSERT_TRUE(server.start(dir.sub("server")));
        ASSERT_TRUE(server.add_library("Docs", &repo_id, &token));
        std::string seed = dir.sub("seed");
        make_tree(seed, 6, 2, 20000, 5);
        ASSERT_NE(server.seed(repo_id, seed), "");
        // Short cuts, so that a slow reply fails in seconds.
        d.env["ZELVORA_SYNC_CHECK_INTERVAL"] = "1";
        d.env["ZELVORA_HTTP_LOW_SPEED_TIME"] = "2";
        d.env["ZELVORA_HTTP_SMALL_REPLY_TIME"] = "4";
        d.keep_peak_measurable();
        ASSERT_TRUE(d.start(dir.sub("d")));
    }

    std::string clone_state() { return clone_task_of(d, repo_id).state; }

    bool start_clone()
    {
        std::string more = clone_more_info(server.url);
        GError *error = NULL;
        g_autofree char *id = drovik_rpc::clone.call(
            d.client, &error, repo_id.c_str(), 1, "Docs", (d.worktrees + "/Docs").c_str(),
            token.c_str(), kNone, kNone, kTestUser, kNone, 0, more.c_str());
        EXPECT_EQ(error, nullptr) << (error ? error->message : "");
        g_clear_error(&error);
        return id != nullptr;
    }

    // The library's sync task: its state ("" when there is none) and error.
    std::string sync_state(int *error)
    {
        SyncTaskState t = sync_task_of(d, repo_id);
        *error = t.error;
        return t.state;
    }

    // Whether the daemon answers an RPC call (an empty list is an answer).
    bool answers()
    {
        GError *e = NULL;
        GList *repos = drovik_rpc::get_repo_list.call(d.client, &e, -1, -1);
        bool ok = e == NULL;
        g_clear_error(&e);
        g_list_free_full(repos, g_object_unref);
        return ok;
    }

    // Whether the request the fault rule aims at reached the server.
    bool requested(const char *path_part)
    {
        json_t *list = server.requests();
        bool seen = false;
        size_t i;
        json_t *r;
        json_array_foreach(list, i, r)
        {
            const char *path = json_string_value(json_object_get(r, "path"));
            seen = seen || (path && strstr(path, path_part));
        }
        json_decref(list);
        return seen;
    }
};

struct HostileTransferReplies : HostileServer, ::testing::WithParamInterface<HostileTransferReply> {};

TEST_P(HostileTransferReplies, CostTheLibraryOneError)
{
    const HostileTransferReply &c = GetParam();
    ASSERT_TRUE(start_clone());
    ASSERT_TRUE(wait_until([&] { return clone_state() == "done"; }, kLong)) << d.log_tail();
    int error = 0;
    ASSERT_TRUE(wait_until([&] { return sync_state(&error) == "synchronized"; }, kLong))
        << d.log_tail();

    json_error_t jerr;
    json_t *fault = json_loads(c.fault, 0, &jerr);
    ASSERT_NE(fault, nullptr) << jerr.text;
    server.add_fault(fault);
    if (c.new_head) {
        std::string more = dir.sub("more");
        make_tree(more, 3, 1, 5000, 9);
        ASSERT_NE(server.seed(repo_id, more), "");
    }
    error = 0;
    ASSERT_TRUE(wait_until([&] { return sync_state(&error) == "error"; }, kLong)) << d.log_tail();
    EXPECT_EQ(error, c.error) << d.log_tail();
    EXPECT_STREQ(sync_error_id_to_str(error), sync_error_id_to_str(c.error));
    EXPECT_TRUE(answers());
    if (c.memory_limit > 0) {
        gint64 peak = (gint64)d.peak_memory_kib() * 1024;
        RecordProperty("peak_memory_mib", (int)(peak / kMiB));
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, memory_ceiling(c.memory_limit)) << "peak memory " << peak / kMiB << " MiB";
    }
}

// 256 MiB of white space in front of a reply that is otherwise right: a
// daemon that keeps it reaches its size in memory.
#define PADDED(path, method) \
    "{\"path\": \"" path "\", \"method\": \"" method "\", \"pad\": 268435456}"

// A head check the server does not answer whole in the time given. The
// daemon runs with a low-speed cut of 2 s and 4 s for a small reply.
#define SLOW_HEAD(pad, rate) \
    "{\"path\": \"/commit/HEAD$\", \"method\": \"GET\", \"pad\": " #pad \
    ", \"slow_body\": " #rate "}"

const HostileTransferReply kHostileReplies[] = {
    {"head check at 300 bytes a second", SLOW_HEAD(65536, 300), false,
     SYNC_ERR_TRANSFER_TIMEOUT, 0},
    {"head check at 5 KiB a second for minutes", SLOW_HEAD(1048576, 5000), false,
     SYNC_ERR_TRANSFER_TIMEOUT, 0},
    {"fs-id list never answered", "{\"path\": \"/fs-id-list/$\", \"delay\": 600}", true,
     SYNC_ERR_TRANSFER_TIMEOUT, 0},
    {"head check of 256 MiB", PADDED("/commit/HEAD$", "GET"), false, SYNC_ERR_SERVER,
     128 * kMiB},
    {"permission check of 256 MiB", PADDED("/permission-check/$", "GET"), true,
     SYNC_ERR_SERVER, 128 * kMiB},
    {"commit of 256 MiB", PADDED("/commit/[0-9a-f]{40}$", "GET"), true, SYNC_ERR_SERVER,
     128 * kMiB},
    {"fs-id list of 256 MiB", PADDED("/fs-id-list/$", "GET"), true, SYNC_ERR_SERVER,
     128 * kMiB},
    {"object package of 256 MiB", PADDED("/pack-fs/$", "POST"), true, SYNC_ERR_SERVER,
     128 * kMiB},
};

INSTANTIATE_TEST_SUITE_P(Transfers, HostileTransferReplies, ::testing::ValuesIn(kHostileReplies),
                         [](const ::testing::TestParamInfo<HostileTransferReply> &info) {
                             std::string name;
                             for (const char *p = info.param.what; *p; p++)
                                 name += g_ascii_isalnum(*p) ? *p : '_';
                             return name;
                         });

// A cancel, and a shutdown, end a clone whose fs-id list the server holds
// without a byte at once, not when the server lets go.
TEST_F(HostileServer, CancelAndShutdownEndAStalledTransferAtOnce)
{
    server.add_fault(json_pack("{s:s, s:i}", "path", "/fs-id-list/$", "delay", 600));
    ASSERT_TRUE(start_clone());
    ASSERT_TRUE(wait_until([&] { return requested("/fs-id-list/"); }, kLong)) << d.log_tail();
    GError *error = NULL;
    ASSERT_EQ(drovik_rpc::cancel_clone_task.call(d.client, &error, repo_id.c_str()), 0);
    EXPECT_TRUE(wait_until([&] { return clone_state() == "canceled"; }, 3))
        << clone_state() << "\n" << d.log_tail();
    EXPECT_TRUE(answers());

    server.clear_requests();
    ASSERT_TRUE(start_clone());
    ASSERT_TRUE(wait_until([&] { return requested("/fs-id-list/"); }, kLong)) << d.log_tail();
    gint64 start = g_get_monotonic_time();
    d.stop();
    double took = (g_get_monotonic_time() - start) / 1e6;
    EXPECT_LT(took, 5) << "shutdown took " << took << " s";
}

}  // namespace
