// End to end: the real daemon against the stand-in server, driven over RPC
// as the applet drives it: clone, local edits up, remote edits down.
#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <utime.h>

#include <string>
#include <vector>

#include "daemon-proc.h"
#include "common/worktree/checkout.h"
#include "lib/repo.h"
#include "lib/rpc-contract.h"
#include "lib/task.h"
#include "sync-fixture.h"
#include "test-server.h"
#include "tmp-dir.h"

namespace {

// Generous bounds for a loaded CI machine; the tests wait for conditions.
const char *const kNoText = nullptr;
// A new file larger than those the checkout writes unnamed (256 KiB) is
// written under its temporary name.
const std::string kLargerThanUnnamed(300 * 1024, 'x');

struct SyncE2E : ::testing::Test {
    TmpDir dir;
    TestServer server;
    DaemonProc a;
    std::string repo_id, token, seed;

    void SetUp() override
    {
        // The file-sync server merges an upload based on an older head into
        // its head ("Auto merge by system"); the stand-in refuses such an
        // upload unless told to merge.
        ASSERT_TRUE(server.start(dir.sub("server")));
        json_decref(server.admin("POST", "/_admin/options",
                                 json_pack("{s:s}", "stale_head", "merge")));
        ASSERT_TRUE(server.add_library("Docs", &repo_id, &token));
        seed = dir.sub("seed");
        make_tree(seed, 12, 3, 40000, 7);
        ASSERT_NE(server.seed(repo_id, seed), "");
        ASSERT_TRUE(a.start(dir.sub("a")));
    }

    std::string server_head() const { return server.head(repo_id); }

    char *clone(DaemonProc &d, const std::string &worktree, GError **error)
    {
        std::string more = clone_more_info(server.url);
        return drovik_rpc::clone.call(d.client, error, repo_id.c_str(), 1, "Docs",
                                      worktree.c_str(), token.c_str(), kNoText, kNoText,
                                      kTestUser, kNoText, 0, more.c_str());
    }

    // The clone task's state, "" when there is none.
    static std::string clone_state(DaemonProc &d, const std::string &id)
    {
        return clone_task_of(d, id).state;
    }

    // Clones into d's worktree folder and waits for "done"; the states seen.
    std::vector<std::string> clone_and_wait(DaemonProc &d, const std::string &worktree)
    {
        GError *error = NULL;
        g_autofree char *id = clone(d, worktree, &error);
        EXPECT_NE(id, nullptr);
        EXPECT_EQ(error, nullptr) << (error ? error->message : "");
        g_clear_error(&error);
        std::vector<std::string> seen;
        wait_until(
            [&] {
                std::string s = clone_state(d, repo_id);
                if (seen.empty() || seen.back() != s)
                    seen.push_back(s);
                return s == "done" || s == "error";
            },
            kLong);
        return seen;
    }

    // Restarts daemon a with its sync loop's pass `tick` seconds apart, and
    // has it clone the library, follow it through the websocket and end its
    // first sync; false (with the log) when one of those does not come.
    ::testing::AssertionResult start_followed(const char *tick)
    {
        a.stop();
        a.env["ZELVORA_SYNC_LOOP_TICK"] = tick;
        if (!a.start(a.root) || clone_and_wait(a, a.worktrees + "/Docs").back() != "done" ||
            !wait_until([&] { return subscribed(); }, kLong) ||
            !wait_until([&] { return sync_state(a, repo_id) == "synchronized"; }, kLong))
            return ::testing::AssertionFailure() << a.log_tail();
        return ::testing::AssertionSuccess();
    }

    // TRUE once some daemon follows the library through the websocket (an
    // event type clients ignore counts the subscribers).
    bool subscribed()
    {
        json_t *r = server.admin("POST", "/_admin/notify",
                                 json_pack("{s:s, s:{s:s}}", "type", "test-probe", "content",
                                           "repo_id", repo_id.c_str()));
        bool yes = r && json_integer_value(json_object_get(r, "sent")) > 0;
        json_decref(r);
        return yes;
    }

    // The server refuses uploads based on a head it has moved past; a
    // checks it every 5 s, has cloned the library into *wa and synced it,
    // and then stops syncing until the test enables it again.
    void synced_then_paused_against_a_refusing_server(std::string *wa)
    {
        json_decref(server.admin("POST", "/_admin/options",
                                 json_pack("{s:s}", "stale_head", "refuse")));
        a.stop();
        a.env["ZELVORA_SYNC_CHECK_INTERVAL"] = "5";
        ASSERT_TRUE(a.start(a.root));
        *wa = a.worktrees + "/Docs";
        ASSERT_EQ(clone_and_wait(a, *wa).back(), "done");
        ASSERT_TRUE(wait_until([&] { return local_head(a) == server_head(); }, kLong));
        GError *error = NULL;
        ASSERT_EQ(drovik_rpc::disable_auto_sync.call(a.client, &error), 0);
    }

    std::string local_head(DaemonProc &d) { return ::local_head(d, repo_id); }
};

TEST_F(SyncE2E, CloneThenLocalEditUpAndRemoteEditsDown)
{
    std::string wt = a.worktrees + "/Docs";
    auto seen = clone_and_wait(a, wt);
    ASSERT_EQ(seen.back(), "done");
    // Whatever the polls caught, the states came in this order.
    const std::vector<std::string> order = {"check server", "fetch", "done"};
    size_t at = 0;
    for (const std::string &s : seen) {
        while (at < order.size() && order[at] != s)
            at++;
        EXPECT_LT(at, order.size()) << "state out of order: " << s;
    }
    EXPECT_TRUE(tree_files(wt) == tree_files(seed)) << "worktree equals the seeded folder";
    EXPECT_EQ(local_head(a), server_head());

    // A local edit reaches the server and is announced.
    write_file(wt + "/notes.txt", "written on a");
    json_t *done = a.wait_notification("sync.done", "Docs", kLong);
    ASSERT_NE(done, nullptr);
    gchar **fields = g_strsplit(json_string_value(json_object_get(done, "content")), "\t", 0);
    ASSERT_GE(g_strv_length(fields), 3u);
    EXPECT_EQ(server_head(), fields[2]);
    EXPECT_EQ(local_head(a), fields[2]);
    g_strfreev(fields);
    json_decref(done);

    // A change on the server arrives, pushed through the websocket: well
    // before the periodic check, which comes 30 s after the last one.
    ASSERT_TRUE(wait_until([&] { return subscribed(); }, kLong));
    std::string remote = dir.sub("remote");
    make_tree(remote, 3, 1, 1000, 99);
    write_file(remote + "/from-server.txt", "server side");
    std::string head = server.seed(repo_id, remote);
    ASSERT_NE(head, "");
    gint64 pushed = g_get_monotonic_time();
    EXPECT_TRUE(wait_until([&] { return tree_files(wt) == tree_files(remote); }, kLong))
        << a.log_tail();
    EXPECT_LT(g_get_monotonic_time() - pushed, 25 * G_USEC_PER_SEC) << "came by the websocket";
    EXPECT_TRUE(wait_until([&] { return local_head(a) == head; }, kLong));

    // A forced sync fetches a change without waiting for the next check.
    write_file(remote + "/second.txt", "again");
    head = server.seed(repo_id, remote);
    GError *error = NULL;
    EXPECT_EQ(drovik_rpc::sync.call(a.client, &error, repo_id.c_str(), ""), 0);
    g_clear_error(&error);
    EXPECT_TRUE(wait_until([&] { return read_file(wt + "/second.txt") == "again"; }, kLong));

    // An unsynced library leaves the notification server too.
    EXPECT_EQ(drovik_rpc::destroy_repo.call(a.client, &error, repo_id.c_str()), 0);
    g_clear_error(&error);
    EXPECT_TRUE(wait_until([&] { return !subscribed(); }, kLong)) << a.log_tail();
}

void remove_tree(const std::string &path)
{
    gchar *argv[] = {(gchar *)"rm", (gchar *)"-rf", (gchar *)path.c_str(), NULL};
    g_spawn_sync(NULL, argv, NULL, G_SPAWN_SEARCH_PATH, NULL, NULL, NULL, NULL, NULL, NULL);
}

// The confirmation id of a "sync.del_confirmation" message.
std::string confirmation_id(json_t *msg)
{
    json_t *c = json_loads(json_string_value(json_object_get(msg, "content")), 0, NULL);
    std::string id = json_string_value(json_object_get(c, "confirmation_id"));
    json_decref(c);
    return id;
}

// By the mode bits: access() says yes to root whatever they are.
bool writable(const std::string &path)
{
    GStatBuf st;
    return g_stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0;
}

int count_sync_errors(DaemonProc &d, int id)
{
    GError *error = NULL;
    GList *list = drovik_rpc::get_file_sync_errors.call(d.client, &error, 0, 1000);
    g_clear_error(&error);
    int n = 0;
    for (GList *l = list; l; l = l->next) {
        int err = -1;
        g_object_get(l->data, "err-id", &err, NULL);
        n += err == id;
    }
    g_list_free_full(list, g_object_unref);
    return n;
}

TEST_F(SyncE2E, MassDeletionIsConfirmedOnceThenUploadedOrRestored)
{
    std::string big = dir.sub("big");
    make_tree(big + "/a", 500, 4, 64, 1);
    make_tree(big + "/b", 500, 4, 64, 2);
    ASSERT_NE(server.seed(repo_id, big), "");
    std::string wt = a.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(a, wt).back(), "done");
    // The run after a clone commits what the worktree holds when it starts:
    // a deletion under way then would go up in parts, each below the
    // threshold, and never be asked about.
    ASSERT_TRUE(wait_until([&] { return sync_state(a, repo_id) == "synchronized"; }, kLong))
        << a.log_tail();

