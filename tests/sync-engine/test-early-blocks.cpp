// A commit sends its new blocks while it indexes them, from memory: a
// block that reaches the server is never written to the block store. One
// whose send fails is in the store before the commit is written, and one
// the server takes and then loses is read again from the worktree. Plain
// and encrypted libraries alike, each checked by a clone on a second
// machine.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <jansson.h>
#include <zlib.h>

#include <set>
#include <string>

#include "daemon-proc.h"
#include "lib/repo.h"
#include "lib/rpc-contract.h"
#include "sync-fixture.h"
#include "test-server.h"
#include "tmp-dir.h"
#include "tests/support/random-bytes.h"

namespace early_blocks {

const char *const kPassword = "Correct-Horse-7391";
const char *const kName = "new.bin";
// Blocks of 128 to 512 KiB, so that the file is a dozen or so.
const int kBlockSize = 256 * 1024;
const size_t kSize = 3 << 20;

enum class Server {
    kKeepsThem,     // takes every block (its branch update waits a while)
    kRefusesPuts,   // answers every block's PUT with an error
    kLosesThem,     // answers each PUT and forgets the block
};

struct EarlyCase {
    const char *name;
    bool encrypted;
    Server server;
};

void PrintTo(const EarlyCase &c, std::ostream *os)
{
    *os << c.name;
}

std::string zlib_inflate(const std::string &in)
{
    std::string out;
    z_stream z = {};
    if (inflateInit(&z) != Z_OK)
        return "";
    z.next_in = (Bytef *)in.data();
    z.avail_in = (uInt)in.size();
    char buf[65536];
    int ret;
    do {
        z.next_out = (Bytef *)buf;
        z.avail_out = sizeof buf;
        ret = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    } while (ret == Z_OK);
    inflateEnd(&z);
    return ret == Z_STREAM_END ? out : "";
}

struct EarlyBlocks : ::testing::TestWithParam<EarlyCase> {
    TmpDir dir;
    TestServer server;
    DaemonProc a, b;
    std::string repo_id, token, magic, random_key;
    int enc_version = 0;

    void SetUp() override
    {
        ASSERT_TRUE(server.start(dir.sub("server")));
        if (GetParam().encrypted) {
            EncryptedLibrary lib;
            ASSERT_TRUE(add_encrypted_library(server, "Docs", kPassword, &lib));
            repo_id = lib.repo_id;
            token = lib.token;
            magic = lib.magic;
            random_key = lib.random_key;
            enc_version = lib.enc_version;
        } else {
            ASSERT_TRUE(server.add_library("Docs", &repo_id, &token));
        }
        ASSERT_TRUE(start_and_clone(a, "a"));
    }

    // The block size is read when the daemon starts: it is set, then the
    // daemon starts again before it clones.
    bool start_and_clone(DaemonProc &d, const char *name)
    {
        d.env["ZELVORA_SYNC_CHECK_INTERVAL"] = "1";
        d.env["DROVIK_DEBUG"] = "Sync";
        d.config_keys["block_size"] = std::to_string(kBlockSize);
        if (!d.start(dir.sub(name)))
            return false;
        d.stop();
        if (!d.start(d.root))
            return false;
        bool enc = GetParam().encrypted;
        GError *error = NULL;
        std::string more = clone_more_info(server.url);
        g_autofree char *id = drovik_rpc::clone.call(
            d.client, &error, repo_id.c_str(), 1, "Docs", (d.worktrees + "/Docs").c_str(),
            token.c_str(), enc ? kPassword : kNone, enc ? magic.c_str() : kNone, kTestUser,
            enc ? random_key.c_str() : kNone, enc_version, more.c_str());
        EXPECT_NE(id, nullptr) << (error ? error->message : "");
        g_clear_error(&error);
        bool ok = wait_until([&] { return sync_state(d, repo_id) == "synchronized"; }, kLong);
        EXPECT_TRUE(ok) << d.log_tail();
        return ok;
    }

    // One object of d's store ("commits", "fs", "blocks"), "" when absent.
    std::string object(DaemonProc &d, const char *kind, const std::string &id)
    {
        return read_file(d.data + "/storage/" + kind + "/" + repo_id + "/" + id.substr(0, 2) +
                         "/" + id.substr(2));
    }

    // The block ids of a top-level file in d's head commit.
    std::vector<std::string> blocks_of(DaemonProc &d, const char *name)
    {
        std::vector<std::string> ids;
        json_t *commit = json_loads(object(d, "commits", local_head(d, repo_id)).c_str(), 0, NULL);
        const char *root = json_string_value(json_object_get(commit, "root_id"));
        std::string dir_text = root ? zlib_inflate(object(d, "fs", root)) : "";
        json_decref(commit);
        json_t *top = json_loads(dir_text.c_str(), 0, NULL);
        size_t i;
        json_t *e;
        json_array_foreach(json_object_get(top, "dirents"), i, e)
        {
            if (g_strcmp0(json_string_value(json_object_get(e, "name")), name) != 0)
                continue;
            const char *file_id = json_string_value(json_object_get(e, "id"));
            json_t *file = json_loads(zlib_inflate(object(d, "fs", file_id)).c_str(), 0, NULL);
            size_t k;
            json_t *blk;
            json_array_foreach(json_object_get(file, "block_ids"), k, blk)
                ids.push_back(json_string_value(blk));
            json_decref(file);
        }
        json_decref(top);
        return ids;
    }

