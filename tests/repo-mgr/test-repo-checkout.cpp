// Checkouts of downloaded commits into a worktree that already holds the
// previous one, against commits made with the storage core.
#include "repo-fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <utility>

#include "common/store/crypt.h"
#include "common/utils/file-ops.h"
#include "common/store/fs-dir.h"
#include "common/store/fs-file.h"
#include "common/store/fs-mgr.h"
#include "common/utils/ids.h"
#include "common/worktree/index.h"
#include "common/worktree/wt-ops.h"
#include "common/store/commit-mgr.h"
#include "repo-checkout.h"
#include "repo-checkout-retry.h"
#include "repo-commit.h"
#include "repo-db.h"
#include "platform/file-stream.h"

namespace {

const char *kCheckoutRepo = "3c4d5e6f-7a8b-4c9d-8e0f-1a2b3c4d5e6f";
typedef std::map<std::string, std::string> Files;

struct Scenario {
    const char *name;
    Files remote1, remote2;
    void (*local)(const std::string &wt, const std::string &parent);
    Files expect_wt;
    Files expect_bin;  // below the worktree directory's recycle bin
    int fetched;       // blocks fetched by the second checkout; -1 any
};

struct CheckoutBase : RepoFixture {
    std::string wt = wt_parent + "/lib";