    // Keep deleting: asked once, one error record, then the deletes go up.
    remove_tree(wt + "/a");
    json_t *ask = a.wait_notification("sync.del_confirmation", "Docs", kLong);
    ASSERT_NE(ask, nullptr) << a.log_tail();
    std::string id = confirmation_id(ask);
    json_decref(ask);
    json_t *again = a.wait_notification("sync.del_confirmation", NULL, 5);
    EXPECT_EQ(again, nullptr) << "asked again while the answer is pending";
    json_decref(again);
    EXPECT_EQ(count_sync_errors(a, 33), 1);
    GError *error = NULL;
    ASSERT_EQ(drovik_rpc::add_del_confirmation.call(a.client, &error, id.c_str(), 0), 0);
    json_t *done = a.wait_notification("sync.done", "Docs", kLong);
    EXPECT_NE(done, nullptr) << a.log_tail();
    json_decref(done);
    EXPECT_EQ(local_head(a), server_head());

    // Restore, after the folder went to the trash as a file manager moves it
    // (one event for the whole folder): the library is cloned again and the
    // files come back.
    std::string trash = dir.sub("trash");
    g_mkdir(trash.c_str(), 0700);
    ASSERT_EQ(g_rename((wt + "/b").c_str(), (trash + "/b").c_str()), 0);
    ask = a.wait_notification("sync.del_confirmation", "Docs", kLong);
    ASSERT_NE(ask, nullptr);
    id = confirmation_id(ask);
    json_decref(ask);
    ASSERT_EQ(drovik_rpc::add_del_confirmation.call(a.client, &error, id.c_str(), 1), 0);
    EXPECT_TRUE(wait_until([&] { return tree_files(wt + "/b") == tree_files(big + "/b"); },
                           kLong))
        << a.log_tail();
    g_clear_error(&error);
}

TEST_F(SyncE2E, LocksOfOthersMakeFilesReadOnly)
{
    GError *error = NULL;
    drovik_rpc::set_server_property.call(a.client, &error, server.url.c_str(), "is_pro", "true");
    g_clear_error(&error);
    std::string wt = a.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(a, wt).back(), "done");
    ASSERT_TRUE(wait_until([&] { return subscribed(); }, kLong));
    const std::string path = "sub-0/file-0";
    std::string full = wt + "/" + path;
    auto status = [&] {
        g_autofree char *s = drovik_rpc::get_path_sync_status.call(
            a.client, NULL, repo_id.c_str(), ("/" + path).c_str(), 0);
        return std::string(s ? s : "");
    };
    auto lock = [&](const char *email) {
        json_t *r = server.admin("POST", "/_admin/libraries/" + repo_id + "/lock",
                                 email ? json_pack("{s:s, s:s}", "path", path.c_str(), "email",
                                                   email)
                                       : json_pack("{s:s, s:n}", "path", path.c_str(),
                                                   "email"));
        json_decref(r);
    };
    lock("someone@example.org");
    EXPECT_TRUE(wait_until([&] { return !writable(full); }, kLong));
    EXPECT_TRUE(wait_until([&] { return status() == "locked"; }, kLong)) << status();
    lock(NULL);
    EXPECT_TRUE(wait_until([&] { return writable(full); }, kLong));
    EXPECT_TRUE(wait_until([&] { return status() == "synced"; }, kLong)) << status();

    // A lock event naming a path outside the worktree changes nothing there.
    write_file(dir.sub("outside.txt"), "mine");
    json_t *r = server.admin(
        "POST", "/_admin/notify",
        json_pack("{s:s, s:{s:s, s:s, s:s, s:s}}", "type", "file-lock-changed", "content",
                  "repo_id", repo_id.c_str(), "path", "/../../../outside.txt", "change_event",
                  "locked", "lock_user", "someone@example.org"));
    json_decref(r);
    lock("someone@example.org");  // a later event shows the first was handled
    EXPECT_TRUE(wait_until([&] { return !writable(full); }, kLong));
    EXPECT_TRUE(writable(dir.sub("outside.txt")));
}

