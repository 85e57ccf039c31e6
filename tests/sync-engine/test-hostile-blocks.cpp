// Hostile replies: a server that sends more than a block can have, or file
// objects whose sizes and block lists do not add up. Each bad reply costs
// the library one error: the daemon keeps answering RPC, writes nothing
// beyond what the file allows and stays within a memory ceiling.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "daemon-proc.h"
#include "sync-error.h"
#include "lib/repo.h"
#include "lib/rpc-contract.h"
#include "sync-fixture.h"
#include "test-server.h"
#include "tmp-dir.h"

namespace {

const char *const kPassword = "Correct-Horse-7391";

enum class Library { kPlain, kEncrypted };

struct HostileBlockReply {
    const char *name;
    Library library;
    // The file the server then offers: size bytes of fill, its file object
    // forged as the stand-in's seed "forge" option says (JSON; NULL: none),
    // cut with the client's block_size setting (0: the default).
    size_t size;
    char fill;
    const char *forge;
    int block_size;
    const char *fault;  // the stand-in's fault rule (JSON), NULL: none
    // What must follow: the sync task's state and error text (NULL: none
    // and the file in place),
    const char *state;
    const char *error_text;
    // no file below the worktree larger than this,
    gint64 max_file;
    // the daemon's peak memory below this (0: not about memory),
    gint64 max_hwm_mb;
    // and the file's blocks fetched at most this often, none twice (0: not
    // counted).
    int max_block_gets;
    // The number of files of that content the server offers.
    int copies = 1;
};

void PrintTo(const HostileBlockReply &c, std::ostream *os)
{
    *os << c.name;
}

const char *const kHostile = "hostile.bin";

// The row's content: its fill byte, or bytes of no pattern for '?'.
std::string content_of(const HostileBlockReply &c)
{
    std::string content(c.size, c.fill);
    if (c.fill == '?') {
        GRand *r = g_rand_new_with_seed(7);
        for (char &b : content)
            b = (char)g_rand_int_range(r, 0, 256);
        g_rand_free(r);
    }
    return content;
}

// The name of copy k of the row's file.
std::string copy_name(int k)
{
    return k == 0 ? kHostile : "copy-" + std::to_string(k) + ".bin";
}

// The largest regular file below root, hidden temporary files included.
gint64 largest_file(const std::string &root)
{
    gint64 largest = 0;
    GDir *d = g_dir_open(root.c_str(), 0, NULL);
    while (const char *name = d ? g_dir_read_name(d) : NULL) {
        std::string path = root + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0)
            largest = MAX(largest, S_ISDIR(st.st_mode) ? largest_file(path) : (gint64)st.st_size);
    }
    if (d)
        g_dir_close(d);
    return largest;
}

struct HostileBlockReplies : ::testing::TestWithParam<HostileBlockReply> {
    TmpDir dir;
    TestServer server;
    DaemonProc d, writer;
    std::string repo_id, token, wt;
    // Encrypted libraries: what a clone needs besides the token.
    std::string magic, random_key;
    int enc_version = 0;

    void SetUp() override
    {
        ASSERT_TRUE(server.start(dir.sub("server")));
        if (GetParam().library == Library::kPlain) {
            ASSERT_TRUE(server.add_library("Docs", &repo_id, &token));
            std::string base = dir.sub("base");
            g_mkdir(base.c_str(), 0700);
            write_file(base + "/readme.txt", "before the bad reply");
            ASSERT_NE(seed(base, kNone), "");
        } else {
            add_encrypted_library();
        }
        // The daemon checks the library every second instead of every 30.
        d.env["ZELVORA_SYNC_CHECK_INTERVAL"] = "1";
        d.keep_peak_measurable();
        ASSERT_TRUE(d.start(dir.sub("d")));
        wt = d.worktrees + "/Docs";
        ASSERT_TRUE(clone_and_sync(d));
    }

    void add_encrypted_library()
    {
        EncryptedLibrary lib;
        ASSERT_TRUE(::add_encrypted_library(server, "Docs", kPassword, &lib));
        repo_id = lib.repo_id;
        token = lib.token;
        magic = lib.magic;
        random_key = lib.random_key;
        enc_version = lib.enc_version;
    }

    std::string seed(const std::string &folder, const char *forge)
    {
        json_t *extra = json_object();
        if (forge)
            json_object_set_new(extra, "forge", json_loads(forge, 0, NULL));
        if (GetParam().block_size)
            json_object_set_new(extra, "block_size", json_integer(GetParam().block_size));
        return server.seed(repo_id, folder, extra);
    }