    bool stored(DaemonProc &d, const std::string &block_id)
    {
        std::string p = d.data + "/storage/blocks/" + repo_id + "/" + block_id.substr(0, 2) +
                        "/" + block_id.substr(2);
        return g_file_test(p.c_str(), G_FILE_TEST_EXISTS);
    }

    // The ids of the blocks PUT to the server so far.
    std::set<std::string> blocks_put()
    {
        std::set<std::string> ids;
        json_t *log = server.requests();
        size_t i;
        json_t *r;
        json_array_foreach(log, i, r)
        {
            const char *path = json_string_value(json_object_get(r, "path"));
            const char *at = path ? strstr(path, "/block/") : NULL;
            if (at && g_strcmp0(json_string_value(json_object_get(r, "method")), "PUT") == 0)
                ids.insert(at + strlen("/block/"));
        }
        json_decref(log);
        return ids;
    }
};

TEST_P(EarlyBlocks, ReachTheServerOrTheStoreBeforeTheCommit)
{
    const EarlyCase &c = GetParam();
    switch (c.server) {
    case Server::kKeepsThem:
        // A while between the commit and the server's new head, to look
        // at the store in.
        server.add_fault(json_pack("{s:s, s:s, s:i, s:i}", "path", "/commit/HEAD", "method",
                                   "PUT", "delay", 4, "times", 1));
        break;
    case Server::kRefusesPuts:
        server.add_fault(json_pack("{s:s, s:s, s:i}", "path", "/block/", "method", "PUT",
                                   "status", 500));
        break;
    case Server::kLosesThem:
        server.add_fault(json_pack("{s:s, s:s, s:b}", "path", "/block/", "method", "PUT", "lose", 1));
        break;
    }
    server.clear_requests();
    std::string server_before = server.head(repo_id), local_before = local_head(a, repo_id);
    std::string content = seeded_random_bytes(kSize, 5);
    write_file(a.worktrees + "/Docs/" + kName, content);
    ASSERT_TRUE(wait_until([&] { return local_head(a, repo_id) != local_before; }, kLong))
        << a.log_tail();
    std::vector<std::string> blocks = blocks_of(a, kName);
    ASSERT_GE(blocks.size(), 4u);
    switch (c.server) {
    case Server::kKeepsThem: {
        int in_store = 0;
        for (const std::string &id : blocks)
            in_store += stored(a, id);
        ASSERT_EQ(server.head(repo_id), server_before) << "the look came too late";
        EXPECT_EQ(in_store, 0) << "blocks on the server were stored too";
        break;
    }
    case Server::kRefusesPuts:
        for (const std::string &id : blocks)
            EXPECT_TRUE(stored(a, id)) << id;
        ASSERT_TRUE(wait_until([&] { return sync_task_of(a, repo_id).error != 0; }, kLong))
            << a.log_tail();
        server.clear_faults();
        break;
    case Server::kLosesThem:
        // Each block is taken, sent and lost at least once.
        ASSERT_TRUE(wait_until(
            [&] {
                std::set<std::string> put = blocks_put();
                for (const std::string &id : blocks)
                    if (!put.count(id))
                        return false;
                return true;
            },
            kLong))
            << a.log_tail();
        server.clear_faults();
        break;
    }
    EXPECT_TRUE(wait_until(
        [&] {
            return server.head(repo_id) == local_head(a, repo_id) &&
                   sync_state(a, repo_id) == "synchronized";
        },
        kLong))
        << a.log_tail();
    if (c.server == Server::kLosesThem) {
        EXPECT_NE(a.log_tail(SIZE_MAX).find("they are looked for in the worktree"),
                  std::string::npos)
            << a.log_tail();
    }
    ASSERT_TRUE(start_and_clone(b, "b"));
    EXPECT_TRUE(read_file(b.worktrees + "/Docs/" + kName) == content);
}

const EarlyCase kEarlyCases[] = {
    {"KeptByTheServer", false, Server::kKeepsThem},
    {"KeptByTheServerEncrypted", true, Server::kKeepsThem},
    {"RefusedAndStored", false, Server::kRefusesPuts},
    {"RefusedAndStoredEncrypted", true, Server::kRefusesPuts},
    {"LostByTheServer", false, Server::kLosesThem},
    {"LostByTheServerEncrypted", true, Server::kLosesThem},
};

INSTANTIATE_TEST_SUITE_P(Sync, EarlyBlocks, ::testing::ValuesIn(kEarlyCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace early_blocks