// b's upload is based on the head a moved: the server merges it, keeping
// b's version under the file's name and a's beside it under a conflict
// name; both daemons then download the merge.
TEST_F(SyncE2E, ConcurrentEditsKeepBothVersionsOnBothMachines)
{
    // Each side learns of the other's upload at its next check, 30 s after
    // the last one outside tests.
    a.stop();
    a.env["ZELVORA_SYNC_CHECK_INTERVAL"] = "5";
    ASSERT_TRUE(a.start(a.root));
    DaemonProc b;
    b.env["ZELVORA_SYNC_CHECK_INTERVAL"] = "5";
    ASSERT_TRUE(b.start(dir.sub("b")));
    std::string wa = a.worktrees + "/Docs", wb = b.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(a, wa).back(), "done");
    ASSERT_EQ(clone_and_wait(b, wb).back(), "done");

    // b edits while it does not sync; a's edit of the same file reaches the
    // server first.
    GError *error = NULL;
    ASSERT_EQ(drovik_rpc::disable_auto_sync.call(b.client, &error), 0);
    write_file(wa + "/sub-0/file-0", "edited on a");
    json_t *done = a.wait_notification("sync.done", "Docs", kLong);
    ASSERT_NE(done, nullptr);
    json_decref(done);
    write_file(wb + "/sub-0/file-0", "edited on b");
    ASSERT_EQ(drovik_rpc::enable_auto_sync.call(b.client, &error), 0);
    g_clear_error(&error);

    auto both_kept = [&](const std::string &wt) {
        int a_seen = 0, b_seen = 0;
        for (auto &f : tree_files(wt)) {
            if (f.first.rfind("sub-0/file-0", 0) != 0)
                continue;
            a_seen += f.second == "edited on a";
            b_seen += f.second == "edited on b";
        }
        return a_seen == 1 && b_seen == 1;
    };
    EXPECT_TRUE(wait_until([&] { return both_kept(wb); }, kLong)) << b.log_tail();
    EXPECT_TRUE(wait_until([&] { return both_kept(wa) && tree_files(wa) == tree_files(wb); },
                           kLong))
        << a.log_tail();
}

// A server that refuses an upload based on a head it has moved past: the
// daemon downloads the new head and uploads its own changes on top of it.
// Nothing of either side is lost: edits, a new file, deletions and a folder
// rename of each side arrive (a file deleted here in the folder the server
// moved comes back there), and a file both edited keeps both versions
// (the server's under its name, the local one as a conflict copy). A fresh
// clone then sees the same tree.
TEST_F(SyncE2E, RefusedUploadIsCarriedOverTheServersNewHead)
{
    std::string wa;
    ASSERT_NO_FATAL_FAILURE(synced_then_paused_against_a_refusing_server(&wa));
    GError *error = NULL;

    // Four files of one folder and a second folder, moved on each side.
    std::map<std::string, std::string> before = tree_files(seed), there = before;
    std::vector<std::string> names;
    std::string moved_here, moved_there;
    for (const auto &f : before) {
        std::string top = f.first.substr(0, f.first.find('/'));
        if (names.empty() || (names.size() < 4 && f.first.rfind(names[0].substr(0, names[0].find('/')), 0) == 0))
            names.push_back(f.first);
        else if (moved_here.empty() && f.first.rfind(names[0].substr(0, names[0].find('/')), 0) != 0)
            moved_here = top;
        else if (!moved_here.empty() && moved_there.empty() && top != moved_here &&
                 f.first.rfind(names[0].substr(0, names[0].find('/')), 0) != 0)
            moved_there = top;
    }
    ASSERT_EQ(names.size(), 4u);
    ASSERT_FALSE(moved_there.empty());
    const std::string &both = names[0], &edited_here = names[1], &gone_here = names[2],
                      &gone_there = names[3];

    // The server moves on: an edit, a deletion, a new file, a folder moved.
    there[both] = "the server's edit";
    there.erase(gone_there);
    there["new-there.txt"] = "new on the server";
    std::map<std::string, std::string> moved, origin;  // new path -> seed path
    for (auto &f : there) {
        std::string to = f.first.rfind(moved_there + "/", 0) == 0
                             ? "moved-there" + f.first.substr(moved_there.size())
                             : f.first;
        moved[to] = f.second;
        origin[to] = f.first;
    }
    there = moved;
    std::string folder = dir.sub("there");
    for (const auto &f : there) {
        std::string path = folder + "/" + f.first;
        g_autofree char *parent = g_path_get_dirname(path.c_str());
        g_mkdir_with_parents(parent, 0755);
        write_file(path, f.second);
        // Unchanged files keep their times, as a server's untouched files do.
        GStatBuf st;
        if (before.count(origin[f.first]) && before[origin[f.first]] == f.second &&
            g_stat((seed + "/" + origin[f.first]).c_str(), &st) == 0) {
            struct utimbuf times = {st.st_atime, st.st_mtime};
            utime(path.c_str(), &times);
        }
    }
    ASSERT_NE(server.seed(repo_id, folder), "");

    // The same while this side does not sync.
    write_file(wa + "/" + both, "the local edit");
    write_file(wa + "/" + edited_here, "edited here");
    ASSERT_EQ(g_unlink((wa + "/" + gone_here).c_str()), 0);
    write_file(wa + "/new-here.txt", "new here");
    ASSERT_EQ(g_rename((wa + "/" + moved_here).c_str(), (wa + "/moved-here").c_str()), 0);
    // A deletion in the folder the server moved: the move wins, as it does
    // against a deletion not committed yet; the file comes back there.
    std::string in_moved;
    for (const auto &f : before)
        if (in_moved.empty() && f.first.rfind(moved_there + "/", 0) == 0)
            in_moved = f.first;
    ASSERT_EQ(g_unlink((wa + "/" + in_moved).c_str()), 0);
    ASSERT_EQ(drovik_rpc::enable_auto_sync.call(a.client, &error), 0);
    g_clear_error(&error);

    std::map<std::string, std::string> want;
    for (const auto &f : there)
        if (f.first.rfind(moved_here + "/", 0) == 0)
            want["moved-here" + f.first.substr(moved_here.size())] = f.second;
        else
            want[f.first] = f.second;
    want[edited_here] = "edited here";
    want.erase(gone_here);
    want["new-here.txt"] = "new here";
    // Everything but the conflict copy, which has a time in its name.
    auto settled = [&]() {
        auto got = tree_files(wa);
        std::string copy;
        for (const auto &f : got)
            if (f.second == "the local edit" && f.first != both)
                copy = f.first;
        if (copy.empty())
            return false;
        got.erase(copy);
        return got == want && local_head(a) == server_head();
    };
    EXPECT_TRUE(wait_until(settled, kLong)) << a.log_tail();

    DaemonProc b;
    ASSERT_TRUE(b.start(dir.sub("b")));
    std::string wb = b.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(b, wb).back(), "done");
    EXPECT_TRUE(tree_files(wb) == tree_files(wa)) << "the server holds what a has";
}

// A local commit whose upload failed deletes a file; before it goes up
// again the user renames the file's folder. The server's head has moved,
// so the commit is carried over a download, and the rename comes after
// it: the deleted file stays deleted under the new name too, on the server
// and here.
TEST_F(SyncE2E, DeletionCarriedOverADownloadStaysDeletedInAFolderRenamedSince)
{
    std::string wa;
    ASSERT_NO_FATAL_FAILURE(synced_then_paused_against_a_refusing_server(&wa));
    GError *error = NULL;

    // The server moves on: one new file, the rest as it was.
    std::map<std::string, std::string> files = tree_files(seed);
    std::string gone = files.begin()->first;
    std::string folder = gone.substr(0, gone.find('/'));
    ASSERT_NE(folder, gone) << "a file in a folder";
    std::string there = dir.sub("there");
    ASSERT_EQ(system(("cp -a " + seed + " " + there).c_str()), 0);
    write_file(there + "/new-there.txt", "new on the server");
    ASSERT_NE(server.seed(repo_id, there), "");

    // The deletion is committed; its upload fails once.
    server.add_fault(json_pack("{s:s, s:i, s:i}", "path", "/recv-fs/", "status", 500, "times", 1));
    ASSERT_EQ(g_unlink((wa + "/" + gone).c_str()), 0);
    ASSERT_EQ(drovik_rpc::enable_auto_sync.call(a.client, &error), 0);
    ASSERT_TRUE(wait_until([&] { return count_sync_errors(a, 21) > 0; }, kLong))  // server error
        << a.log_tail();
    ASSERT_EQ(g_rename((wa + "/" + folder).c_str(), (wa + "/renamed").c_str()), 0);

    std::map<std::string, std::string> want;
    for (const auto &f : files)
        if (f.first != gone)
            want[f.first.rfind(folder + "/", 0) == 0 ? "renamed" + f.first.substr(folder.size())
                                                     : f.first] = f.second;
    want["new-there.txt"] = "new on the server";
    EXPECT_TRUE(wait_until(
        [&] { return tree_files(wa) == want && local_head(a) == server_head(); }, kLong))
        << a.log_tail();
    DaemonProc b;
    ASSERT_TRUE(b.start(dir.sub("b")));
    std::string wb = b.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(b, wb).back(), "done");
    EXPECT_TRUE(tree_files(wb) == want) << "the server holds what a has";
}