    std::string server_head() const { return server.head(repo_id); }

    // The sync task's state, and its error's text.
    std::string sync_state(std::string *error_text = nullptr)
    {
        SyncTaskState t = sync_task_of(d, repo_id);
        if (error_text)
            *error_text = t.error_text;
        return t.state;
    }

    // Clones the library into p's "Docs" and waits until it is in sync.
    bool clone_and_sync(DaemonProc &p)
    {
        GError *error = NULL;
        std::string more = clone_more_info(server.url);
        bool enc = GetParam().library == Library::kEncrypted;
        g_autofree char *id = drovik_rpc::clone.call(
            p.client, &error, repo_id.c_str(), 1, "Docs", (p.worktrees + "/Docs").c_str(),
            token.c_str(), enc ? kPassword : kNone, enc ? magic.c_str() : kNone, kTestUser,
            enc ? random_key.c_str() : kNone, enc_version, more.c_str());
        EXPECT_NE(id, nullptr) << (error ? error->message : "");
        g_clear_error(&error);
        std::string state;
        bool ok = wait_until([&] { return (state = ::sync_state(p, repo_id)) == "synchronized"; }, kLong);
        EXPECT_TRUE(ok) << "sync state \"" << state << "\"\n" << p.log_tail();
        return ok;
    }

    // Puts the row's file on the server: seeded into a plain library; an
    // encrypted one gets it from a second daemon, which encrypts it.
    std::string offer_file()
    {
        const HostileBlockReply &c = GetParam();
        std::string content = content_of(c);
        if (c.library == Library::kPlain) {
            std::string folder = dir.sub("offer");
            g_mkdir(folder.c_str(), 0700);
            write_file(folder + "/readme.txt", "before the bad reply");
            for (int k = 0; k < c.copies; k++)
                write_file(folder + "/" + copy_name(k), content);
            return seed(folder, c.forge);
        }
        std::string before = server_head();
        if (!writer.start(dir.sub("writer")) || !clone_and_sync(writer))
            return "";
        // In one commit: the copies come to the daemon in one checkout.
        std::string staged = dir.sub("staged");
        g_mkdir(staged.c_str(), 0700);
        for (int k = 0; k < c.copies; k++)
            write_file(staged + "/" + copy_name(k), content);
        for (int k = 0; k < c.copies; k++)
            g_rename((staged + "/" + copy_name(k)).c_str(),
                     (writer.worktrees + "/Docs/" + copy_name(k)).c_str());
        wait_until([&] { return server_head() != before; }, kLong);
        return server_head();
    }

    bool all_copies_arrived()
    {
        std::string content = content_of(GetParam());
        for (int k = 0; k < GetParam().copies; k++)
            if (read_file(wt + "/" + copy_name(k)) != content)
                return false;
        return true;
    }

    // The block GETs the server answered, by path.
    std::map<std::string, int> block_gets()
    {
        json_t *log = server.requests();
        std::map<std::string, int> gets;
        size_t i;
        json_t *r;
        json_array_foreach(log, i, r)
        {
            const char *path = json_string_value(json_object_get(r, "path"));
            if (path && strstr(path, "/block/") &&
                strcmp(json_string_value(json_object_get(r, "method")), "GET") == 0)
                gets[path]++;
        }
        json_decref(log);
        return gets;
    }
};

