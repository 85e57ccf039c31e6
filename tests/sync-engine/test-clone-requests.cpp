// Clone requests over RPC: the refusals with their texts, the folder a
// download picks, cancel, and a clone that survives a server outage, a
// killed daemon and a full disk.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "daemon-proc.h"
#include "lib/rpc-contract.h"
#include "lib/task.h"
#include "sync-fixture.h"
#include "test-server.h"
#include "tmp-dir.h"

namespace {


struct CloneRequests : ::testing::Test {
    TmpDir dir;
    TestServer server;
    DaemonProc d;
    std::string docs, docs_token, other, other_token, seed;

    void SetUp() override
    {
        ASSERT_TRUE(server.start(dir.sub("server")));
        ASSERT_TRUE(server.add_library("Docs", &docs, &docs_token));
        ASSERT_TRUE(server.add_library("Other", &other, &other_token));
        seed = dir.sub("seed");
        make_tree(seed, 8, 2, 30000, 3);
        for (const std::string &id : {docs, other}) {
            json_t *r = server.admin("POST", "/_admin/libraries/" + id + "/seed",
                                     json_pack("{s:s}", "folder", seed.c_str()));
            ASSERT_NE(r, nullptr);
            json_decref(r);
        }
        ASSERT_TRUE(d.start(dir.sub("d")));
    }

    std::string state_of(const std::string &id, std::string *worktree = nullptr)
    {
        return state_on(d, id, worktree);
    }

    static std::string state_on(DaemonProc &p, const std::string &id,
                                std::string *worktree = nullptr)
    {
        CloneTaskState t = clone_task_of(p, id);
        if (worktree)
            *worktree = t.worktree;
        return t.state;
    }