// With auto-sync off the loop never asks the server for its protocol
// version, so the forced sync itself starts that check; the sync must run
// once the check agrees instead of being dropped.
// A library's key bytes are random: one library in 256 has a key that
// begins with a zero byte, and such a key is set all the same. The library
// syncs: a file written into it goes up.
TEST_F(SyncE2E, EncryptedLibraryWhoseKeyBeginsWithAZeroByteSyncs)
{
    // Key bytes whose derived key (the one the daemon keeps) begins 00 c1.
    const char *file_key = "9edeb7f14090664bc1c0b85df0b60214e759398529592e16498ea9b7f8306765";
    const char *passwd = "Correct-Horse-7391";
    EncryptedLibrary lib;
    ASSERT_TRUE(add_encrypted_library(server, "Vault", passwd, &lib, file_key));
    const std::string &id = lib.repo_id, wv = a.worktrees + "/Vault";
    std::string more = clone_more_info(server.url);
    GError *error = NULL;
    g_autofree char *task = drovik_rpc::clone.call(
        a.client, &error, id.c_str(), 1, "Vault", wv.c_str(), lib.token.c_str(), passwd,
        lib.magic.c_str(), kTestUser, lib.random_key.c_str(), lib.enc_version, more.c_str());
    ASSERT_NE(task, nullptr) << (error ? error->message : "");
    std::string state;
    ASSERT_TRUE(wait_until([&] { return (state = sync_state(a, id)) == "synchronized"; }, kLong))
        << "sync state \"" << state << "\"\n" << a.log_tail();
    const std::string before = server.head(id);
    write_file(wv + "/note.txt", "kept under a key that begins with a zero byte");
    EXPECT_TRUE(wait_until(
        [&] {
            std::string head = server.head(id);
            return head != before && head == ::local_head(a, id);
        },
        kLong))
        << a.log_tail();
}

TEST_F(SyncE2E, ForcedSyncWaitingForTheProtocolCheckRunsOnceItAgrees)
{
    GError *error = NULL;
    ASSERT_EQ(drovik_rpc::disable_auto_sync.call(a.client, &error), 0);
    std::string wa = a.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(a, wa).back(), "done");
    std::string before = server_head();
    write_file(wa + "/forced.txt", "sent by a forced sync");
    ASSERT_EQ(drovik_rpc::sync.call(a.client, &error, repo_id.c_str(), ""), 0)
        << (error ? error->message : "");
    EXPECT_TRUE(wait_until(
        [&] {
            std::string head = server_head();
            return head != before && head == local_head(a);
        },
        kLong))
        << a.log_tail();
}

TEST_F(SyncE2E, ChangeInReadOnlyFolderIsSyncErrorNineAndStaysLocal)
{
    GError *error = NULL;
    drovik_rpc::set_server_property.call(a.client, &error, server.url.c_str(), "is_pro", "true");
    g_clear_error(&error);
    json_decref(server.admin("POST", "/_admin/libraries/" + repo_id + "/folder-perm",
                             json_pack("{s:s, s:s}", "path", "/sub-0", "permission", "r")));
    std::string wt = a.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(a, wt).back(), "done");
    auto status = [&](const char *path) {
        g_autofree char *s =
            drovik_rpc::get_path_sync_status.call(a.client, NULL, repo_id.c_str(), path, 0);
        return std::string(s ? s : "");
    };
    ASSERT_TRUE(wait_until([&] { return status("/sub-0/file-0") == "readonly"; }, kLong))
        << status("/sub-0/file-0") << " (sync state " << sync_state(a, repo_id) << ")\n"
        << a.log_tail();
    EXPECT_TRUE(wait_until([&] { return status("/sub-1/file-1") == "synced"; }, kLong));

    write_file(wt + "/sub-0/file-0", "not allowed here");
    write_file(wt + "/sub-1/allowed.txt", "fine here");
    EXPECT_TRUE(wait_until([&] { return count_sync_errors(a, 9) == 1; }, kLong)) << a.log_tail();
    // The allowed change goes up alone: a clone of the server head has it
    // and the server's version of the read-only file.
    EXPECT_TRUE(wait_until([&] { return local_head(a) == server_head(); }, kLong));
    DaemonProc b;
    ASSERT_TRUE(b.start(dir.sub("b")));
    std::string wb = b.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(b, wb).back(), "done");
    EXPECT_EQ(read_file(wb + "/sub-1/allowed.txt"), "fine here");
    EXPECT_EQ(read_file(wb + "/sub-0/file-0"), tree_files(seed)["sub-0/file-0"]);
}

TEST_F(SyncE2E, VanishedWorktreeWaitsWhenAllowedElseLibraryIsRemoved)
{
    std::string wt = a.worktrees + "/Docs", away = a.worktrees + "/Docs-away";
    ASSERT_EQ(clone_and_wait(a, wt).back(), "done");
    auto invalid = [&] {
        GError *error = NULL;
        DrovikRepo *r = drovik_rpc::get_repo.call(a.client, &error, repo_id.c_str());
        g_clear_error(&error);
        gboolean yes = FALSE;
        if (r) {
            g_object_get(r, "worktree-invalid", &yes, NULL);
            g_object_unref(r);
        }
        return yes;
    };
    GError *error = NULL;
    // Allowed: the library waits for its folder and syncs again when it is back.
    drovik_rpc::set_config.call(a.client, &error, "allow_invalid_worktree", "true");
    ASSERT_TRUE(wait_until([&] { return local_head(a) == server_head(); }, kLong));
    std::string before = server_head();
    ASSERT_EQ(g_rename(wt.c_str(), away.c_str()), 0);
    ASSERT_TRUE(wait_until(invalid, kLong)) << a.log_tail();
    EXPECT_NE(local_head(a), "") << "the library stays";
    EXPECT_EQ(server_head(), before) << "a missing folder is not a deletion";
    ASSERT_EQ(g_rename(away.c_str(), wt.c_str()), 0);
    EXPECT_TRUE(wait_until([&] { return !invalid(); }, kLong));
    write_file(wt + "/back.txt", "back again");
    EXPECT_TRUE(wait_until([&] { return server_head() != before && local_head(a) == server_head(); },
                           kLong))
        << a.log_tail();

    // Not allowed: the library is removed and the client told.
    drovik_rpc::set_config.call(a.client, &error, "allow_invalid_worktree", "false");
    g_clear_error(&error);
    ASSERT_EQ(g_rename(wt.c_str(), away.c_str()), 0);
    json_t *removed = a.wait_notification("repo.removed", "Docs", kLong);
    EXPECT_NE(removed, nullptr) << a.log_tail();
    json_decref(removed);
    EXPECT_TRUE(wait_until([&] { return local_head(a) == ""; }, kLong));
    EXPECT_EQ(read_file(away + "/back.txt"), "back again") << "the files themselves are kept";
}