TEST_P(HostileBlockReplies, CostTheLibraryOneError)
{
    const HostileBlockReply &c = GetParam();
    if (c.fault)
        server.add_fault(json_loads(c.fault, 0, NULL));
    server.clear_requests();
    std::string bad_head = offer_file();
    ASSERT_NE(bad_head, "") << writer.log_tail();

    // Until the library reaches the row's state: memory and files are
    // watched on the way, and the wait ends once a bound is passed.
    gint64 peak = 0, largest = 0;
    std::string state, error_text;
    bool done = wait_until(
        [&] {
            peak = MAX(peak, (gint64)d.peak_memory_kib());
            largest = MAX(largest, largest_file(wt));
            if ((c.max_hwm_mb && peak > memory_ceiling(c.max_hwm_mb * 1024)) || largest > c.max_file)
                return true;
            // An error of another kind on the way (a busy server's time-out)
            // is retried: the wait is for the row's own.
            state = sync_state(&error_text);
            return state == c.state &&
                   (c.error_text ? error_text == c.error_text : all_copies_arrived());
        },
        kLong);
    std::cout << "[ hostile ] " << c.name << ": state \"" << state << "\", error \""
              << error_text << "\", VmHWM " << peak / 1024 << " MiB\n";
    EXPECT_TRUE(done) << d.log_tail();
    if (c.max_hwm_mb) {
        EXPECT_LT(peak, memory_ceiling(c.max_hwm_mb * 1024)) << "VmHWM in KiB";
    }
    EXPECT_LE(largest, c.max_file) << "a file below the worktree grew beyond its bound";
    EXPECT_EQ(state, c.state) << d.log_tail();
    EXPECT_EQ(error_text, c.error_text ? c.error_text : "No error");
    GError *error = NULL;
    GList *repos = drovik_rpc::get_repo_list.call(d.client, &error, -1, -1);
    EXPECT_EQ(error, nullptr) << "the daemon still answers";
    EXPECT_EQ(g_list_length(repos), 1u);
    g_list_free_full(repos, g_object_unref);
    g_clear_error(&error);
    if (c.error_text) {
        // Nothing under the file's name, and no commit of the daemon's
        // follows (it would take what it wrote for the user's edit).
        EXPECT_FALSE(g_file_test((wt + "/" + kHostile).c_str(), G_FILE_TEST_EXISTS));
        g_usleep(3 * G_USEC_PER_SEC);
        EXPECT_EQ(server_head(), bad_head);
    }
    if (c.max_block_gets) {
        int total = 0;
        for (const auto &[path, n] : block_gets()) {
            EXPECT_EQ(n, 1) << path << " fetched more than once";
            total += n;
        }
        EXPECT_LE(total, c.max_block_gets);
    }
}

const char *const kEndlessBlock = R"({"path": "/block/", "method": "GET", "pad_body": -1})";

const HostileBlockReply kCases[] = {
    // A block reply that never ends stops at the most its file allows: in
    // memory (encrypted: the block is decrypted whole) ...
    {"EncryptedBlockWithoutEnd", Library::kEncrypted, 14, 'x', kNone, 0, kEndlessBlock,
     "error", "Server error", 1 << 20, 200, 0},
    // ... and in the temporary file (plain: written as it comes).
    {"PlainSingleBlockWithoutEnd", Library::kPlain, 14, 'x', kNone, 0, kEndlessBlock, "error",
     "Server error", 1 << 20, 200, 0},
    // A file object's size and the bytes its blocks give disagree: nothing
    // is written under its name, either way.
    {"DeclaredSizeBeyondItsBlocks", Library::kPlain, 5, 'y',
     R"({"hostile.bin": {"size": 1099511627776}})", 0, kNone, "error", "Server error", 1 << 20,
     0, 0},
    {"DeclaredSizeShortOfItsBlocks", Library::kPlain, 3 << 20, 'z',
     R"({"hostile.bin": {"size": 5}})", 0, kNone, "error", "Server error", 1 << 20, 0, 0},
    // A block list far longer than the size allows is refused before it
    // takes memory.
    {"BlockListBeyondItsSize", Library::kPlain, 5, 'y', R"({"hostile.bin": {"repeat": 1000000}})",
     0, kNone, "error", "Server error", 1 << 20, 100, 0},
    // A block used many times in a file is fetched once: a file of zeros is
    // one block over and over (large files fetch ahead, small ones not).
    {"RepeatedBlocksOfALargeFile", Library::kPlain, 24 << 20, '\0', kNone, 1 << 20, kNone,
     "synchronized", kNone, 24 << 20, 0, 2},
    {"RepeatedBlocksOfASmallFile", Library::kPlain, 256 << 10, '\0', kNone, 16 << 10, kNone,
     "synchronized", kNone, 256 << 10, 0, 2},
    // Files of one content in one checkout fetch its blocks once: small
    // and large (fetched ahead) files, plain and encrypted.
    {"OneContentInEightFiles", Library::kPlain, 14, 'x', kNone, 0, kNone, "synchronized", kNone,
     1 << 20, 0, 1, 8},
    {"LargeContentInTwoFiles", Library::kPlain, 24 << 20, '?', kNone, 1 << 20, kNone,
     "synchronized", kNone, 24 << 20, 0, 96, 2},
    {"EncryptedContentInThreeFiles", Library::kEncrypted, 3000, '?', kNone, 0, kNone,
     "synchronized", kNone, 1 << 20, 0, 1, 3},
};

INSTANTIATE_TEST_SUITE_P(Blocks, HostileBlockReplies, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