    bool wait_state(const std::string &id, const char *state, double seconds = kLong)
    {
        return wait_until([&] { return state_of(id) == state; }, seconds);
    }
};

struct Request {
    const char *what;
    std::string repo_id, worktree;
    const char *token, *passwd, *magic, *random_key;
    int enc_version;
    std::string more_info;
    int code;
    const char *message;
};

TEST_F(CloneRequests, RefusalsGiveTheirTexts)
{
    std::string more = clone_more_info(server.url);
    g_autofree char *ok = drovik_rpc::clone.call(
        d.client, NULL, docs.c_str(), 1, "Docs", (d.worktrees + "/Docs").c_str(),
        docs_token.c_str(), kNone, kNone, kTestUser, kNone, 0, more.c_str());
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(wait_state(docs, "done"));
    std::string file = dir.sub("a-file");
    write_file(file, "x");
    std::string magic(64, 'a'), key(96, 'b'), short_salt(63, 'c');
    std::string salt_info = "{\"repo_salt\":\"" + short_salt + "\"}";
    const Request cases[] = {
        {"bad id", "not-a-library", d.worktrees + "/x", "t", kNone, kNone, kNone, 0, more, 503,
         "Invalid repo id"},
        {"missing token", other, d.worktrees + "/x", kNone, kNone, kNone, kNone, 0, more, 503,
         "Argument can't be NULL"},
        {"library exists", docs, d.worktrees + "/x", "t", kNone, kNone, kNone, 0, more, 500,
         "Repo already exists"},
        {"folder of a library", other, d.worktrees + "/Docs", "t", kNone, kNone, kNone, 0, more,
         500, "Worktree conflicts existing repo"},
        {"inside a library", other, d.worktrees + "/Docs/sub", "t", kNone, kNone, kNone, 0,
         more, 500, "Worktree conflicts existing repo"},
        {"data folder", other, d.data + "/x", "t", kNone, kNone, kNone, 0, more, 500,
         "Worktree conflicts system path"},
        {"above the worktrees", other, d.root, "t", kNone, kNone, kNone, 0, more, 500,
         "Worktree conflicts system path"},
        {"a file", other, file, "t", kNone, kNone, kNone, 0, more, 500,
         "Invalid local directory"},
        {"short salt", other, d.worktrees + "/x", "t", "pw", magic.c_str(), key.c_str(), 3,
         salt_info, 503, "Repo salt not specified"},
        {"wrong password", other, d.worktrees + "/x", "t", "pw", magic.c_str(), key.c_str(), 2,
         more, 500, "Incorrect password"},
    };
    for (const Request &c : cases) {
        GError *error = NULL;
        g_autofree char *id = drovik_rpc::clone.call(
            d.client, &error, c.repo_id.c_str(), 1, "Other", c.worktree.c_str(), c.token,
            c.passwd, c.magic, kTestUser, c.random_key, c.enc_version, c.more_info.c_str());
        EXPECT_EQ(id, nullptr) << c.what;
        ASSERT_NE(error, nullptr) << c.what;
        EXPECT_EQ(error->code, c.code) << c.what;
        EXPECT_STREQ(error->message, c.message) << c.what;
        g_clear_error(&error);
    }
    EXPECT_EQ(state_of(other), "") << "no refused request left a task";

    GError *error = NULL;
    EXPECT_EQ(drovik_rpc::check_path_for_clone.call(d.client, &error, (d.worktrees + "/New").c_str()), 0);
    EXPECT_EQ(drovik_rpc::check_path_for_clone.call(d.client, &error, d.config.c_str()), -1);
    g_clear_error(&error);
}

TEST_F(CloneRequests, DownloadPicksAFreeFolderAndATaskCanBeCanceled)
{
    std::string parent = dir.sub("parent");
    for (const char *name : {"Photos", "Photos-1"})
        g_mkdir_with_parents((parent + "/" + name).c_str(), 0700);
    // The server thinks long about the head: the task waits in "check server".
    server.add_fault(json_pack("{s:s, s:f, s:i}", "path", "commit/HEAD", "delay", 3.0,
                               "times", 1));
    std::string more = clone_more_info(server.url);
    GError *error = NULL;
    g_autofree char *id = drovik_rpc::download.call(
        d.client, &error, other.c_str(), 1, "Photos", parent.c_str(), other_token.c_str(),
        kNone, kNone, kTestUser, kNone, 0, more.c_str());
    ASSERT_NE(id, nullptr) << (error ? error->message : "");
    std::string worktree;
    state_of(other, &worktree);
    EXPECT_EQ(worktree, parent + "/Photos-2");

    g_autofree char *again = drovik_rpc::download.call(
        d.client, &error, other.c_str(), 1, "Photos", parent.c_str(), other_token.c_str(),
        kNone, kNone, kTestUser, kNone, 0, more.c_str());
    EXPECT_EQ(again, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->message, "Task is already in progress");
    g_clear_error(&error);

    EXPECT_EQ(drovik_rpc::cancel_clone_task.call(d.client, &error, other.c_str()), 0);
    EXPECT_TRUE(wait_state(other, "canceled"));
    EXPECT_EQ(drovik_rpc::cancel_clone_task.call(d.client, &error, other.c_str()), -1);
    g_clear_error(&error);
}

// A library's name becomes one folder right below the parent the user
// chose: names that would lead elsewhere are refused by both calls that
// turn a name into a folder.
TEST_F(CloneRequests, LibraryNamesStayOneFolderBelowTheParent)
{
    std::string parent = dir.sub("parent");
    g_mkdir_with_parents(parent.c_str(), 0700);
    GError *error = NULL;
    g_autofree char *fine = drovik_rpc::gen_default_worktree.call(d.client, &error,
                                                                  parent.c_str(), "Photos");
    EXPECT_EQ(fine ? fine : "", parent + "/Photos");
    g_clear_error(&error);
    std::string more = clone_more_info(server.url);
    const struct {
        const char *name, *message;
    } cases[] = {
        {"..", "Library name contains invalid characters such as ':', '*', '|', '?'"},
        {"a/../..", "Library name contains invalid characters such as ':', '*', '|', '?'"},
        {"..\\..", "Library name ends with space or period character"},
        {"sub/dir", "Library name contains invalid characters such as ':', '*', '|', '?'"},
        {"a\\b", "Library name contains invalid characters such as ':', '*', '|', '?'"},
    };
    for (const auto &c : cases) {
        g_autofree char *path = drovik_rpc::gen_default_worktree.call(d.client, &error,
                                                                      parent.c_str(), c.name);
        EXPECT_EQ(path, nullptr) << c.name << " gave " << (path ? path : "");
        ASSERT_NE(error, nullptr) << c.name;
        EXPECT_STREQ(error->message, c.message) << c.name;
        g_clear_error(&error);
        g_autofree char *id = drovik_rpc::download.call(
            d.client, &error, other.c_str(), 1, c.name, parent.c_str(), other_token.c_str(),
            kNone, kNone, kTestUser, kNone, 0, more.c_str());
        EXPECT_EQ(id, nullptr) << c.name;
        ASSERT_NE(error, nullptr) << c.name;
        EXPECT_STREQ(error->message, c.message) << c.name;
        g_clear_error(&error);
    }
    EXPECT_EQ(state_of(other), "");
}

// A password check long enough to outlast several polls of the main loop
// (a million rounds: about 0.3 s in the plain build), and short enough for
// the call's 30 s on a busy machine: under the sanitizers a million took
// 12 s alone, and 250,000 outlasted the 30 s beside a full test run.
const char *const kSlowCheckRounds = kUnderAddressSanitizer ? "100000" : "1000000";

// The cost of an encrypted library's password hash is the server's
// choice. What a desktop cannot afford is refused at once, with the
// library's name; an affordable check that takes a while runs off the main
// loop, which answers other calls meanwhile.
TEST_F(CloneRequests, PasswordHashCostIsBoundedAndKeptOffTheMainLoop)
{
    std::string magic(64, 'a'), key(96, 'b'), salt(64, 'c'), hash(64, 'd');
    auto more = [&](const char *algo, const char *params) {
        json_t *obj = json_pack("{s:s, s:s, s:s, s:s, s:s}", "server_url", server.url.c_str(),
                                "repo_salt", salt.c_str(), "pwd_hash_algo", algo,
                                "pwd_hash_params", params, "pwd_hash", hash.c_str());
        g_autofree char *text = json_dumps(obj, JSON_COMPACT);
        json_decref(obj);
        return std::string(text);
    };
    auto clone_with = [&](DrovrpcClient *c, const std::string &info, GError **error) {
        return drovik_rpc::clone.call(c, error, other.c_str(), 1, "Other",
                                      (d.worktrees + "/Other").c_str(), "t", "pw",
                                      magic.c_str(), kTestUser, key.c_str(), 3, info.c_str());
    };

    gint64 start = g_get_monotonic_time();
    GError *error = NULL;
    g_autofree char *id = clone_with(d.client, more("argon2id", "1,4194304,1"), &error);
    EXPECT_EQ(id, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->message, "The password check of library \"Other\" asks for more time "
                                 "or memory than this computer can give");
    g_clear_error(&error);
    EXPECT_LT(g_get_monotonic_time() - start, 2 * G_USEC_PER_SEC);
    EXPECT_LT(d.peak_memory_kib(), memory_ceiling(300 * 1024));

    DrovrpcClient *second = d.connect_another();
    ASSERT_NE(second, nullptr);
    std::atomic<bool> done{false};
    std::string answer;
    std::thread check([&] {
        GError *e = NULL;
        g_free(clone_with(second, more("pbkdf2_sha256", kSlowCheckRounds), &e));
        answer = e ? e->message : "";
        g_clear_error(&e);
        done = true;
    });
    gint64 slowest = 0;
    int calls = 0;
    while (!done) {
        gint64 t0 = g_get_monotonic_time();
        GList *tasks = drovik_rpc::get_clone_tasks.call(d.client, NULL);
        g_list_free_full(tasks, g_object_unref);
        slowest = std::max(slowest, g_get_monotonic_time() - t0);
        calls++;
        g_usleep(20000);
    }
    check.join();
    drovrpc_free_client_with_pipe_transport(second);
    EXPECT_EQ(answer, "Incorrect password");
    EXPECT_GT(calls, 5) << "the check took too little time to show anything";
    EXPECT_LT(slowest, G_USEC_PER_SEC / 2) << "the main loop waited for the password check";
    EXPECT_EQ(state_of(other), "");
}

TEST_F(CloneRequests, CloneSurvivesServerFailuresAndAKilledDaemon)
{
    // The first protocol checks find no server; the task retries.
    server.add_fault(json_pack("{s:s, s:b, s:i}", "path", "protocol-version", "close", 1,
                               "times", 2));
    // Blocks come slowly, so that the daemon can be killed while fetching.
    server.add_fault(json_pack("{s:s, s:i, s:i}", "path", "/block/", "slow_body", 20000,
                               "times", 3));
    std::string wt = d.worktrees + "/Docs";
    std::string more = clone_more_info(server.url);
    GError *error = NULL;
    g_autofree char *id = drovik_rpc::clone.call(d.client, &error, docs.c_str(), 1, "Docs",
                                                 wt.c_str(), docs_token.c_str(), kNone, kNone,
                                                 kTestUser, kNone, 0, more.c_str());
    ASSERT_NE(id, nullptr) << (error ? error->message : "");
    ASSERT_TRUE(wait_state(docs, "fetch")) << d.log_tail();
    d.kill9();
    server.clear_faults();
    ASSERT_TRUE(d.start(d.root));
    EXPECT_TRUE(wait_state(docs, "done")) << d.log_tail();
    EXPECT_EQ(tree_difference(wt, seed), "") << d.log_tail();
}

// A clone onto a full disk says so (error 23, not a network error) and
// goes on by itself once there is room. The daemon runs with a limit on
// the size of the files it writes, which fails its writes as a full disk
// does; the limit is lifted while it runs.
TEST_F(CloneRequests, FullDiskSaysSoAndTheCloneGoesOnOnceThereIsRoom)
{
    std::string big_seed = dir.sub("big-seed"), big, big_token;
    g_mkdir_with_parents((big_seed + "/sub").c_str(), 0755);
    std::string content(4 << 20, '\0');
    for (size_t i = 0; i < content.size(); i++)
        content[i] = (char)((i * 2654435761u) >> 13);
    ASSERT_TRUE(g_file_set_contents((big_seed + "/sub/big.bin").c_str(), content.data(),
                                    (gssize)content.size(), NULL));
    ASSERT_TRUE(g_file_set_contents((big_seed + "/small.txt").c_str(), "small", -1, NULL));
    ASSERT_TRUE(server.add_library("Big", &big, &big_token));
    json_decref(server.admin("POST", "/_admin/libraries/" + big + "/seed",
                             json_pack("{s:s}", "folder", big_seed.c_str())));

    d.stop();
    d.env["ZELVORA_FULL_DISK_RETRY"] = "1";
    ASSERT_TRUE(d.start_with_file_size_limit(d.root, 2 << 20));

    std::string wt = d.worktrees + "/Big", more = clone_more_info(server.url);
    GError *error = NULL;
    g_autofree char *id = drovik_rpc::clone.call(d.client, &error, big.c_str(), 1, "Big",
                                                 wt.c_str(), big_token.c_str(), kNone, kNone,
                                                 kTestUser, kNone, 0, more.c_str());
    ASSERT_NE(id, nullptr) << (error ? error->message : "");
    int seen_error = -1;
    auto clone_error = [&] {
        CloneTaskState t = clone_task_of(d, big);
        if (t.state == "error")
            seen_error = t.error;
        return seen_error >= 0;
    };
    ASSERT_TRUE(wait_until(clone_error, kLong)) << d.log_tail();
    EXPECT_EQ(seen_error, 23) << d.log_tail();
    ASSERT_TRUE(d.lift_file_size_limit()) << g_strerror(errno);
    EXPECT_TRUE(wait_state(big, "done")) << d.log_tail();
    EXPECT_TRUE(tree_files(wt) == tree_files(big_seed));
}

// The user deletes a folder of a clone's worktree while a file in it is
// written, again on the file's second try: the clone stops with the
// checkout's error (35), not "done" with the file missing, and goes on by
// itself once the folder is left alone.
TEST_F(CloneRequests, FolderDeletedDuringTheCloneIsFilledOnTheNextTry)
{
    std::string seed2 = dir.sub("gone-seed"), lib, lib_token;
    g_mkdir_with_parents((seed2 + "/sub").c_str(), 0755);
    std::string content(1 << 20, '\0');
    for (size_t i = 0; i < content.size(); i++)
        content[i] = (char)((i * 2654435761u) >> 11);
    ASSERT_TRUE(g_file_set_contents((seed2 + "/sub/file.bin").c_str(), content.data(),
                                    (gssize)content.size(), NULL));
    ASSERT_TRUE(server.add_library("Gone", &lib, &lib_token));
    json_decref(server.admin("POST", "/_admin/libraries/" + lib + "/seed",
                             json_pack("{s:s}", "folder", seed2.c_str())));
    // Both tries of the file take seconds, long enough to be caught.
    server.add_fault(json_pack("{s:s, s:i, s:i}", "path", "/block/", "slow_body", 400000,
                               "times", 2));
    std::string wt = d.worktrees + "/Gone", more = clone_more_info(server.url);
    GError *error = NULL;
    g_autofree char *id = drovik_rpc::clone.call(d.client, &error, lib.c_str(), 1, "Gone",
                                                 wt.c_str(), lib_token.c_str(), kNone, kNone,
                                                 kTestUser, kNone, 0, more.c_str());
    ASSERT_NE(id, nullptr) << (error ? error->message : "");
    CloneTaskState seen;
    auto ended = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(wt + "/sub", ignored);
        seen = clone_task_of(d, lib);
        return seen.state == "error" || seen.state == "done";
    };
    ASSERT_TRUE(wait_until(ended, kLong)) << d.log_tail();
    EXPECT_EQ(seen.state, "error") << d.log_tail();
    EXPECT_EQ(seen.error, 35) << d.log_tail();
    EXPECT_TRUE(wait_state(lib, "done")) << d.log_tail();
    EXPECT_TRUE(tree_files(wt) == tree_files(seed2));
}