// The server's logged requests whose method is `method` and whose path
// contains `part`.
int count_requests(const TestServer &server, const char *method, const char *part)
{
    json_t *list = server.requests();
    int n = 0;
    size_t i;
    json_t *r;
    json_array_foreach(list, i, r)
    {
        const char *m = json_string_value(json_object_get(r, "method"));
        const char *p = json_string_value(json_object_get(r, "path"));
        n += m && p && strcmp(m, method) == 0 && strstr(p, part);
    }
    json_decref(list);
    return n;
}

// A daemon killed while its blocks go to the server, then started again,
// loses nothing. Blocks of 64 KiB or more go from memory while the commit
// is still being made (killed then, no commit exists yet and nothing was
// stored); smaller ones are stored by the commit and sent by the upload
// after it (killed then, the upload resumes).
TEST_F(SyncE2E, KilledDuringUploadResumesAndLosesNothing)
{
    std::string wt = a.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(a, wt).back(), "done");
    struct Killed {
        const char *folder;
        int file_size;
        const char *state;  // the sync state the daemon is killed in
    };
    const Killed cases[] = {{"stored", 30000, "uploading"}, {"from-memory", 300000, "committing"}};
    for (const Killed &c : cases) {
        // Slow block uploads keep the sends running long enough to be killed.
        server.add_fault(json_pack("{s:s, s:s, s:i}", "path", "/block/", "method", "PUT", "delay", 1));
        int puts = count_requests(server, "PUT", "/block/");
        std::string before = server_head();
        make_tree(wt + "/" + c.folder, 20, 2, c.file_size, 42);
        ASSERT_TRUE(wait_until(
            [&] {
                return sync_state(a, repo_id) == c.state &&
                       count_requests(server, "PUT", "/block/") > puts;
            },
            kLong))
            << c.folder << ": " << a.log_tail();
        a.kill9();
        server.clear_faults();
        ASSERT_TRUE(a.start(a.root));
        EXPECT_TRUE(wait_until(
            [&] { return server_head() != before && local_head(a) == server_head(); }, kLong))
            << c.folder << ": " << a.log_tail();
    }

    DaemonProc b;
    ASSERT_TRUE(b.start(dir.sub("b")));
    std::string wb = b.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(b, wb).back(), "done");
    EXPECT_TRUE(tree_files(wb) == tree_files(wt)) << "the server has every new file";
    for (const Killed &c : cases)
        EXPECT_EQ(tree_files(wb + "/" + c.folder).size(), 20u) << c.folder;
}

// A daemon stopped between the two writes that end the carry-over of a
// refused local commit (as one that cleared the base first could be) left
// the commit named without its base: every commit after failed with "Error
// when indexing" and nothing the user wrote went up. The half-ended record
// is dropped and the library syncs on.
TEST_F(SyncE2E, CarryOverEndedHalfwayByAStopLetsTheLibrarySyncOn)
{
    std::string wt = a.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(a, wt).back(), "done");
    ASSERT_TRUE(wait_until([&] { return local_head(a) == server_head(); }, kLong));
    std::string head = local_head(a);
    a.stop();
    sqlite3 *db = NULL;
    ASSERT_EQ(sqlite3_open((a.data + "/repo.db").c_str(), &db), SQLITE_OK);
    // The refused commit, made before the download that the head is now.
    std::string refused(40, 'a');
    std::string sql = "INSERT INTO RepoProperty VALUES ('" + repo_id + "', 'rebase-local', '" +
                      refused + "'), ('" + repo_id + "', 'rebase-base', '')";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), NULL, NULL, NULL), SQLITE_OK);
    sqlite3_close(db);

    write_file(wt + "/written-after.txt", "the user's new file");
    ASSERT_TRUE(a.start(a.root));
    EXPECT_TRUE(wait_until(
        [&] { return local_head(a) != head && local_head(a) == server_head(); }, kLong))
        << a.log_tail();
    EXPECT_TRUE(wait_until([&] { return sync_state(a, repo_id) == "synchronized"; }, kLong));
}

// A file that fails to index (here its one block passes the daemon's
// file size limit, as on a full data folder, and the commit holds too
// little memory to send it without storing it) keeps the library in error
// 4, never "synchronized", while the rest syncs; once there is room the
// next scan, a few seconds later, uploads it and its error row goes.
TEST_F(SyncE2E, FileThatFailedToIndexKeepsTheLibraryOutOfSynchronizedUntilItIsUp)
{
    a.stop();
    a.env["ZELVORA_UPLOAD_HOLD_KB"] = "1";
    ASSERT_TRUE(a.start_with_file_size_limit(a.root, 2 << 20));
    std::string wt = a.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(a, wt).back(), "done");
    ASSERT_TRUE(wait_until([&] { return sync_state(a, repo_id) == "synchronized"; }, kLong));

    // No chunk boundary in zeros: one block of 4 MiB.
    write_file(wt + "/big.bin", std::string(4 << 20, '\0'));
    write_file(wt + "/small.txt", "small");
    ASSERT_TRUE(wait_until([&] { return count_sync_errors(a, 4) == 1; }, kLong)) << a.log_tail();
    EXPECT_TRUE(wait_until([&] { return local_head(a) == server_head(); }, kLong));
    // The rest is up; big.bin waits, retried by scans: never "synchronized".
    bool said_synchronized = false;
    for (int i = 0; i < 40; i++) {
        said_synchronized = said_synchronized || sync_state(a, repo_id) == "synchronized";
        g_usleep(200000);
    }
    EXPECT_FALSE(said_synchronized) << a.log_tail();
    EXPECT_TRUE(wait_until([&] { return sync_state(a, repo_id) == "error"; }, kLong));

    ASSERT_TRUE(a.lift_file_size_limit()) << g_strerror(errno);
    EXPECT_TRUE(wait_until([&] { return count_sync_errors(a, 4) == 0; }, kLong)) << a.log_tail();
    EXPECT_TRUE(wait_until(
        [&] { return sync_state(a, repo_id) == "synchronized" && local_head(a) == server_head(); },
        kLong)) << a.log_tail();
    DaemonProc b;
    ASSERT_TRUE(b.start(dir.sub("b")));
    std::string wb = b.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(b, wb).back(), "done");
    EXPECT_TRUE(tree_files(wb) == tree_files(wt)) << "the server has big.bin";
}