    std::string commit_files(const char *folder, const Files &files, const std::string &parent)
    {
        g_mkdir_with_parents(dir.sub(folder).c_str(), 0755);
        for (const auto &f : files)
            write_tree_file(dir.sub(folder) + "/" + f.first, f.second);
        return make_commit(kCheckoutRepo, index_tree(kCheckoutRepo, folder), parent);
    }
};

// The library's index as the last checkout saved it.
struct SavedIndex {
    WorktreeIndex *index = index_new();
    bool read;
    explicit SavedIndex(DrovRepoManager *mgr)
    {
        g_autofree char *path = drov_repo_manager_index_path(mgr, kCheckoutRepo);
        read = index_read_file(index, path, 1) >= 0;
    }
    ~SavedIndex() { index_free(index); }
    const IndexEntry *find(const char *path) const
    {
        return index_lookup_entry(index, path, FALSE);
    }
};

struct CheckoutTest : CheckoutBase, ::testing::WithParamInterface<Scenario> {};

TEST_P(CheckoutTest, WorktreeFollowsTheServer)
{
    const Scenario &c = GetParam();
    std::string c1 = commit_files("remote1", c.remote1, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    ASSERT_EQ(files_below(wt), c.remote1);
    std::string c2 = commit_files("remote2", c.remote2, c1);
    // Modification times are in seconds: a local edit must fall in a later
    // second than the synced version to look like one.
    if (c.local) {
        g_usleep(1100000);
        c.local(wt, wt_parent);
    }
    source.fetched = 0;
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
    EXPECT_EQ(files_below(wt), c.expect_wt);
    EXPECT_EQ(files_below(wt_parent + "/recycle-bin"), c.expect_bin);
    if (c.fetched >= 0) {
        EXPECT_EQ(source.fetched, c.fetched);
    }
}

void edit_keep(const std::string &wt, const std::string &)
{
    write_tree_file(wt + "/keep.txt", "my edit");
}
void add_to_dir(const std::string &wt, const std::string &)
{
    write_tree_file(wt + "/dir/mine.txt", "my work");
}
void add_to_dir_twice_before(const std::string &wt, const std::string &parent)
{
    write_tree_file(wt + "/dir/mine.txt", "my work");
    write_tree_file(parent + "/recycle-bin/dir/earlier.txt", "1");
    write_tree_file(parent + "/recycle-bin/dir(1)/earlier.txt", "2");
}
void untracked_at_target(const std::string &wt, const std::string &)
{
    write_tree_file(wt + "/new.txt", "my own new.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, CheckoutTest,
    ::testing::Values(
        Scenario{"add_modify_delete",
                 {{"a.txt", "a"}, {"m.txt", "old"}, {"gone.txt", "x"}, {"sub/s.txt", "s"}},
                 {{"a.txt", "a"}, {"m.txt", "new"}, {"n/new.txt", "n"}, {"sub/s.txt", "s"}},
                 nullptr,
                 {{"a.txt", "a"}, {"m.txt", "new"}, {"n/new.txt", "n"}, {"sub/s.txt", "s"}},
                 {},
                 2},
        Scenario{"changed_file_deleted_remotely_is_kept",
                 {{"keep.txt", "synced"}, {"b.txt", "b"}},
                 {{"b.txt", "b"}},
                 edit_keep,
                 {{"keep.txt", "my edit"}, {"b.txt", "b"}},
                 {},
                 0},
        Scenario{"folder_with_local_work_goes_to_recycle_bin",
                 {{"dir/a.txt", "a"}, {"dir/sub/b.txt", "b"}, {"top.txt", "t"}},
                 {{"top.txt", "t"}},
                 add_to_dir,
                 {{"top.txt", "t"}},
                 {{"dir/mine.txt", "my work"}},
                 0},
        Scenario{"recycle_bin_names_on_repeats",
                 {{"dir/a.txt", "a"}, {"top.txt", "t"}},
                 {{"top.txt", "t"}},
                 add_to_dir_twice_before,
                 {{"top.txt", "t"}},
                 {{"dir/earlier.txt", "1"},
                  {"dir(1)/earlier.txt", "2"},
                  {"dir(1)(2)/mine.txt", "my work"}},
                 0},
        Scenario{"case_only_rename",
                 {{"readme.txt", "read me"}},
                 {{"README.txt", "read me"}},
                 nullptr,
                 {{"README.txt", "read me"}},
                 {},
                 0},
        Scenario{"rename_onto_untracked_file_keeps_it",
                 {{"old.txt", "server content"}},
                 {{"new.txt", "server content"}},
                 untracked_at_target,
                 {{"new.txt", "server content"}, {"new (1).txt", "my own new.txt"}},
                 {},
                 0}),
    [](const ::testing::TestParamInfo<Scenario> &info) { return info.param.name; });

struct CheckoutEdgeTest : CheckoutBase {};

// 40 MiB in blocks of about 4 MiB, each of its own content.
std::string large_content()
{
    std::string big(40 << 20, '\0');
    guint32 x = 1;
    for (size_t i = 0; i < big.size(); i += 4) {
        x = x * 1103515245 + 12345;
        memcpy(&big[i], &x, 4);
    }
    return big;
}

std::vector<std::string> block_ids(DrovikSession *s, const std::string &root, const char *path)
{
    GError *error = NULL;
    g_autofree char *id =
        drov_fs_manager_path_to_file_id(s->fs_mgr, kCheckoutRepo, 1, root.c_str(), path, &error);
    DrovFsFile *file = id ? drov_fs_manager_get_file(s->fs_mgr, kCheckoutRepo, 1, id) : NULL;
    std::vector<std::string> ids;
    for (uint32_t i = 0; file && i < file->n_blocks; i++)
        ids.push_back(file->blk_sha1s[i]);
    if (file)
        drov_fs_file_unref(file);
    return ids;
}

// A new version is written whole or not at all: a block that fails its
// check (with later blocks of a large file in flight) fails the file and
// leaves the user's version as it was; encrypted blocks are decrypted
// one by one and written in order.
struct NewVersion {
    const char *name;
    bool large, encrypted;
    int corrupt;    // block index; -1 none
    int map_shift;  // the block map gives block n a byte too many; -1 none
};

struct NewVersionTest : CheckoutBase, ::testing::WithParamInterface<NewVersion> {};

TEST_P(NewVersionTest, ReplacesTheFileOnlyWhenComplete)
{
    const NewVersion &c = GetParam();
    unsigned char key[32], iv[16];
    for (int i = 0; i < 32; i++)
        key[i] = (unsigned char)(i * 7 + 1);
    memset(iv, 0x5a, sizeof(iv));
    if (c.encrypted)
        crypt = drovik_crypt_new(2, key, iv);
    std::string c1 = commit_files("remote1", {{"a.txt", "a"}, {"b.bin", "old content"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    if (c.encrypted) {
        char hex_key[65], hex_iv[33];
        drov_bytes_to_hex(key, 32, hex_key);
        drov_bytes_to_hex(iv, 16, hex_iv);
        ASSERT_EQ(drov_repo_manager_set_repo_keys(mgr(), kCheckoutRepo, hex_key, hex_iv), 0);
        memcpy(repo->enc_key, key, 32);
        memcpy(repo->enc_iv, iv, 16);
    }
    clone_to(repo, c1);
    if (c.large)
        s->fs_mgr->block_size = 4 << 20;
    std::string content = c.large ? large_content() : std::string("new content");
    std::string c2 = commit_files("remote2", {{"a.txt", "a"}, {"b.bin", content}}, c1);
    if (c.corrupt >= 0 || c.map_shift >= 0) {
        std::vector<std::string> blocks = block_ids(s, index_tree(kCheckoutRepo, "remote2"), "b.bin");
        ASSERT_LT(c.corrupt, (int)blocks.size());
        if (c.corrupt >= 0)
            source.corrupt_block = blocks[c.corrupt];
        source.map_shift = c.map_shift;
        EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_TRANSFER_FAILED);
        EXPECT_EQ(files_below(wt), (Files{{"a.txt", "a"}, {"b.bin", "old content"}}));
        source.corrupt_block.clear();
        source.map_shift = -1;
    }
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
    auto files = files_below(wt);
    EXPECT_EQ(files.size(), 2u);
    EXPECT_TRUE(files["b.bin"] == content);
    drovik_crypt_free(crypt);
    crypt = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, NewVersionTest,
    ::testing::Values(NewVersion{"small_file_corrupt_block", false, false, 0, -1},
                      NewVersion{"large_file_corrupt_middle_block", true, false, 3, -1},
                      // Blocks go where the map says: one that contradicts
                      // it fails the file, and the map is asked for again.
                      NewVersion{"large_file_block_map_wrong", true, false, -1, 2},
                      NewVersion{"encrypted_large_file", true, true, -1, -1},
                      NewVersion{"encrypted_large_file_corrupt_block", true, true, 4, -1}),
    [](const ::testing::TestParamInfo<NewVersion> &info) { return info.param.name; });

// A large file's blocks are fetched a few at a time, so they may reach the
// disk out of order. A daemon killed in the middle keeps only the leading
// run of complete blocks: a block written beyond a gap is fetched again.
struct Interruption {
    const char *name;
    int hold;                   // sends its first piece only; -1 none
    int stop_at;                // the process ends when this block is asked for
    std::vector<int> sent_first;  // ... once these are out
    int kept;                   // blocks the resumed download does not fetch
};

struct InterruptedCheckoutTest : CheckoutBase, ::testing::WithParamInterface<Interruption> {};

TEST_P(InterruptedCheckoutTest, LargeFileResumesAfterItsLeadingRunOfBlocks)
{
    const Interruption &c = GetParam();
    std::string c1 = commit_files("remote1", {{"a.txt", "a"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    s->fs_mgr->block_size = 4 << 20;
    std::string big = large_content();
    // big.bin alone, so that the checkout's two other workers are idle and
    // the blocks go out as each schedule expects.
    std::string c2 = commit_files("remote2", {{"big.bin", big}}, c1);
    std::vector<std::string> blocks = block_ids(s, index_tree(kCheckoutRepo, "remote2"), "big.bin");
    ASSERT_GT(blocks.size(), 5u);

    // A forked child has only the forking thread: GLib's idle pool threads
    // of the earlier checkout would be handed its work and never run it.
    g_thread_pool_set_max_unused_threads(0);
    while (g_thread_pool_get_num_unused_threads() > 0)
        g_usleep(1000);
    std::string tmp = wt + "/.big.bin.zelvora-part";
    int status = -1;
    // A lock another thread held at the fork (an allocator's under
    // AddressSanitizer, on a loaded machine) can stop the child for good:
    // such a child is the harness's, not the checkout's, and is run again.
    for (int attempt = 0; attempt < 3 && status != 0; attempt++) {
        g_unlink(tmp.c_str());
        pid_t pid = fork();
        if (pid == 0) {
            if (c.hold >= 0)
                source.hold = blocks[c.hold];
            source.stop_at = blocks[c.stop_at];
            for (int i : c.sent_first)
                source.sent_first.insert(blocks[i]);
            checkout(repo, c2);
            _exit(1);  // not reached: the source ends the process
        }
        gint64 end = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (g_get_monotonic_time() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                status = -1;
                break;
            }
            g_usleep(10000);
        }
    }
    g_thread_pool_set_max_unused_threads(2);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    char mark[41] = {0};
    if (drov_read_file_stream(tmp.c_str(), "file-id", mark, 40) < 0 && errno == ENOTSUP)
        GTEST_SKIP() << "no extended attributes here";
    ASSERT_TRUE(g_file_test(tmp.c_str(), G_FILE_TEST_IS_REGULAR));
    EXPECT_FALSE(g_file_test((wt + "/big.bin").c_str(), G_FILE_TEST_EXISTS));

    source.fetched = 0;
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
    auto files = files_below(wt);
    EXPECT_TRUE(files["big.bin"] == big);
    EXPECT_FALSE(g_file_test(tmp.c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(source.fetched.load(), (int)blocks.size() - c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, InterruptedCheckoutTest,
    ::testing::Values(Interruption{"in_order", -1, 3, {0, 1, 2}, 3},
                      Interruption{"later_block_done_first", 2, 4, {0, 1, 3}, 2},
                      Interruption{"first_block_unfinished", 0, 2, {1}, 0}),
    [](const ::testing::TestParamInfo<Interruption> &info) { return info.param.name; });

// Many small new files on the three workers: each block is fetched once
// and checked; a corrupt one fails the checkout without leaving that file
// (or a temporary file) behind, and every file written is whole.
TEST_F(CheckoutEdgeTest, SmallNewFilesFetchedOnceAndChecked)
{
    std::string c1 = commit_files("remote1", {{"a.txt", "a"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    Files first = {{"a.txt", "a"}}, second;
    for (int i = 0; i < 40; i++) {
        first["d" + std::to_string(i % 4) + "/f" + std::to_string(i)] = "one " + std::to_string(i);
        second["e/g" + std::to_string(i)] = std::string(3000 + i, (char)('a' + i % 26));
    }
    std::string c2 = commit_files("remote2", first, c1);
    source.fetched = 0;
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
    EXPECT_EQ(files_below(wt), first);
    EXPECT_EQ(source.fetched.load(), 40);

    Files both = first;
    both.insert(second.begin(), second.end());
    std::string c3 = commit_files("remote3", both, c2);
    std::string root = index_tree(kCheckoutRepo, "remote3");
    source.corrupt_block = block_ids(s, root, "e/g17").at(0);
    EXPECT_EQ(checkout(repo, c3), REPO_CHECKOUT_TRANSFER_FAILED);
    for (const auto &f : files_below(wt)) {
        ASSERT_EQ(both.count(f.first), 1u) << f.first;
        EXPECT_EQ(f.second, both[f.first]) << f.first;
    }
    EXPECT_FALSE(g_file_test((wt + "/e/g17").c_str(), G_FILE_TEST_EXISTS));
    source.corrupt_block.clear();
    EXPECT_EQ(checkout(repo, c3), REPO_CHECKOUT_DONE);
    EXPECT_EQ(files_below(wt), both);
}

// Files of one content wait for the first of them, whose result the
// collector must take before they run: a checkout with more of them than
// other files still ends, each of them written from the first one's block.
TEST_F(CheckoutEdgeTest, ManyFilesOfOneContentWaitForTheFirstAndAllArrive)
{
    std::string c1 = commit_files("remote1", {{"a.txt", "a"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    Files files = {{"a.txt", "a"}};
    for (int i = 0; i < 90; i++)
        files["d" + std::to_string(i % 3) + "/same" + std::to_string(i)] = "one content";
    for (int i = 0; i < 10; i++)
        files["d" + std::to_string(i % 3) + "/own" + std::to_string(i)] = "own " + std::to_string(i);
    std::string c2 = commit_files("remote2", files, c1);
    source.fetched = 0;
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
    EXPECT_EQ(files_below(wt), files);
    EXPECT_EQ(source.fetched.load(), 11);
}

// A synced library's worktree and index are left as they are until the
// checkout's objects are durable and it is recorded as under way; when they
// cannot be, the checkout fails without changing either, and the next one
// goes through.
TEST_F(CheckoutEdgeTest, NothingChangesBeforeTheObjectsAreDurable)
{
    Files before = {{"keep.txt", "k"}, {"gone.txt", "g"}, {"m.txt", "old"}, {"d/x.txt", "x"}};
    Files after = {{"keep.txt", "k"}, {"m.txt", "new"}, {"n/new.txt", "n"}, {"d2/x.txt", "x"}};
    std::string c1 = commit_files("remote1", before, "");
    std::string c2 = commit_files("remote2", after, c1);
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    ASSERT_EQ(files_below(wt), before);
    std::string index_file = data + "/index/" + kCheckoutRepo;
    auto read_index = [&] { return read_file(index_file); };
    std::string index_before = read_index();
    ASSERT_FALSE(index_before.empty());
    for (int ready : {-1, 0}) {
        SCOPED_TRACE(ready);
        int waits = 0;
        Files seen;
        std::string index_seen;
        source.objects_ready = [&] {
            if (waits++ == 0) {
                seen = files_below(wt);
                index_seen = read_index();
            }
            return ready;
        };
        EXPECT_EQ(checkout(repo, c2), ready < 0 ? REPO_CHECKOUT_FAILED : REPO_CHECKOUT_DONE);
        source.objects_ready = nullptr;
        EXPECT_GE(waits, 1);
        EXPECT_EQ(seen, before);
        EXPECT_EQ(index_seen, index_before);
        EXPECT_EQ(files_below(wt), ready < 0 ? before : after);
        EXPECT_EQ(read_index() == index_before, ready < 0);
    }
}

// A file the user creates at a new file's path while its blocks are on
// the way stays as it is; the server's version becomes a conflict copy
// beside it. In folders the checkout made itself too, where the path is
// not looked at before the swap.
TEST_F(CheckoutEdgeTest, FileCreatedDuringTheDownloadIsKept)
{
    std::string c1 = commit_files("remote1", {{"a.txt", "a"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    const char *const paths[] = {"n.txt", "new/n.txt", "new2/deeper/n.txt"};
    Files server = {{"a.txt", "a"}};
    for (const char *path : paths)
        server[path] = std::string("server ") + path;
    std::string c2 = commit_files("remote2", server, c1);
    std::string root = index_tree(kCheckoutRepo, "remote2");
    std::map<std::string, std::string> path_of;  // block id -> its file
    for (const char *path : paths)
        path_of[block_ids(s, root, path).at(0)] = path;
    source.before_send = [&](const std::string &id) {
        if (path_of.count(id))
            write_tree_file(wt + "/" + path_of[id], "mine");
    };
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
    source.before_send = nullptr;
    Files files = files_below(wt);
    EXPECT_EQ(files.size(), 1 + 2 * G_N_ELEMENTS(paths));
    for (const char *path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(files[path], "mine");
        g_autofree char *dir = g_path_get_dirname(path);
        int copies = 0;
        for (const auto &f : files) {
            g_autofree char *in = g_path_get_dirname(f.first.c_str());
            copies += f.second == server[path] && strcmp(in, dir) == 0;
        }
        EXPECT_EQ(copies, 1) << "the server's version beside the file";
    }
}

// The index may name a file that no commit has (a commit that met
// out-of-date events missed it): the server never had that content, so its
// deletion of the file's path or folder does not take the file, however
// well the index's stat matches it. The server's own files there go.
TEST_F(CheckoutEdgeTest, FileTheServerNeverHadStaysWhenTheServerDeletesItsPlace)
{
    std::string c1 = commit_files("remote1", {{"top/s.txt", "synced"}, {"a.txt", "synced a"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    struct Never {
        const char *path, *content;
    } never[] = {{"top/new.txt", "never committed"}, {"a.txt", "never committed either"}};
    {
        SavedIndex saved(mgr());
        ASSERT_TRUE(saved.read);
        for (const Never &n : never) {
            std::string full = wt + "/" + n.path;
            write_tree_file(full, n.content);
            struct stat st;
            ASSERT_EQ(stat(full.c_str(), &st), 0);
            IndexEntry *ce = index_entry_new(n.path, S_IFREG | 0644);
            memset(ce->ce_id, 0x5a, 20);
            ce->modifier = g_strdup("me@example.org");
            index_fill_stat_info(ce, &st);
            ASSERT_EQ(index_add_entry(saved.index, ce, INDEX_OPT_OK_TO_ADD | INDEX_OPT_OK_TO_REPLACE),
                      0);
        }
        g_autofree char *path = drov_repo_manager_index_path(mgr(), kCheckoutRepo);
        ASSERT_EQ(update_index_file(saved.index, path), 0);
    }
    std::string c2 = commit_files("remote2", {{"b.txt", "b"}}, c1);
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
    EXPECT_EQ(files_below(wt), (Files{{"top/new.txt", "never committed"},
                                      {"a.txt", "never committed either"},
                                      {"b.txt", "b"}}));
    // The full scan commits what stayed.
    set_head(repo, c2);
    GError *error = NULL;
    g_autofree char *c3 = drov_repo_index_commit(repo, TRUE, FALSE, &error);
    ASSERT_NE(c3, nullptr) << (error ? error->message : "no change committed");
    DrovCommit *commit = drov_commit_manager_get_commit(s->commit_mgr, kCheckoutRepo, 1, c3);
    ASSERT_NE(commit, nullptr);
    for (const char *path : {"top/new.txt", "a.txt", "b.txt"}) {
        g_autofree char *id = drov_fs_manager_path_to_file_id(s->fs_mgr, kCheckoutRepo, 1,
                                                              commit->root_id, path, NULL);
        EXPECT_NE(id, nullptr) << path;
    }
    drov_commit_unref(commit);
}

// A file the user edits while its new version's blocks are on the way
// keeps the edit, as a conflict copy beside the new version: the checkout
// judged the file unchanged before the download, and looks again at the
// swap.
TEST_F(CheckoutEdgeTest, EditDuringTheDownloadIsKept)
{
    std::string c1 = commit_files("remote1", {{"a.txt", "a"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    std::string c2 = commit_files("remote2", {{"a.txt", "the server's version"}}, c1);
    bool edited = false;
    source.before_send = [&](const std::string &) {
        if (!std::exchange(edited, true))
            write_tree_file(wt + "/a.txt", "the user's edit, made meanwhile");
    };
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
    source.before_send = nullptr;
    ASSERT_TRUE(edited);
    Files files = files_below(wt);
    EXPECT_EQ(files["a.txt"], "the server's version");
    ASSERT_EQ(files.size(), 2u);
    files.erase("a.txt");
    EXPECT_EQ(files.begin()->second, "the user's edit, made meanwhile") << files.begin()->first;
}

// The server's new version differs from the synced one only in its time
// (a touch, a restore of the same bytes). A local edit of the file is the
// only change of its content: it stays as it is, with no conflict copy,
// and an unedited file keeps its bytes.
TEST_F(CheckoutEdgeTest, TimeOnlyChangeOnTheServerKeepsTheLocalEdit)
{
    std::string c1 = commit_files("remote1", {{"a.txt", "synced"}, {"b.txt", "b"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    for (const char *name : {"a.txt", "b.txt"}) {
        struct utimbuf later = {time(NULL) + 3600, time(NULL) + 3600};
        ASSERT_EQ(utime((dir.sub("remote1") + "/" + name).c_str(), &later), 0);
    }
    std::string c2 = make_commit(kCheckoutRepo, index_tree(kCheckoutRepo, "remote1"), c1);
    g_usleep(1100000);
    write_tree_file(wt + "/a.txt", "my edit");
    source.fetched = 0;
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
    EXPECT_EQ(files_below(wt), (Files{{"a.txt", "my edit"}, {"b.txt", "b"}}));
    EXPECT_EQ(source.fetched, 0);
    // The index does not vouch for the edit: the next scan commits it.
    SavedIndex saved(mgr());
    ASSERT_TRUE(saved.read);
    const IndexEntry *ce = saved.find("a.txt");
    struct stat st;
    ASSERT_NE(ce, nullptr);
    ASSERT_EQ(stat((wt + "/a.txt").c_str(), &st), 0);
    EXPECT_NE(index_entry_match_stat(ce, &st, 0), 0);
}

// A disk that refuses the new version's bytes fails the checkout as a
// local write, not as a network error, and stops it: every later file
// would fail the same way. The user's version stays; once there is room
// the next checkout completes. The child process runs with a file size
// limit, which fails the writes the way a full disk does.
TEST_F(CheckoutEdgeTest, FullDiskIsALocalWriteFailureAndKeepsTheUsersFiles)
{
    std::string c1 = commit_files("remote1", {{"a.txt", "a"}, {"b.txt", "b"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    std::string big(3 << 20, 'x');
    std::string c2 = commit_files("remote2", {{"a.txt", big}, {"b.txt", "new b"}}, c1);
    g_thread_pool_set_max_unused_threads(0);  // see the interruption test
    while (g_thread_pool_get_num_unused_threads() > 0)
        g_usleep(1000);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        int rc = checkout(repo, c2);
        _exit(rc == REPO_CHECKOUT_WRITE_FAILED ? 0 : 10 + rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    g_thread_pool_set_max_unused_threads(2);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 + the checkout's result";
    EXPECT_EQ(files_below(wt)["a.txt"], "a");
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
    EXPECT_EQ(files_below(wt), (Files{{"a.txt", big}, {"b.txt", "new b"}}));
}

// The files a checkout writes reach the disk before an index that names
// them is saved: after a power loss the index never vouches for bytes that
// were lost, which the next scan would upload as the user's edit. A flush
// that fails saves nothing and fails the checkout; the next one completes.
struct FlushProbe {
    static inline std::string index_path;
    static inline int flushes = 0, result = 0;
    static inline bool named_before = false;
    static int flush(const char *)
    {
        flushes++;
        WorktreeIndex *index = index_new();
        if (index_read_file(index, index_path.c_str(), 1) >= 0 &&
            index_lookup_entry(index, "new.txt", FALSE))
            named_before = true;
        index_free(index);
        return result;
    }
};

TEST_F(CheckoutEdgeTest, FilesReachTheDiskBeforeTheIndexNamesThem)
{
    std::string c1 = commit_files("remote1", {{"a.txt", "a"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    std::string c2 = commit_files("remote2", {{"a.txt", "a2"}, {"new.txt", "new"}}, c1);
    g_autofree char *index_path = drov_repo_manager_index_path(mgr(), kCheckoutRepo);
    FlushProbe::index_path = index_path;
    repo_checkout_set_flush_for_tests(FlushProbe::flush);

    FlushProbe::result = -1;
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_WRITE_FAILED);
    FlushProbe::result = 0;
    int failed_flushes = FlushProbe::flushes;
    EXPECT_GT(failed_flushes, 0);
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
    repo_checkout_set_flush_for_tests(nullptr);
    EXPECT_GT(FlushProbe::flushes, failed_flushes);
    EXPECT_FALSE(FlushProbe::named_before);
    SavedIndex saved(mgr());
    ASSERT_TRUE(saved.read);
    EXPECT_NE(saved.find("new.txt"), nullptr);
    EXPECT_EQ(files_below(wt), (Files{{"a.txt", "a2"}, {"new.txt", "new"}}));
}

// A file whose checkout failed (here its folder was renamed while its
// blocks were on the way) is not in the index: an entry for a file that
// never reached the disk would read as the user's deletion at the next
// scan, and the commit would delete the server's file for everyone.
TEST_F(CheckoutEdgeTest, FileThatFailedIsNotIndexed)
{
    std::string c1 = commit_files("remote1", {{"d/a.txt", "a"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    std::string c2 = commit_files("remote2", {{"d/a.txt", "a"}, {"d/new.txt", "new"}}, c1);
    bool moved = false;
    source.before_send = [&](const std::string &) {
        if (!std::exchange(moved, true)) {
            ASSERT_EQ(g_rename((wt + "/d").c_str(), (wt + "/e").c_str()), 0);
        }
    };
    checkout(repo, c2);
    source.before_send = nullptr;
    ASSERT_TRUE(moved);
    SavedIndex saved(mgr());
    ASSERT_TRUE(saved.read);
    for (const char *path : {"d/new.txt", "e/new.txt"}) {
        if (saved.find(path)) {
            EXPECT_TRUE(g_file_test((wt + "/" + path).c_str(), G_FILE_TEST_EXISTS)) << path;
        }
    }
}

// The user deletes a folder while the server's new version of a file in it
// comes (rm -r goes round while the folder fills again). The version never
// reached this disk, so the user cannot have meant to delete it: the
// checkout stops with the head where it was, so that the deletion is
// committed on the version the user saw and the server's edit wins over it
// when the commit is carried over. Once the user is done, the next
// checkout brings the server's version. (One file alone: an unchanged
// second file is written again when the second commit's time falls in
// another second than the first's.)
TEST_F(CheckoutEdgeTest, FolderDeletedWhileItsEditComesKeepsTheHead)
{
    const Files server = {{"d/a.txt", "a edited on the server"}};
    std::string c1 = commit_files("remote1", {{"d/a.txt", "a"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    std::string c2 = commit_files("remote2", server, c1);
    int deletes = 0;
    source.before_send = [&](const std::string &) {
        std::filesystem::remove_all(wt + "/d");
        deletes++;
    };
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_PLACE_GONE);
    source.before_send = nullptr;
    EXPECT_EQ(deletes, 2) << "one more try, then the file's place counts as gone";
    std::filesystem::remove_all(wt + "/d");  // the user's deletion ends
    SavedIndex saved(mgr());
    ASSERT_TRUE(saved.read);
    const IndexEntry *ce = saved.find("d/a.txt");
    EXPECT_TRUE(!ce || ce->ce_size == 1) << "the server's version is indexed";
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
    EXPECT_EQ(files_below(wt), server);
}

// Two copies of one folder (both sides renamed it at once); the server
// moves one and deletes the other, and the trees cannot tell which one
// moved. The user's work in one copy (an edit, or a new file no commit has
// taken yet, however deep) stays with the deleted copy (in the recycle
// bin, as local work in a deleted folder goes) and the moved copy keeps
// the server's content, whichever of the two the user worked in. A file
// the ignore rules leave out is no work of the user's to keep: the copy
// it lies in may be the moved one, and it follows (the pairing by itself
// takes d-b as the moved copy). Times are fixed, so that both copies are
// one object, as a server's rename keeps it.
struct TwinCase {
    const char *name;
    const char *copy;  // the copy the user's file is in
    const char *path;  // the file, below the copy
    const char *ignore_rules;  // the worktree's ignore file, NULL for none
    bool follows;  // the file moves with the copy (else it goes to the bin)
};

void PrintTo(const TwinCase &c, std::ostream *os)
{
    *os << c.name;
}

struct TwinFolderTest : CheckoutBase, ::testing::WithParamInterface<TwinCase> {
    std::string commit_at_fixed_time(const char *folder, const Files &files,
                                     const std::string &parent)
    {
        for (const auto &f : files) {
            std::string full = dir.sub(folder) + "/" + f.first;
            write_tree_file(full, f.second);
            struct utimbuf at = {1600000000, 1600000000};
            EXPECT_EQ(utime(full.c_str(), &at), 0);
        }
        return make_commit(kCheckoutRepo, index_tree(kCheckoutRepo, folder), parent);
    }
};

TEST_P(TwinFolderTest, LocalWorkStaysWhereItWasMadeAndTheMovedCopyKeepsTheServersContent)
{
    const TwinCase &c = GetParam();
    const Files moved = {{"d-c/s.txt", "v0"}, {"d-c/t.txt", "t"}};
    std::string c1 = commit_at_fixed_time(
        "remote1", {{"d-a/s.txt", "v0"}, {"d-a/t.txt", "t"}, {"d-b/s.txt", "v0"}, {"d-b/t.txt", "t"}},
        "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    std::string c2 = commit_at_fixed_time("remote2", moved, c1);
    const std::string mine = std::string(c.copy) + "/" + c.path;
    write_tree_file(wt + "/" + mine, "mine");
    Files expect_wt = moved, expect_bin;
    if (c.ignore_rules) {
        write_tree_file(wt + "/zelvora-ignore.txt", c.ignore_rules);
        expect_wt["zelvora-ignore.txt"] = c.ignore_rules;
    }
    if (c.follows)
        expect_wt[std::string("d-c/") + c.path] = "mine";
    else
        expect_bin[mine] = "mine";
    source.fetched = 0;
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
    EXPECT_EQ(files_below(wt), expect_wt);
    EXPECT_EQ(files_below(wt_parent + "/recycle-bin"), expect_bin);
    EXPECT_EQ(source.fetched, 0) << "the copy is moved, not downloaded";
}

const TwinCase kTwinCases[] = {
    {"edit_in_a", "d-a", "s.txt", NULL, false},
    {"edit_in_b", "d-b", "s.txt", NULL, false},
    {"new_file_in_a", "d-a", "n.txt", NULL, false},
    {"new_file_in_b", "d-b", "n.txt", NULL, false},
    {"new_file_deep_in_b", "d-b", "e/f/n.txt", NULL, false},
    {"temporary_file_in_b", "d-b", "~$s.txt", NULL, true},
    {"file_the_user_ignores_in_b", "d-b", "e/n.log", "*.log\n", true},
};

INSTANTIATE_TEST_SUITE_P(Copies, TwinFolderTest, ::testing::ValuesIn(kTwinCases),
                         [](const ::testing::TestParamInfo<TwinCase> &i) {
                             return std::string(i.param.name);
                         });

// While set, the disk refuses to make files, named or unnamed, in the
// folder whose path ends in refused (EACCES), as a folder without write
// permission does, also for root.
struct RefusingDisk {
    static inline std::string refused;
    static inline DrovFileOps ops = drov_system_file_ops;
    static int open(const char *path, int flags, int mode)
    {
        g_autofree char *dir = g_path_get_dirname(path);
        const char *folder = (flags & O_TMPFILE) == O_TMPFILE ? path
                             : (flags & O_CREAT)              ? dir
                                                              : "";
        if (g_str_has_suffix(folder, refused.c_str())) {
            errno = EACCES;
            return -1;
        }
        return drov_system_file_ops.open(path, flags, mode);
    }
    explicit RefusingDisk(const char *folder)
    {
        refused = folder;
        ops.open = open;
        drov_file_ops_set_for_tests(&ops);
    }
    ~RefusingDisk() { drov_file_ops_set_for_tests(nullptr); }
};

// A file the checkout cannot write (its folder refuses new files) fails
// alone and the head moves on. The library keeps the file's name, and
// the next checkout tries it again: of the same head once the folder
// takes files again, or of a newer head that changes or deletes the file.
// Nothing is left to try after that.
struct Retry {
    const char *name;
    Files next;    // the server's next tree; empty: the same head again
    Files expect;  // the worktree after that checkout
};

void PrintTo(const Retry &r, std::ostream *os)
{
    *os << r.name;
}

struct RetryTest : CheckoutBase, ::testing::WithParamInterface<Retry> {
    std::vector<std::string> retry_list()
    {
        g_autoptr(GHashTable) list = repo_checkout_retry_load(mgr(), kCheckoutRepo);
        std::vector<std::string> out;
        GHashTableIter it;
        gpointer path;
        if (list) {
            g_hash_table_iter_init(&it, list);
            while (g_hash_table_iter_next(&it, &path, NULL))
                out.emplace_back((const char *)path);
        }
        return out;
    }
};

TEST_P(RetryTest, FileThatFailedAloneIsTriedAgainByTheNextCheckout)
{
    const Retry &c = GetParam();
    std::string c1 = commit_files("remote1", {{"d/a.txt", "a"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    std::string c2 = commit_files("remote2", {{"d/a.txt", "a"}, {"d/f.txt", "server"}}, c1);
    {
        RefusingDisk refusing("/d");
        ASSERT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
    }
    set_head(repo, c2);
    EXPECT_EQ(files_below(wt), (Files{{"d/a.txt", "a"}}));
    EXPECT_EQ(retry_list(), std::vector<std::string>{"d/f.txt"});

    std::string next = c.next.empty() ? c2 : commit_files(c.name, c.next, c2);
    EXPECT_EQ(checkout(repo, next), REPO_CHECKOUT_DONE);
    EXPECT_EQ(files_below(wt), c.expect);
    EXPECT_EQ(retry_list(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetryTest,
    ::testing::Values(
        Retry{"same_head",
              {},
              {{"d/a.txt", "a"}, {"d/f.txt", "server"}}},
        Retry{"edited_on_the_server",
              {{"d/a.txt", "a"}, {"d/f.txt", "edited"}},
              {{"d/a.txt", "a"}, {"d/f.txt", "edited"}}},
        Retry{"deleted_on_the_server",
              {{"d/a.txt", "a"}},
              {{"d/a.txt", "a"}}}),
    [](const ::testing::TestParamInfo<Retry> &i) { return i.param.name; });

// A new small file is written unnamed in its folder and takes its name
// once whole: a file of the user's at its temporary name neither holds it
// up nor is touched. A file system that cannot make unnamed files takes
// it under its temporary name instead; a name that cannot be given fails
// the file alone, and nothing of it is left anywhere.
TEST_F(CheckoutEdgeTest, SmallNewFileArrivesBesideAUsersFileAtItsTemporaryName)
{
    std::string c1 = commit_files("remote1", {{"d/a.txt", "a"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    const std::string blocker = std::string("d/.f.txt") + CHECKOUT_TEMP_SUFFIX;
    write_tree_file(wt + "/" + blocker, "the user's own file");
    std::string c2 = commit_files("remote2", {{"d/a.txt", "a"}, {"d/f.txt", "server"}}, c1);
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
    EXPECT_EQ(files_below(wt),
              (Files{{"d/a.txt", "a"}, {"d/f.txt", "server"}, {blocker, "the user's own file"}}));
}

// The calls under an unnamed file, each failing with its errno (0: the
// system's call).
struct UnnamedFault {
    const char *name;
    int open_errno;
    int link_errno;
    bool arrives;
};

void PrintTo(const UnnamedFault &f, std::ostream *os)
{
    *os << f.name;
}

struct UnnamedDisk {
    static inline UnnamedFault fault;
    static inline std::atomic<int> links{0};
    static inline DrovFileOps ops = drov_system_file_ops;
    static int open(const char *path, int flags, int mode)
    {
        if ((flags & O_TMPFILE) == O_TMPFILE && fault.open_errno) {
            errno = fault.open_errno;
            return -1;
        }
        return drov_system_file_ops.open(path, flags, mode);
    }
    static int link_fd(int fd, const char *to)
    {
        links++;
        if (fault.link_errno) {
            errno = fault.link_errno;
            return -1;
        }
        return drov_system_file_ops.link_fd(fd, to);
    }
    explicit UnnamedDisk(const UnnamedFault &f)
    {
        fault = f;
        links = 0;
        ops.open = open;
        ops.link_fd = link_fd;
        drov_file_ops_set_for_tests(&ops);
    }
    ~UnnamedDisk() { drov_file_ops_set_for_tests(nullptr); }
};

struct UnnamedFileTest : CheckoutBase, ::testing::WithParamInterface<UnnamedFault> {};

TEST_P(UnnamedFileTest, NewSmallFileIsWholeAtItsNameOrNowhere)
{
    const UnnamedFault &c = GetParam();
    std::string c1 = commit_files("remote1", {{"d/a.txt", "a"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    std::string c2 = commit_files("remote2", {{"d/a.txt", "a"}, {"d/f.txt", "server"}}, c1);
    {
        UnnamedDisk disk(c);
        EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
        EXPECT_EQ(UnnamedDisk::links > 0, c.open_errno == 0) << "unnamed only where it can be";
    }
    Files expect = {{"d/a.txt", "a"}};
    if (c.arrives)
        expect["d/f.txt"] = "server";
    EXPECT_EQ(files_below(wt), expect);
    SavedIndex saved(mgr());
    ASSERT_TRUE(saved.read);
    EXPECT_EQ(saved.find("d/f.txt") != nullptr, c.arrives);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnnamedFileTest,
    ::testing::Values(UnnamedFault{"system", 0, 0, true},
                      UnnamedFault{"file_system_without_unnamed_files", EOPNOTSUPP, 0, true},
                      UnnamedFault{"kernel_without_unnamed_files", EISDIR, 0, true},
                      UnnamedFault{"name_refused", 0, EIO, false},
                      UnnamedFault{"folder_full", 0, ENOSPC, false}),
    [](const ::testing::TestParamInfo<UnnamedFault> &info) { return info.param.name; });

// A folder the user moves while a file's blocks are on the way. A new
// file, written unnamed, takes its name in the folder made again at its
// path. A file that replaces one is written under a temporary name, which
// the folder takes along: the moved temporary file is removed (sync
// ignores it: it would stay for good), and the file is fetched again at
// its path; when the folder moves once more the file fails, unindexed.
// Either way no temporary file is left, and the user's files stay.
struct MovedFolder {
    const char *name;
    int moves;      // while blocks come: 1, or once more on the second fetch
    Files changed;  // by the server, in "d": new files, or a.txt's new version
    Files expect;   // the worktree after the checkout
    bool indexed;   // the index holds the changed files' new versions
};

void PrintTo(const MovedFolder &m, std::ostream *os)
{
    *os << m.name;
}
struct FolderMovedTest : CheckoutBase, ::testing::WithParamInterface<MovedFolder> {};

TEST_P(FolderMovedTest, DuringTheDownloadLeavesNoTemporaryFile)
{
    const MovedFolder &c = GetParam();
    std::string c1 = commit_files("remote1", {{"d/a.txt", "a"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    // Added to the same folder: d/a.txt keeps its time, so the second
    // commit does not touch it.
    std::string c2 = commit_files("remote1", c.changed, c1);
    int moves = 0;
    std::mutex lock;  // blocks of several files come on several threads
    source.before_send = [&](const std::string &) {
        std::lock_guard<std::mutex> hold(lock);
        if (moves == 0) {
            ASSERT_EQ(g_rename((wt + "/d").c_str(), (wt + "/e").c_str()), 0);
        } else if (moves == 1 && c.moves == 2) {
            write_tree_file(wt + "/d/keep.txt", "mine");
            ASSERT_EQ(g_rename((wt + "/d").c_str(), (wt + "/f").c_str()), 0);
        }
        moves++;
    };
    checkout(repo, c2);
    source.before_send = nullptr;
    EXPECT_EQ(files_below(wt), c.expect);
    SavedIndex saved(mgr());
    ASSERT_TRUE(saved.read);
    for (const auto &f : c.changed) {
        const IndexEntry *ce = saved.find(f.first.c_str());
        EXPECT_EQ(ce && ce->ce_size == (uint64_t)f.second.size(), c.indexed) << f.first;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, FolderMovedTest,
    ::testing::Values(
        MovedFolder{"once",
                    1,
                    {{"d/new.txt", "new"}, {"d/new2.txt", "new 2"}},
                    {{"e/a.txt", "a"}, {"d/new.txt", "new"}, {"d/new2.txt", "new 2"}},
                    true},
        // What came is not fetched again: there is no second fetch to move
        // the folder during.
        MovedFolder{"new_file_takes_its_name_in_the_folder_made_again",
                    2,
                    {{"d/new.txt", "new"}},
                    {{"e/a.txt", "a"}, {"d/new.txt", "new"}},
                    true},
        MovedFolder{"replacing_file_again_on_the_second_fetch",
                    2,
                    {{"d/a.txt", "changed"}},
                    {{"e/a.txt", "a"}, {"f/keep.txt", "mine"}},
                    false}),
    [](const ::testing::TestParamInfo<MovedFolder> &info) { return info.param.name; });

// A symbolic link of the user's where the server has a file stays, and
// nothing follows it; the server's version arrives as a conflict copy
// beside it.
TEST_F(CheckoutEdgeTest, LinkAtAFilesPathStaysAndTheFileArrivesBesideIt)
{
    std::string c1 = commit_files("remote1", {{"a.txt", "a"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    const std::string outside = dir.sub("outside.txt");
    write_tree_file(outside, "precious");
    ASSERT_EQ(g_unlink((wt + "/a.txt").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (wt + "/a.txt").c_str()), 0);
    std::string c2 = commit_files("remote2", {{"a.txt", "the server's version"}}, c1);
    EXPECT_EQ(checkout(repo, c2), REPO_CHECKOUT_DONE);
    struct stat st;
    ASSERT_EQ(lstat((wt + "/a.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(outside), "precious");
    Files files = files_below(wt);
    files.erase("a.txt");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->second, "the server's version") << files.begin()->first;
}

// Directory objects are outside input: names that would leave the
// worktree never reach the disk.
TEST_F(CheckoutEdgeTest, HostileNamesWriteNothingOutside)
{
    std::string c1 = commit_files("remote1", {{"a.txt", "a"}}, "");
    DrovRepo *repo = add_repo(kCheckoutRepo, c1, wt);
    clone_to(repo, c1);
    std::string outside = dir.sub("outside");
    write_tree_file(outside + "/marker", "untouched");
    write_tree_file(dir.sub("payload/x"), "payload");
    std::string payload_root = index_tree(kCheckoutRepo, "payload");
    DrovFsDir *payload = drov_fs_manager_load_dir(s->fs_mgr, kCheckoutRepo, 1, payload_root.c_str());
    ASSERT_NE(payload, nullptr);
    const char *file_id = ((DrovFsDirent *)payload->entries->data)->id;

    for (const char *hostile : {"..", "../outside/pwned", "sub/../../outside/pwned", "."}) {
        // outside/pwned as a folder entry "outside" holding "pwned".
        GList *inner = g_list_prepend(
            NULL, drov_fs_dirent_new(1, file_id, 0100644, "pwned", 0, "x", 7));
        DrovFsDir *leaf = drov_fs_dir_new(NULL, inner, 1);
        ASSERT_EQ(drov_fs_dir_save(s->fs_mgr, kCheckoutRepo, 1, leaf), 0);
        GList *mid = g_list_prepend(
            NULL, drov_fs_dirent_new(1, leaf->dir_id, 040000, "outside", 0, NULL, 0));
        DrovFsDir *middle = drov_fs_dir_new(NULL, mid, 1);
        ASSERT_EQ(drov_fs_dir_save(s->fs_mgr, kCheckoutRepo, 1, middle), 0);
        GList *top = g_list_prepend(
            NULL, drov_fs_dirent_new(1, middle->dir_id, 040000, hostile, 0, NULL, 0));
        top = g_list_prepend(top, drov_fs_dirent_new(1, file_id, 0100644, "ok.txt", 0, "x", 7));
        DrovFsDir *root = drov_fs_dir_new(NULL, top, 1);
        ASSERT_EQ(drov_fs_dir_save(s->fs_mgr, kCheckoutRepo, 1, root), 0);
        std::string c2 = make_commit(kCheckoutRepo, root->dir_id, c1);
        drov_fs_dir_free(leaf);
        drov_fs_dir_free(middle);
        drov_fs_dir_free(root);

        int ret = checkout(repo, c2);
        EXPECT_TRUE(ret == REPO_CHECKOUT_DONE || ret == REPO_CHECKOUT_FAILED ||
                    ret == REPO_CHECKOUT_REFUSED)
            << hostile;
        EXPECT_EQ(files_below(outside), (Files{{"marker", "untouched"}})) << hostile;
        EXPECT_FALSE(g_file_test((wt_parent + "/outside").c_str(), G_FILE_TEST_EXISTS));
        EXPECT_FALSE(g_file_test((dir.path + "/pwned").c_str(), G_FILE_TEST_EXISTS));
    }
    drov_fs_dir_free(payload);
}

}  // namespace