std::string file_bytes(const std::string &path)
{
    gchar *text = NULL;
    gsize len = 0;
    std::string out;
    if (g_file_get_contents(path.c_str(), &text, &len, NULL))
        out.assign(text, len);
    g_free(text);
    return out;
}

// An encrypted library cloned with its password over RPC: while the clone
// waits, clone.db holds no password; after a restart the task waits for the
// password again, and the clone given it completes and syncs encrypted.
TEST_F(CloneRequests, EncryptedCloneKeepsNoPasswordAndAsksForItAgainAfterARestart)
{
    const char *passwd = "Correct-Horse-7391";
    EncryptedLibrary lib;
    ASSERT_TRUE(add_encrypted_library(server, "Secret", passwd, &lib));
    const std::string &id = lib.repo_id, &token = lib.token, &magic = lib.magic,
                      &random_key = lib.random_key;
    int enc_version = lib.enc_version;
    std::string more = clone_more_info(server.url);
    auto clone = [&](DaemonProc &p, GError **error) {
        return drovik_rpc::clone.call(p.client, error, id.c_str(), 1, "Secret",
                                      (p.worktrees + "/Secret").c_str(), token.c_str(), passwd,
                                      magic.c_str(), kTestUser, random_key.c_str(), enc_version,
                                      more.c_str());
    };

    // The server does not answer the head check: the task waits.
    server.add_fault(json_pack("{s:s, s:b, s:i}", "path", "commit/HEAD", "close", 1, "times",
                               100000));
    GError *error = NULL;
    g_autofree char *first = clone(d, &error);
    ASSERT_NE(first, nullptr) << (error ? error->message : "");
    ASSERT_TRUE(wait_until([&] { return state_of(id) == "error"; }, kLong)) << d.log_tail();
    for (const char *file : {"/clone.db", "/clone.db-wal", "/clone.db-journal"})
        EXPECT_EQ(file_bytes(d.data + file).find(passwd), std::string::npos) << file;

    d.kill9();
    server.clear_faults();
    ASSERT_TRUE(d.start(d.root));
    EXPECT_EQ(state_of(id), "error") << "no password: the task waits for it";
    EXPECT_FALSE(wait_state(id, "done", 8)) << "not cloned without the password";
    g_autofree char *again = clone(d, &error);
    ASSERT_NE(again, nullptr) << (error ? error->message : "");
    ASSERT_TRUE(wait_state(id, "done")) << d.log_tail();

    // The library syncs with the key the password gave: a file written here
    // reaches a second machine, which clones with the same password.
    write_file(d.worktrees + "/Secret/plan.txt", "meet at noon");
    json_t *done = d.wait_notification("sync.done", "Secret", kLong);
    ASSERT_NE(done, nullptr) << d.log_tail();
    json_decref(done);
    DaemonProc e;
    ASSERT_TRUE(e.start(dir.sub("e")));
    g_autofree char *other_clone = clone(e, &error);
    ASSERT_NE(other_clone, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    ASSERT_TRUE(wait_until([&] { return state_on(e, id) == "done"; }, kLong)) << e.log_tail();
    EXPECT_EQ(read_file(e.worktrees + "/Secret/plan.txt"), "meet at noon");
}

}  // namespace