// The same file on the same full data folder, held in memory as the
// commit sends it (the default): its block goes to the server without
// being stored, so nothing fails and the library syncs at once.
TEST_F(SyncE2E, FileWhoseBlocksGoFromMemorySyncsOnAFullDataFolder)
{
    a.stop();
    ASSERT_TRUE(a.start_with_file_size_limit(a.root, 2 << 20));
    std::string wt = a.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(a, wt).back(), "done");
    ASSERT_TRUE(wait_until([&] { return sync_state(a, repo_id) == "synchronized"; }, kLong));
    std::string before = server_head();
    write_file(wt + "/big.bin", std::string(4 << 20, '\0'));
    write_file(wt + "/small.txt", "small");
    EXPECT_TRUE(wait_until(
        [&] {
            return server_head() != before && local_head(a) == server_head() &&
                   sync_state(a, repo_id) == "synchronized";
        },
        kLong))
        << a.log_tail();
    EXPECT_EQ(count_sync_errors(a, 4), 0);
    DaemonProc b;
    ASSERT_TRUE(b.start(dir.sub("b")));
    std::string wb = b.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(b, wb).back(), "done");
    EXPECT_TRUE(tree_files(wb) == tree_files(wt)) << "the server has big.bin";
}


// How often the daemon's logs hold the text.
int log_count(const DaemonProc &d, const char *text)
{
    std::string logs = d.log_tail(std::string::npos);
    int n = 0;
    for (size_t at = logs.find(text); at != std::string::npos; at = logs.find(text, at + 1))
        n++;
    return n;
}

// The periodic check of an idle library asks the head cache, which one
// request per server keeps filled, instead of the server.
// A change the monitor never saw (written through a hard link outside the
// worktree, which no watch covers) is found by the periodic full scan and
// uploaded: a missed event delays an upload, it never loses it.
// A file the checkout cannot write (a file of the user's holds its
// temporary name; the file is larger than those written unnamed) fails
// alone while the rest of the change arrives. Once the user's file is
// gone, a sync asked for brings it, though the server has nothing new.
TEST_F(SyncE2E, FileThatFailedToArriveComesWithTheNextSyncWithoutAServerChange)
{
    std::string wt = a.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(a, wt).back(), "done");
    ASSERT_TRUE(wait_until([&] { return local_head(a) == server_head(); }, kLong));
    std::string blocker = wt + "/.blocked.txt" + CHECKOUT_TEMP_SUFFIX;
    write_file(blocker, "the user's own file");

    std::string there = dir.sub("there");
    ASSERT_EQ(system(("cp -a " + seed + " " + there).c_str()), 0);
    const std::string blocked = kLargerThanUnnamed + "new on the server";
    write_file(there + "/blocked.txt", blocked);
    write_file(there + "/other.txt", "also new");
    std::string head = server.seed(repo_id, there);
    ASSERT_NE(head, "");
    GError *error = NULL;
    EXPECT_EQ(drovik_rpc::sync.call(a.client, &error, repo_id.c_str(), ""), 0);
    g_clear_error(&error);
    ASSERT_TRUE(wait_until([&] { return local_head(a) == head; }, kLong)) << a.log_tail();
    EXPECT_EQ(read_file(wt + "/other.txt"), "also new");
    EXPECT_FALSE(g_file_test((wt + "/blocked.txt").c_str(), G_FILE_TEST_EXISTS));

    ASSERT_EQ(g_unlink(blocker.c_str()), 0);
    EXPECT_EQ(drovik_rpc::sync.call(a.client, &error, repo_id.c_str(), ""), 0);
    g_clear_error(&error);
    EXPECT_TRUE(wait_until([&] { return read_file(wt + "/blocked.txt") == blocked; },
                           kLong))
        << a.log_tail();
    EXPECT_EQ(local_head(a), head);
}

TEST_F(SyncE2E, ChangeTheMonitorMissedIsFoundByThePeriodicScan)
{
    a.stop();
    a.env["ZELVORA_FULL_SCAN_INTERVAL"] = "3";
    ASSERT_TRUE(a.start(a.root));
    std::string wt = a.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(a, wt).back(), "done");
    write_file(wt + "/unseen.txt", "first");
    // Uploaded: the head update went out, and both heads agree after it.
    ASSERT_TRUE(wait_until(
        [&] {
            return count_requests(server, "PUT", "/commit/HEAD") >= 1 &&
                   local_head(a) == server_head() && sync_state(a, repo_id) == "synchronized";
        },
        kLong));
    std::string uploaded = server_head();
    std::string outside = dir.sub("outside-link");
    ASSERT_EQ(link((wt + "/unseen.txt").c_str(), outside.c_str()), 0);
    FILE *f = fopen(outside.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    fputs("second, written where no watch looks", f);
    fclose(f);
    EXPECT_TRUE(wait_until([&] { return server_head() != uploaded; }, kLong)) << a.log_tail();
    EXPECT_TRUE(wait_until([&] { return local_head(a) == server_head(); }, kLong));
}

TEST_F(SyncE2E, HeadCacheSparesTheChecksOfAnUnchangedLibrary)
{
    a.stop();
    a.env["ZELVORA_HEAD_CACHE_PERIOD"] = "1";
    a.env["ZELVORA_SYNC_CHECK_INTERVAL"] = "16";
    ASSERT_TRUE(a.start(a.root));
    std::string wt = a.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(a, wt).back(), "done");
    // The clone and the first run after it check the head themselves.
    ASSERT_TRUE(wait_until([&] { return count_requests(server, "GET", "/commit/HEAD") >= 2; },
                           kLong));
    ASSERT_TRUE(wait_until([&] { return local_head(a) == server_head(); }, kLong));
    // So does the run its subscription starts (at most a second later).
    ASSERT_TRUE(wait_until([&] { return subscribed(); }, kLong)) << a.log_tail();
    g_usleep(3 * G_USEC_PER_SEC);
    const char *spared = "Repo Docs is not changed on server";
    int spared_before = log_count(a, spared);
    server.clear_requests();
    // A check falls due 16 s after the last one (30 s outside tests): the
    // cache answers it and nothing reaches the server.
    ASSERT_TRUE(wait_until([&] { return log_count(a, spared) > spared_before; }, kLong))
        << a.log_tail();
    EXPECT_EQ(count_requests(server, "GET", "/commit/HEAD"), 0) << a.log_tail();
    EXPECT_GE(count_requests(server, "POST", "/repo/head-commits-multi"), 10);

    // A change on the server is still found: the websocket tells at once.
    std::string remote = dir.sub("remote");
    make_tree(remote, 2, 1, 1000, 5);
    std::string head = server.seed(repo_id, remote);
    ASSERT_NE(head, "");
    EXPECT_TRUE(wait_until([&] { return local_head(a) == head; }, kLong)) << a.log_tail();

    // Back after a gateway error, a professional server has its permissions
    // and locks polled at once, even for libraries the websocket follows
    // (its events may have been lost); otherwise those are never polled.
    GError *error = NULL;
    drovik_rpc::set_server_property.call(a.client, &error, server.url.c_str(), "is_pro", "true");
    g_clear_error(&error);
    ASSERT_TRUE(wait_until([&] { return subscribed(); }, kLong));
    server.add_fault(
        json_pack("{s:s, s:i, s:i}", "path", "head-commits-multi", "status", 503, "times", 2));
    server.clear_requests();
    EXPECT_TRUE(wait_until(
        [&] {
            return count_requests(server, "POST", "/repo/folder-perm") > 0 &&
                   count_requests(server, "POST", "/repo/locked-files") > 0;
        },
        kLong))
        << a.log_tail();
}

// A head the server announces starts the library at once, not at the
// loop's next pass: with the pass every 5 s here, each of four changes is
// checked within a fraction of that (against 10 s in all, on average, were
// they left to the pass). A burst of announcements starts one check, or
// two when the pass falls inside it, not one each.
TEST_F(SyncE2E, AnnouncedHeadStartsTheLibraryAtOnceAndABurstStartsOneCheck)
{
    ASSERT_TRUE(start_followed("5"));

    std::string remote = dir.sub("remote");
    make_tree(remote, 2, 1, 1000, 5);
    double waited = 0;
    for (int round = 0; round < 4; round++) {
        g_usleep(1100 * 1000);  // past the least time between two woken starts
        // On a loaded machine the websocket may have dropped; its reconnect
        // waits a minute.
        ASSERT_TRUE(wait_until([&] { return subscribed(); }, kLong)) << a.log_tail();
        write_file(remote + "/round.txt", std::to_string(round));
        server.clear_requests();
        std::string head = server.seed(repo_id, remote);
        ASSERT_NE(head, "");
        gint64 seeded = g_get_monotonic_time();
        ASSERT_TRUE(wait_until(
            [&] { return count_requests(server, "GET", "/commit/HEAD") > 0; }, kLong));
        waited += (g_get_monotonic_time() - seeded) / (double)G_USEC_PER_SEC;
        ASSERT_TRUE(wait_until([&] { return local_head(a) == head; }, kLong)) << a.log_tail();
        // Each round's announcement is to find the library idle (one in
        // its sync starts again only as that ends, the test below): on a
        // loaded machine the sync's end may lag its new head.
        ASSERT_TRUE(wait_until([&] { return sync_state(a, repo_id) == "synchronized"; }, kLong));
    }
    EXPECT_LT(waited, 2.5) << "the checks waited for the loop's pass\n" << a.log_tail();

    g_usleep(1100 * 1000);
    ASSERT_TRUE(wait_until([&] { return subscribed(); }, kLong)) << a.log_tail();
    server.clear_requests();
    gint64 began = g_get_monotonic_time();
    for (int i = 0; i < 10; i++) {
        char id[41];
        g_snprintf(id, sizeof(id), "%040x", 0xbeef00 + i);  // heads the library lacks
        json_decref(server.admin("POST", "/_admin/notify",
                                 json_pack("{s:s, s:{s:s, s:s}}", "type", "repo-update",
                                           "content", "repo_id", repo_id.c_str(),
                                           "commit_id", id)));
        g_usleep(30 * 1000);
    }
    g_usleep(500 * 1000);
    int checks = count_requests(server, "GET", "/commit/HEAD");
    // At most one woken check a second and one at each pass: two unless
    // a loaded machine stretched the burst (one for each announcement
    // without the spacing).
    double took = (g_get_monotonic_time() - began) / (double)G_USEC_PER_SEC;
    EXPECT_GE(checks, 1);
    EXPECT_LE(checks, 2 + (int)took + (int)(took / 5)) << took << " s\n" << a.log_tail();
    EXPECT_EQ(local_head(a), server_head());
}

// A change announced while the library's sync runs (its download held
// back on the server) starts the next sync as soon as that one ends, not
// at the loop's next pass, ten seconds apart here: the next head check
// comes within a fraction of a second of the first change's arrival, in
// each of three rounds (against 15 s in all, on average, were they left to
// the pass).
TEST_F(SyncE2E, ChangeAnnouncedDuringASyncIsCheckedAsThatSyncEnds)
{
    ASSERT_TRUE(start_followed("10"));

    std::string remote = dir.sub("remote");
    make_tree(remote, 2, 1, 1000, 5);
    double waited = 0;
    for (int round = 0; round < 3; round++) {
        g_usleep(1100 * 1000);  // past the least time between two woken starts
        ASSERT_TRUE(wait_until([&] { return subscribed(); }, kLong)) << a.log_tail();
        server.clear_requests();
        server.add_fault(json_pack("{s:s, s:s, s:i, s:i}", "path", "/commit/[0-9a-f]{40}$",
                                   "method", "GET", "delay", 3, "times", 1));
        write_file(remote + "/round.txt", "first " + std::to_string(round));
        std::string first = server.seed(repo_id, remote);
        ASSERT_NE(first, "");
        ASSERT_TRUE(wait_until(
            [&] { return count_requests(server, "GET", ("/commit/" + first).c_str()) > 0; },
            kLong))
            << a.log_tail();
        write_file(remote + "/round.txt", "second " + std::to_string(round));
        std::string second = server.seed(repo_id, remote);
        ASSERT_NE(second, "");
        // The next sync may be done before a look finds the first head.
        ASSERT_TRUE(wait_until(
            [&] {
                std::string head = local_head(a);
                return head == first || head == second;
            },
            kLong))
            << a.log_tail();
        gint64 arrived = g_get_monotonic_time();
        ASSERT_TRUE(wait_until(
            [&] { return count_requests(server, "GET", "/commit/HEAD") >= 2; }, kLong));
        waited += (g_get_monotonic_time() - arrived) / (double)G_USEC_PER_SEC;
        ASSERT_TRUE(wait_until([&] { return local_head(a) == second; }, kLong)) << a.log_tail();
        ASSERT_TRUE(wait_until([&] { return sync_state(a, repo_id) == "synchronized"; }, kLong));
    }
    EXPECT_LT(waited, 3.0) << "the checks waited for the loop's pass\n" << a.log_tail();
}

// The server announces a change to the libraries subscribed then: one that
// comes between a library's head check and its subscription is told to no
// one. The library checks its head once its subscription is out, with the
// server itself, since the head cache's reading may be older than the
// change (here the cache stops being refreshed before the change and is
// still young enough to be trusted; the periodic check is a minute off).
TEST_F(SyncE2E, ChangeBeforeTheSubscriptionIsFoundOnceTheLibrarySubscribes)
{
    a.stop();
    a.env["ZELVORA_HEAD_CACHE_PERIOD"] = "1";
    a.env["ZELVORA_SYNC_CHECK_INTERVAL"] = "60";
    // The token comes late: the subscription follows the clone's checks.
    server.add_fault(json_pack("{s:s, s:i, s:i}", "path", "/jwt-token$", "delay", 15,
                               "times", 1));
    ASSERT_TRUE(a.start(a.root));
    std::string wt = a.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(a, wt).back(), "done");
    ASSERT_TRUE(wait_until([&] { return local_head(a) == server_head(); }, kLong));
    server.clear_requests();
    ASSERT_TRUE(wait_until(
        [&] { return count_requests(server, "POST", "/repo/head-commits-multi") > 0; }, kLong));
    server.add_fault(json_pack("{s:s, s:i}", "path", "head-commits-multi", "status", 500));
    ASSERT_FALSE(subscribed()) << "the token was not held back";

    std::string remote = dir.sub("remote");
    make_tree(remote, 2, 1, 1000, 5);
    std::string head = server.seed(repo_id, remote);
    ASSERT_NE(head, "");
    ASSERT_TRUE(wait_until([&] { return subscribed(); }, kLong)) << a.log_tail();
    gint64 subscribed_at = g_get_monotonic_time();
    EXPECT_TRUE(wait_until([&] { return local_head(a) == head; }, kLong)) << a.log_tail();
    double took = (g_get_monotonic_time() - subscribed_at) / (double)G_USEC_PER_SEC;
    EXPECT_LT(took, 20) << "the change waited for the periodic check\n" << a.log_tail();
}

// A token request that failed is made again after a check interval, not
// after the days a token lasts: until then no change would be announced.
TEST_F(SyncE2E, FailedTokenRequestIsMadeAgainAndTheLibrarySubscribes)
{
    a.stop();
    a.env["ZELVORA_SYNC_CHECK_INTERVAL"] = "3";
    server.add_fault(json_pack("{s:s, s:i, s:i}", "path", "/jwt-token$", "status", 500,
                               "times", 1));
    ASSERT_TRUE(a.start(a.root));
    ASSERT_EQ(clone_and_wait(a, a.worktrees + "/Docs").back(), "done");
    EXPECT_TRUE(wait_until([&] { return subscribed(); }, kLong)) << a.log_tail();
    EXPECT_EQ(count_requests(server, "GET", "/jwt-token"), 2);
}

// A program holding a file open with a record lock, as office suites do.
struct HeldFile {
    int fd;
    explicit HeldFile(const std::string &path) : fd(open(path.c_str(), O_RDWR))
    {
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        // An open-file lock: this process reading the file elsewhere does
        // not drop it, as it would a process-wide POSIX lock.
        if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) < 0) {
            close(fd);
            fd = -1;
        }
    }
    // The program saves its own edit in place.
    bool save(const std::string &text)
    {
        return ftruncate(fd, 0) == 0 && pwrite(fd, text.data(), text.size(), 0) ==
                                            (ssize_t)text.size();
    }
    void release()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    ~HeldFile() { release(); }
};

// Files held by another program during a download wait, untouched, until
// the program lets go: then the server's version is written (the user's
// edit kept beside it) or the deleted file removed.
TEST_F(SyncE2E, FilesHeldByAProgramAreUpdatedOrDeletedOnceReleased)
{
    std::string wt = a.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(a, wt).back(), "done");
    auto files = tree_files(seed);
    HeldFile updated(wt + "/sub-0/file-0"), deleted(wt + "/sub-1/file-1"),
        edited(wt + "/sub-2/file-2");
    ASSERT_TRUE(updated.fd >= 0 && deleted.fd >= 0 && edited.fd >= 0);

    // The server's side: two files changed, one deleted.
    std::string remote = dir.sub("remote");
    files["sub-0/file-0"] = "new on the server";
    files["sub-2/file-2"] = "also new on the server";
    files.erase("sub-1/file-1");
    for (auto &f : files) {
        std::string path = remote + "/" + f.first;
        g_autofree char *parent = g_path_get_dirname(path.c_str());
        g_mkdir_with_parents(parent, 0700);
        write_file(path, f.second);
    }
    std::string head = server.seed(repo_id, remote);
    ASSERT_NE(head, "");
    ASSERT_TRUE(wait_until([&] { return local_head(a) == head; }, kLong)) << a.log_tail();
    ASSERT_TRUE(edited.save("edited while held"));
    // Held files stay as they are (a retry comes every 10 s).
    std::string old0 = tree_files(seed)["sub-0/file-0"];
    EXPECT_FALSE(wait_until([&] { return read_file(wt + "/sub-0/file-0") != old0; }, 12))
        << a.log_tail();
    EXPECT_TRUE(g_file_test((wt + "/sub-1/file-1").c_str(), G_FILE_TEST_EXISTS));

    updated.release();
    deleted.release();
    edited.release();
    auto done = [&] {
        auto now = tree_files(wt);
        int kept = 0;
        for (auto &f : now)
            kept += f.second == "edited while held";
        return now["sub-0/file-0"] == "new on the server" &&
               now["sub-2/file-2"] == "also new on the server" && !now.count("sub-1/file-1") &&
               kept == 1;
    };
    EXPECT_TRUE(wait_until(done, kLong)) << a.log_tail();
    // The kept edit goes up as a file of its own; nothing else changes.
    EXPECT_TRUE(wait_until([&] { return local_head(a) == server_head() && local_head(a) != head; },
                           kLong))
        << a.log_tail();
    DaemonProc b;
    ASSERT_TRUE(b.start(dir.sub("b")));
    std::string wb = b.worktrees + "/Docs";
    ASSERT_EQ(clone_and_wait(b, wb).back(), "done");
    EXPECT_TRUE(tree_files(wb) == tree_files(wt));
}


// A clone whose checkout could not write one file (a file of the user's
// holds its temporary name in its folder; the file is larger than those
// written unnamed) ends done with the library at
// the server's head: the file waits on the checkout's retry list instead
// of being taken for written. Once the blocker is gone, the next sync
// brings it although the server has nothing new: one the user asks for,
// or the first sync after the daemon starts again (the list outlives the
// process). The worktree ends as the server's tree, nothing skipped.
struct ClonedFileRetry : SyncE2E, ::testing::WithParamInterface<bool> {};

TEST_P(ClonedFileRetry, FileTheCloneCouldNotWriteComesOnceItsBlockerIsGone)
{
    const bool restart = GetParam();
    std::string there = dir.sub("there");
    ASSERT_EQ(system(("cp -a " + seed + " " + there).c_str()), 0);
    g_mkdir(std::string(there + "/d").c_str(), 0700);
    const std::string server_file = kLargerThanUnnamed + "the server's file";
    write_file(there + "/d/s.txt", server_file);
    write_file(there + "/d/t.txt", "beside it");
    std::string head = server.seed(repo_id, there);
    ASSERT_NE(head, "");
    std::string wt = a.worktrees + "/Docs";
    ASSERT_EQ(g_mkdir_with_parents((wt + "/d").c_str(), 0700), 0);
    std::string blocker = wt + "/d/.s.txt" + CHECKOUT_TEMP_SUFFIX;
    write_file(blocker, "the user's own file");

    ASSERT_EQ(clone_and_wait(a, wt).back(), "done") << a.log_tail();
    ASSERT_TRUE(wait_until([&] { return local_head(a) == head; }, kLong)) << a.log_tail();
    // The first sync after the clone tries the file again, still blocked.
    ASSERT_TRUE(wait_until([&] { return sync_state(a, repo_id) == "synchronized"; }, kLong))
        << a.log_tail();
    EXPECT_EQ(read_file(wt + "/d/t.txt"), "beside it");
    EXPECT_FALSE(g_file_test((wt + "/d/s.txt").c_str(), G_FILE_TEST_EXISTS));

    ASSERT_EQ(g_unlink(blocker.c_str()), 0);
    if (restart) {
        a.stop();
        ASSERT_TRUE(a.start(a.root));
    } else {
        GError *error = NULL;
        EXPECT_EQ(drovik_rpc::sync.call(a.client, &error, repo_id.c_str(), ""), 0);
        g_clear_error(&error);
    }
    EXPECT_TRUE(wait_until([&] { return read_file(wt + "/d/s.txt") == server_file; },
                           kLong))
        << a.log_tail();
    EXPECT_TRUE(wait_until([&] { return tree_files(wt) == tree_files(there); }, kLong));
    EXPECT_EQ(local_head(a), head);
    EXPECT_EQ(server_head(), head) << "the retry uploaded a change";
}

INSTANTIATE_TEST_SUITE_P(Sync, ClonedFileRetry, ::testing::Bool(),
                         [](const auto &info) {
                             return std::string(info.param ? "AfterARestart" : "WhenAsked");
                         });

}  // namespace
