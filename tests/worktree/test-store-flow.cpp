// Index a worktree, commit it through a change set, change it, diff the
// trees, and check out a concurrent edit with a conflict copy.
#include "common/store/block-mgr.h"
#include "common/store/cdc.h"
#include "common/store/commit-mgr.h"
#include "common/store/fs-mgr.h"
#include "common/store/obj-store.h"
#include "common/store/index-blocks.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "common/worktree/change-set.h"
#include "common/worktree/checkout.h"
#include "common/worktree/diff.h"
#include "common/worktree/index.h"
#include "common/worktree/wt-ops.h"
#include "platform/file-stream.h"
#include "wt-fixture.h"
#include "tests/support/diff-lines.h"

#include <glib/gstdio.h>

#include <fcntl.h>
#include <functional>
#include <utility>
#include <set>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

const char *kFlowRepo = "0b7c5a1e-8f2d-4c3b-9a6e-1d2f3a4b5c6d";
DrovFSManager *g_fs = nullptr;
DrovBlockManager *g_blocks = nullptr;
DrovCommitManager *g_commits = nullptr;

int index_cb(const char *repo_id, int version, const char *path,
             unsigned char sha1[20], DrovikCrypt *crypt, gboolean write_data)
{
    gint64 size;
    return drov_fs_manager_index_blocks(g_fs, repo_id, version, path, sha1, &size,
                                        crypt, write_data, TRUE);
}

int block_from_store(const char *repo_id, const char *block_id, int fd,
                     DrovikCrypt *, CheckoutBlockAux *, const char *)
{
    BlockHandle *h = drov_block_manager_open_block(g_blocks, repo_id, 1, block_id, BLOCK_READ);
    if (!h)
        return -1;
    char buf[65536];
    int n, ret = 0;
    while ((n = drov_block_manager_read_block(g_blocks, h, buf, sizeof(buf))) > 0)
        if (drov_write_full(fd, buf, n) != n)
            ret = -1;
    drov_block_manager_close_block(g_blocks, h);
    drov_block_manager_block_handle_free(g_blocks, h);
    return n < 0 ? -1 : ret;
}

// What the user does to the target while the checkout fetches its blocks.
std::function<void()> g_during_fetch;

int block_while_user_edits(const char *repo_id, const char *block_id, int fd, DrovikCrypt *crypt,
                           CheckoutBlockAux *aux, const char *path)
{
    if (g_during_fetch)
        std::exchange(g_during_fetch, nullptr)();
    return block_from_store(repo_id, block_id, fd, crypt, aux, path);
}

class StoreFlowTest : public WtTempTest {
protected:
    WorktreeIndex *index = nullptr;
    std::string wt;

    void SetUp() override
    {
        WtTempTest::SetUp();
        cdc_init();
        g_mkdir(path("data").c_str(), 0700);
        g_mkdir(path("tmp").c_str(), 0700);
        g_mkdir(path("wt").c_str(), 0755);
        wt = path("wt");
        g_blocks = drov_block_manager_new(path("data").c_str(), path("tmp").c_str());
        g_fs = drov_fs_manager_new(path("data").c_str(), g_blocks);
        ASSERT_EQ(drov_fs_manager_init(g_fs), 0);
        g_commits = drov_commit_manager_new(path("data").c_str());
        ASSERT_EQ(drov_commit_manager_init(g_commits), 0);
        index = index_new();
        index_ensure_initialised(index, 0);
    }
    void TearDown() override
    {
        index_free(index);
        drov_commit_manager_free(g_commits);
        drov_fs_manager_free(g_fs);
        drov_block_manager_free(g_blocks);
        WtTempTest::TearDown();
    }
    // Indexes a worktree file and applies it to the change set.
    void add(ChangeSet *cs, const std::string &rel)
    {
        std::string full = wt + "/" + rel;
        struct stat st;
        ASSERT_EQ(drov_stat(full.c_str(), &st), 0);
        gboolean added;
        ASSERT_EQ(index_add_file(kFlowRepo, 1, index, rel.c_str(), full.c_str(), &st,
                                 NULL, index_cb, "alice", &added), 0);
        IndexEntry *ce = index_lookup_entry(index, rel.c_str(), FALSE);
        changeset_apply_change(cs, 'A', ce->ce_id, &st, "alice", rel.c_str(), NULL);
    }
    std::string commit(ChangeSet *cs)
    {
        g_autofree char *root = changeset_commit_tree(cs);
        EXPECT_NE(root, nullptr);
        return root ? root : "";
    }
    // A commit of root, so conflict copies can name the last modifier.
    std::string commit_of(const std::string &root)
    {
        DrovCommit *c = drov_commit_new(NULL, kFlowRepo, root.c_str(), "bob",
                                        std::string(40, 'c').c_str(), "", 1700000000);
        c->version = 1;
        EXPECT_EQ(drov_commit_manager_add_commit(g_commits, c), 0);
        std::string id = c->commit_id;
        drov_commit_unref(c);
        return id;
    }
    // A library with one file, doc.txt, holding content; its file id.
    std::string one_file_library(const char *content, std::string *commit_id = nullptr)
    {
        write_file("wt/doc.txt", content);
        ChangeSet *cs = changeset_new(g_fs, kFlowRepo, 1, DROV_EMPTY_OBJECT_ID);
        add(cs, "doc.txt");
        std::string root = commit(cs);
        changeset_free(cs);
        if (commit_id)
            *commit_id = commit_of(root);
        GError *error = NULL;
        g_autofree char *id = drov_fs_manager_path_to_file_id(g_fs, kFlowRepo, 1, root.c_str(),
                                                              "doc.txt", &error);
        EXPECT_NE(id, nullptr);
        g_clear_error(&error);
        return id ? id : "";
    }
    CheckoutRequest request(const std::string &file_id, const char *rel)
    {
        CheckoutRequest req = {};
        g_strlcpy(req.repo_id, kFlowRepo, sizeof(req.repo_id));
        req.version = 1;
        g_strlcpy(req.file_id, file_id.c_str(), sizeof(req.file_id));
        req.worktree = wt.c_str();
        req.in_repo_path = rel;
        return req;
    }
    // Names in folder rel (of the test folder) containing part.
    std::vector<std::string> names_with(const std::string &rel, const char *part)
    {
        std::vector<std::string> out;
        GDir *d = g_dir_open(path(rel).c_str(), 0, NULL);
        while (const char *name = d ? g_dir_read_name(d) : NULL)
            if (strstr(name, part))
                out.push_back(name);
        if (d)
            g_dir_close(d);
        return out;
    }
    std::set<std::string> diff(const std::string &a, const std::string &b, gboolean fold)
    {
        GList *results = NULL;
        EXPECT_EQ(diff_commit_roots(g_fs, kFlowRepo, 1, a.c_str(), b.c_str(), &results, fold), 0);
        return diff_lines(results);
    }
};

TEST_F(StoreFlowTest, CommitChangeAndDiff)
{
    write_file("wt/a.txt", "alpha");
    write_file("wt/d/b.txt", "bravo");
    write_file("wt/d/e/c.txt", "charlie");
    ChangeSet *cs = changeset_new(g_fs, kFlowRepo, 1, DROV_EMPTY_OBJECT_ID);
    ASSERT_NE(cs, nullptr);
    for (const char *f : {"a.txt", "d/b.txt", "d/e/c.txt"})
        add(cs, f);
    std::string root1 = commit(cs);
    changeset_free(cs);
    EXPECT_TRUE(diff(root1, root1, FALSE).empty());

    // Modify, delete, add and move a folder.
    cs = changeset_new(g_fs, kFlowRepo, 1, root1.c_str());
    write_file("wt/a.txt", "alpha, edited");
    add(cs, "a.txt");
    changeset_remove_path(cs, 'D', "d/b.txt", FALSE, "");
    index_remove_path(index, "d/b.txt", NULL);
    ASSERT_EQ(g_rename(path("wt/d/e").c_str(), path("wt/f").c_str()), 0);
    index_rename_path(index, "d/e", "f", NULL, NULL, NULL);
    changeset_apply_change(cs, 'R', NULL, NULL, NULL, "d/e", "f");
    write_file("wt/g.txt", "golf");
    add(cs, "g.txt");
    std::string root2 = commit(cs);
    changeset_free(cs);

    std::set<std::string> got = diff(root1, root2, FALSE);
    for (const char *want : {"M a.txt", "D d/b.txt", "A g.txt", "R d/e/c.txt f/c.txt"})
        EXPECT_TRUE(got.count(want)) << want;
    EXPECT_FALSE(got.count("A f/c.txt"));
    got = diff(root1, root2, TRUE);
    EXPECT_TRUE(got.count("E d/e f")) << "folded folder move";

    // The index saved and loaded again still knows every file.
    std::string ip = path("index");
    ASSERT_EQ(update_index_file(index, ip.c_str()), 0);
    WorktreeIndex *back = index_new();
    EXPECT_EQ(index_read_file(back, ip.c_str(), 1), 3);
    EXPECT_NE(index_lookup_entry(back, "f/c.txt", FALSE), nullptr);
    index_free(back);
}

TEST_F(StoreFlowTest, ConcurrentEditKeepsBothVersions)
{
    std::string file_id = one_file_library("theirs");
    // Meanwhile the user edited the file locally.
    write_file("wt/doc.txt", "ours");

    CheckoutRequest req = request(file_id, "doc.txt");
    req.force_conflict = TRUE;
    req.conflict_user = "bob/../../x";
    int err = 0;
    ASSERT_EQ(drov_fs_manager_checkout_file(g_fs, NULL, &req, &err, block_from_store, NULL), 0);
    EXPECT_TRUE(req.conflicted);
    EXPECT_EQ(read_file("wt/doc.txt"), "theirs");

    std::vector<std::string> copies = names_with("wt", " (DVConflict bob_.._.._x ");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_file("wt/" + copies[0]), "ours");
    EXPECT_TRUE(names_with("wt", ".sbak").empty());
    EXPECT_TRUE(names_with("wt", CHECKOUT_TEMP_SUFFIX).empty());
}

// The checkout judged the target unchanged before its blocks came; what
// the user did to it meanwhile stays, as a conflict copy beside the new
// version, and nothing of the user's is deleted.
TEST_F(StoreFlowTest, EditDuringTheDownloadIsKept)
{
    std::string file_id = one_file_library("theirs");
    const std::string target = path("wt/doc.txt");
    struct Case {
        const char *what;
        std::function<void()> edit;
        const char *kept;  // the user's content in a conflict copy; NULL: none
    } cases[] = {
        {"left alone", nullptr, nullptr},
        {"written in place", [&] { write_file("wt/doc.txt", "edited by the user"); },
         "edited by the user"},
        {"saved through a new file and a rename",
         [&] {
             write_file("wt/doc.txt.new", "saved");
             ASSERT_EQ(rename(path("wt/doc.txt.new").c_str(), target.c_str()), 0);
         },
         "saved"},
        {"the same size, a second later",
         [&] {
             struct stat st;
             ASSERT_EQ(drov_stat(target.c_str(), &st), 0);
             write_file("wt/doc.txt", "OLD");
             ASSERT_EQ(drov_set_file_mtime(target.c_str(), st.st_mtime + 1), 0);
         },
         "OLD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file("wt/doc.txt", "old");
        // As judged: seen a while after its last write.
        ASSERT_EQ(drov_set_file_mtime(target.c_str(), 1600000000), 0);
        CheckoutRequest req = request(file_id, "doc.txt");
        req.conflict_user = "bob";
        req.expected_known = TRUE;
        ASSERT_EQ(drov_lstat(target.c_str(), &req.expected), 0);
        req.expected_at = 1700000000;
        g_during_fetch = c.edit;
        int err = 0;
        ASSERT_EQ(drov_fs_manager_checkout_file(g_fs, NULL, &req, &err, block_while_user_edits,
                                                NULL), 0);
        EXPECT_EQ(read_file("wt/doc.txt"), "theirs");
        std::vector<std::string> copies = names_with("wt", "DVConflict");
        EXPECT_EQ(req.conflicted, c.kept != nullptr);
        ASSERT_EQ(copies.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(read_file("wt/" + copies[0]), c.kept);
        }
        EXPECT_TRUE(names_with("wt", ".sbak").empty());
        EXPECT_TRUE(names_with("wt", CHECKOUT_TEMP_SUFFIX).empty());
        for (const std::string &copy : copies)
            ASSERT_EQ(g_unlink(path("wt/" + copy).c_str()), 0);
    }
}

// A target the caller never judged, or one judged while its time was too
// fresh to vouch for it and whose content changed, is the user's.
TEST_F(StoreFlowTest, UnjudgedOrFreshlyChangedTargetIsKept)
{
    std::string file_id = one_file_library("theirs");
    const std::string target = path("wt/doc.txt");
    unsigned char old_id[20];
    {
        write_file("wt/doc.txt", "old");
        ChangeSet *cs = changeset_new(g_fs, kFlowRepo, 1, DROV_EMPTY_OBJECT_ID);
        add(cs, "doc.txt");
        changeset_free(cs);
        memcpy(old_id, index_lookup_entry(index, "doc.txt", FALSE)->ce_id, 20);
    }
    struct Case {
        const char *what;
        gboolean judged;
        const char *content_now;
        bool kept;
    } cases[] = {
        {"never judged", FALSE, "old", true},
        {"fresh time, same content", TRUE, "old", false},
        {"fresh time, same size, other content", TRUE, "new", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file("wt/doc.txt", "old");
        CheckoutRequest req = request(file_id, "doc.txt");
        req.conflict_user = "bob";
        req.expected_known = c.judged;
        ASSERT_EQ(drov_lstat(target.c_str(), &req.expected), 0);
        req.expected_at = req.expected.st_mtime;  // looked at within the second of the write
        req.expected_content = old_id;
        // A write within the same clock tick keeps size and time.
        struct timespec times[2] = {req.expected.st_atim, req.expected.st_mtim};
        int fd = open(target.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, c.content_now, 3, 0), 3);
        ASSERT_EQ(futimens(fd, times), 0);
        close(fd);
        int err = 0;
        ASSERT_EQ(drov_fs_manager_checkout_file(g_fs, NULL, &req, &err, block_from_store, NULL),
                  0);
        EXPECT_EQ(read_file("wt/doc.txt"), "theirs");
        std::vector<std::string> copies = names_with("wt", "DVConflict");
        ASSERT_EQ(copies.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(read_file("wt/" + copies[0]), c.content_now);
        }
        EXPECT_TRUE(names_with("wt", ".sbak").empty());
        for (const std::string &copy : copies)
            ASSERT_EQ(g_unlink(path("wt/" + copy).c_str()), 0);
    }
}

// The checkout's temporary file has a name of its own: a user's file named
// like an editor backup stays, a leftover of an earlier checkout (marked,
// or empty: stopped before its mark) is replaced, and a user's file at the
// temporary name itself is never removed (that one file fails instead).
TEST_F(StoreFlowTest, TemporaryFilesNeverTakeAUsersFile)
{
    std::string file_id = one_file_library("theirs");
    const std::string tmp = path("wt/.doc.txt" CHECKOUT_TEMP_SUFFIX);
    struct Case {
        const char *what;
        const char *name;     // placed in wt/ first
        const char *content;
        bool marked;          // carries the daemon's mark
        bool written;         // the checkout succeeds
        bool stays;           // the placed file is still there, unchanged
    } cases[] = {
        {"editor backup", "doc.txt~", "user data", false, true, true},
        {"leftover of an interrupted checkout", ".doc.txt" CHECKOUT_TEMP_SUFFIX, "user data", true,
         true, false},
        {"leftover of a checkout stopped before its mark", ".doc.txt" CHECKOUT_TEMP_SUFFIX, "",
         false, true, false},
        {"user's file at the temporary name", ".doc.txt" CHECKOUT_TEMP_SUFFIX, "user data", false,
         false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(g_unlink(path("wt/doc.txt").c_str()), 0);
        const std::string placed = path(std::string("wt/") + c.name);
        write_file(std::string("wt/") + c.name, c.content);
        if (c.marked && drov_write_file_stream(placed.c_str(), CHECKOUT_FILE_ID_STREAM,
                                               file_id.c_str(), 41) < 0)
            GTEST_SKIP() << "no extended attributes here";
        CheckoutRequest req = request(file_id, "doc.txt");
        int err = 0;
        EXPECT_EQ(drov_fs_manager_checkout_file(g_fs, NULL, &req, &err, block_from_store, NULL),
                  c.written ? 0 : -1);
        EXPECT_EQ(exists("wt/doc.txt"), c.written);
        if (c.written) {
            EXPECT_EQ(read_file("wt/doc.txt"), "theirs");
        }
        const std::string rel = std::string("wt/") + c.name;
        EXPECT_EQ(exists(rel) && read_file(rel) == c.content, c.stays);
        g_unlink(placed.c_str());
        EXPECT_FALSE(g_file_test(tmp.c_str(), G_FILE_TEST_EXISTS));
        write_file("wt/doc.txt", "theirs");
    }
}

// A folder or link of the user's where the server has a file stays as it
// is; the server's file arrives as a conflict copy, never silently.
TEST_F(StoreFlowTest, CheckoutOverAFolderOrLinkKeepsTheUsersEntry)
{
    std::string commit_id;
    std::string file_id = one_file_library("theirs", &commit_id);
    write_file("outside/keep.txt", "precious");
    const char *kinds[] = {"folder", "link"};
    for (const char *kind : kinds) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(g_unlink(path("wt/doc.txt").c_str()), 0);
        if (strcmp(kind, "folder") == 0)
            write_file("wt/doc.txt/mine.txt", "mine");
        else
            ASSERT_EQ(symlink(path("outside/keep.txt").c_str(), path("wt/doc.txt").c_str()), 0);
        CheckoutRequest req = request(file_id, "doc.txt");
        req.conflict_head_id = commit_id.c_str();
        int err = 0;
        ASSERT_EQ(drov_fs_manager_checkout_file(g_fs, g_commits, &req, &err, block_from_store,
                                                NULL), 0);
        EXPECT_TRUE(req.conflicted);
        if (strcmp(kind, "folder") == 0)
            EXPECT_EQ(read_file("wt/doc.txt/mine.txt"), "mine");
        else
            EXPECT_EQ(read_file("wt/doc.txt"), "precious");
        std::vector<std::string> copies = names_with("wt", "doc (DVConflict alice ");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(read_file("wt/" + copies[0]), "theirs");
        EXPECT_TRUE(names_with("wt", ".sbak").empty());
        EXPECT_TRUE(names_with("wt", CHECKOUT_TEMP_SUFFIX).empty());
        // Ready for the next kind.
        ASSERT_EQ(g_unlink(path("wt/" + copies[0]).c_str()), 0);
        if (strcmp(kind, "folder") == 0) {
            ASSERT_EQ(g_unlink(path("wt/doc.txt/mine.txt").c_str()), 0);
            ASSERT_EQ(g_rmdir(path("wt/doc.txt").c_str()), 0);
            write_file("wt/doc.txt", "x");
        }
    }
    EXPECT_EQ(read_file("outside/keep.txt"), "precious");
}

// The stat handed back for the index is the one of the file now at the
// target, with the version's time; none when the content went elsewhere.
TEST_F(StoreFlowTest, CheckoutHandsBackTheStatOfTheFileInPlace)
{
    std::string commit_id;
    std::string file_id = one_file_library("theirs", &commit_id);
    ASSERT_EQ(g_unlink(path("wt/doc.txt").c_str()), 0);
    CheckoutRequest req = request(file_id, "doc.txt");
    req.mtime = 1600000000;
    int err = 0;
    ASSERT_EQ(drov_fs_manager_checkout_file(g_fs, NULL, &req, &err, block_from_store, NULL), 0);
    ASSERT_FALSE(req.conflicted);
    ASSERT_TRUE(req.have_stat);
    struct stat st;
    ASSERT_EQ(drov_stat(path("wt/doc.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(req.stat.st_mtim.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(req.stat.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
    EXPECT_EQ(req.stat.st_size, st.st_size);
    EXPECT_TRUE(S_ISREG(req.stat.st_mode));

    // A folder of the user's at the target: the new content is a conflict copy.
    ASSERT_EQ(g_unlink(path("wt/doc.txt").c_str()), 0);
    write_file("wt/doc.txt/mine.txt", "mine");
    req = request(file_id, "doc.txt");
    req.mtime = 1600000000;
    req.conflict_head_id = commit_id.c_str();
    ASSERT_EQ(drov_fs_manager_checkout_file(g_fs, g_commits, &req, &err, block_from_store,
                                            NULL), 0);
    EXPECT_TRUE(req.conflicted);
    EXPECT_FALSE(req.have_stat);
}

TEST_F(StoreFlowTest, FailedBlockLeavesNoTemporaryFileAndTargetUntouched)
{
    std::string file_id = one_file_library("content");
    write_file("wt/doc.txt", "local");
    CheckoutRequest req = request(file_id, "doc.txt");
    int err = 0;
    auto failing = [](const char *, const char *, int, DrovikCrypt *, CheckoutBlockAux *,
                      const char *) { return 1; };
    EXPECT_EQ(drov_fs_manager_checkout_file(g_fs, NULL, &req, &err, failing, NULL), -1);
    EXPECT_EQ(err, CHECKOUT_ERROR_TRANSFER);
    EXPECT_FALSE(exists("wt/.doc.txt" CHECKOUT_TEMP_SUFFIX));
    EXPECT_EQ(read_file("wt/doc.txt"), "local");
}

// What a block function saw and does, for the checks below.
struct BlockProbe {
    std::string extra;     // written after the block's bytes
    size_t cut = 0;        // bytes of the block left out
    gint64 at = -2;        // aux->at when it was called
    ssize_t mark = -2;     // length of the file's mark while it is written
    int mark_errno = 0;
};
BlockProbe g_probe;

int probed_block(const char *repo_id, const char *block_id, int fd, DrovikCrypt *crypt,
                 CheckoutBlockAux *aux, const char *path)
{
    g_probe.at = aux ? aux->at : -3;
    g_probe.mark = fgetxattr(fd, "user." CHECKOUT_FILE_ID_STREAM, NULL, 0);
    g_probe.mark_errno = errno;
    if (block_from_store(repo_id, block_id, fd, crypt, aux, path) != 0)
        return -1;
    if (g_probe.cut > 0 && ftruncate(fd, lseek(fd, 0, SEEK_CUR) - (off_t)g_probe.cut) == 0)
        lseek(fd, -(off_t)g_probe.cut, SEEK_CUR);
    const std::string &x = g_probe.extra;
    return drov_write_full(fd, x.data(), x.size()) == (gssize)x.size() ? 0 : -1;
}

// A file of one block is told from its stat whether the blocks gave the
// size its file object declares: a block that gives more or fewer bytes
// is the server's error and nothing takes the name (the user's file
// stays); the right size is checked out without its mark, with the block
// told where its bytes go.
TEST_F(StoreFlowTest, OneBlockFileIsCheckedAgainstItsDeclaredSize)
{
    std::string file_id = one_file_library("content");
    struct Case {
        const char *name;
        const char *extra;
        size_t cut;
        int ret;
        int err;
        const char *after;
    } cases[] = {
        {"as declared", "", 0, 0, 0, "content"},
        {"longer", "more", 0, -1, CHECKOUT_ERROR_SIZE, "local"},
        {"shorter", "", 3, -1, CHECKOUT_ERROR_SIZE, "local"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file("wt/doc.txt", "local");
        g_probe = BlockProbe{c.extra, c.cut};
        CheckoutRequest req = request(file_id, "doc.txt");
        // The user's file is the one the index knew: replaced when the
        // new version is whole.
        struct stat seen;
        ASSERT_EQ(lstat(path("wt/doc.txt").c_str(), &seen), 0);
        req.expected_known = TRUE;
        req.expected = seen;
        req.expected_at = seen.st_mtime + 10;
        CheckoutBlockAux aux = {};
        int err = 0;
        EXPECT_EQ(drov_fs_manager_checkout_file(g_fs, NULL, &req, &err, probed_block, &aux),
                  c.ret);
        if (c.ret < 0) {
            EXPECT_EQ(err, c.err);
        }
        EXPECT_EQ(g_probe.at, 0);
        if (g_probe.mark != -1 || g_probe.mark_errno != ENOTSUP) {
            EXPECT_EQ(g_probe.mark, 41);  // the file id and its end
        }
        EXPECT_EQ(read_file("wt/doc.txt"), c.after);
        EXPECT_FALSE(exists("wt/.doc.txt" CHECKOUT_TEMP_SUFFIX));
        EXPECT_TRUE(names_with("wt", ".sbak").empty());
        char buf[64];
        EXPECT_EQ(getxattr(path("wt/doc.txt").c_str(), "user." CHECKOUT_FILE_ID_STREAM, buf,
                           sizeof(buf)), -1);
    }
}

// Version-0 directories may store their entries in any order; the same
// entries in another order are the same folder, not a rename.
TEST_F(StoreFlowTest, V0EntriesInAnotherOrderAreUnchanged)
{
    const std::string file_id(40, 'a');
    auto raw_v0 = [&](const char *id, std::initializer_list<const char *> names) {
        std::string bytes("\0\0\0\x03", 4);
        for (const char *name : names)
            bytes += std::string("\0\0\x81\xa4", 4) + file_id + std::string("\0\0\0", 3) +
                     (char)strlen(name) + name;
        ASSERT_EQ(drov_obj_store_write_obj(g_fs->obj_store, kFlowRepo, 0, id, bytes.data(),
                                           (int)bytes.size(), FALSE), 0);
    };
    const char *asc = "1111111111111111111111111111111111111111";
    const char *desc = "2222222222222222222222222222222222222222";
    raw_v0(asc, {"x.txt", "y.txt"});
    raw_v0(desc, {"y.txt", "x.txt"});
    std::string roots[2];
    for (int i = 0; i < 2; i++) {
        GList *ents = g_list_append(NULL, drov_fs_dirent_new(0, i ? desc : asc, S_IFDIR, "d",
                                                             0, NULL, 0));
        DrovFsDir *dir = drov_fs_dir_new(NULL, ents, 0);
        ASSERT_EQ(drov_fs_dir_save(g_fs, kFlowRepo, 0, dir), 0);
        roots[i] = dir->dir_id;
        drov_fs_dir_free(dir);
    }
    ASSERT_NE(roots[0], roots[1]);
    GList *results = NULL;
    EXPECT_EQ(diff_commit_roots(g_fs, kFlowRepo, 0, roots[0].c_str(), roots[1].c_str(), &results,
                                FALSE), 0);
    for (GList *l = results; l; l = l->next)
        ADD_FAILURE() << ((DiffEntry *)l->data)->status << " " << ((DiffEntry *)l->data)->name;
    diff_results_free(results);
}

// A link where a new file's folder should be is never followed, whether
// the file is written unnamed (no file at its path) or through its
// temporary name; a worktree reached through a link of its own, and a
// real folder in it, take the file.
TEST_F(StoreFlowTest, NewFilesNeverGoThroughALinkedFolder)
{
    std::string file_id = one_file_library("payload");
    write_file("outside/keep.txt", "precious");
    ASSERT_EQ(g_mkdir_with_parents(path("wt/real").c_str(), 0755), 0);
    ASSERT_EQ(g_mkdir_with_parents(path("wt/sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink(path("outside").c_str(), path("wt/link").c_str()), 0);
    ASSERT_EQ(symlink(path("outside").c_str(), path("wt/sub/link").c_str()), 0);
    ASSERT_EQ(symlink(path("outside").c_str(), path("wt/real/link").c_str()), 0);
    ASSERT_EQ(symlink(path("wt").c_str(), path("wt-link").c_str()), 0);
    const std::string linked_wt = path("wt-link");
    struct Case {
        const char *worktree;  // NULL: wt
        const char *rel;
        bool written;
    };
    const Case cases[] = {
        {NULL, "link/new.txt", false},
        {NULL, "sub/link/new.txt", false},
        {NULL, "link/deeper/new.txt", false},
        {NULL, "real/link/new.txt", false},
        {NULL, "real/new.txt", true},
        {NULL, "top.txt", true},
        {linked_wt.c_str(), "real/through-link.txt", true},
        {linked_wt.c_str(), "top-through-link.txt", true},
    };
    for (const Case &c : cases) {
        for (gboolean absent : {gboolean(TRUE), gboolean(FALSE)}) {
            SCOPED_TRACE(std::string(c.rel) + (absent ? " (unnamed)" : " (named)"));
            CheckoutRequest req = request(file_id, c.rel);
            if (c.worktree)
                req.worktree = c.worktree;
            req.target_absent = absent;
            int err = 0;
            int ret = drov_fs_manager_checkout_file(g_fs, NULL, &req, &err, block_from_store,
                                                    NULL);
            std::set<std::string> outside;
            GDir *d = g_dir_open(path("outside").c_str(), 0, NULL);
            while (const char *name = d ? g_dir_read_name(d) : NULL)
                outside.insert(name);
            if (d)
                g_dir_close(d);
            EXPECT_EQ(outside, std::set<std::string>{"keep.txt"});
            EXPECT_EQ(read_file("outside/keep.txt"), "precious");
            if (!c.written) {
                EXPECT_EQ(ret, -1);
                EXPECT_EQ(err, CHECKOUT_ERROR_FAILED);
                continue;
            }
            ASSERT_EQ(ret, 0) << err;
            EXPECT_EQ(read_file(std::string("wt/") + c.rel), "payload");
            ASSERT_EQ(g_unlink(path(std::string("wt/") + c.rel).c_str()), 0);
        }
    }
}

// Hostile names aimed at a real folder beside the worktree: each would
// write, replace or record something in it if it got through.
TEST_F(StoreFlowTest, HostileNamesNeverLeaveTheWorktree)
{
    std::string file_id = one_file_library("payload");
    write_file("outside/keep.txt", "precious");
    ASSERT_EQ(symlink(path("outside").c_str(), path("wt/link").c_str()), 0);
    const std::string abs = path("outside/keep.txt");

    // Checkout builds the target itself and refuses paths that leave.
    for (const char *rel : {"../outside/keep.txt", "link/keep.txt", "a/../../outside/keep.txt",
                            abs.c_str(), "", "link/../../outside/keep.txt"}) {
        CheckoutRequest req = request(file_id, rel);
        req.force_conflict = TRUE;
        req.conflict_user = "bob";
        int err = 0;
        EXPECT_EQ(drov_fs_manager_checkout_file(g_fs, NULL, &req, &err, block_from_store, NULL),
                  -1) << rel;
        EXPECT_EQ(err, CHECKOUT_ERROR_FAILED) << rel;
    }

    // Directory objects naming entries that would lead outside: the
    // tree is refused by the diff, the change set and path lookups, so
    // no such name reaches a checkout or a commit.
    DrovFsDir *keep = drov_fs_dir_new(NULL, g_list_append(NULL, drov_fs_dirent_new(
        1, file_id.c_str(), S_IFREG | 0644, "keep.txt", 1, "m", 7)), 1);
    ASSERT_EQ(drov_fs_dir_save(g_fs, kFlowRepo, 1, keep), 0);
    DrovFsDir *outside = drov_fs_dir_new(NULL, g_list_append(NULL, drov_fs_dirent_new(
        1, keep->dir_id, S_IFDIR, "outside", 1, NULL, 0)), 1);
    ASSERT_EQ(drov_fs_dir_save(g_fs, kFlowRepo, 1, outside), 0);
    for (const char *bad : {"..", ".", "../outside", "a\\..\\..\\outside"}) {
        SCOPED_TRACE(bad);
        DrovFsDir *root = drov_fs_dir_new(NULL, g_list_append(NULL, drov_fs_dirent_new(
            1, outside->dir_id, S_IFDIR, bad, 1, NULL, 0)), 1);
        ASSERT_EQ(drov_fs_dir_save(g_fs, kFlowRepo, 1, root), 0);
        GList *results = NULL;
        EXPECT_EQ(diff_commit_roots(g_fs, kFlowRepo, 1, DROV_EMPTY_OBJECT_ID, root->dir_id,
                                    &results, FALSE), -1);
        diff_results_free(results);
        EXPECT_EQ(changeset_new(g_fs, kFlowRepo, 1, root->dir_id), nullptr);
        GError *error = NULL;
        std::string lookup = std::string(bad) + "/outside/keep.txt";
        EXPECT_EQ(drov_fs_manager_path_to_file_id(g_fs, kFlowRepo, 1, root->dir_id,
                                                  lookup.c_str(), &error), nullptr);
        g_clear_error(&error);
        drov_fs_dir_free(root);
    }
    drov_fs_dir_free(outside);
    drov_fs_dir_free(keep);

    // A change set edit with such a path changes nothing.
    ChangeSet *cs = changeset_new(g_fs, kFlowRepo, 1, DROV_EMPTY_OBJECT_ID);
    struct stat st;
    ASSERT_EQ(drov_stat(path("wt/doc.txt").c_str(), &st), 0);
    unsigned char sha1[20];
    drov_hex_to_bytes(file_id.c_str(), sha1, 20);
    changeset_add_path(cs, sha1, &st, "m", "../outside/keep.txt", NULL);
    EXPECT_EQ(g_hash_table_size(cs->root->dents), 0u);
    changeset_free(cs);

    std::set<std::string> left;
    GDir *d = g_dir_open(path("outside").c_str(), 0, NULL);
    while (const char *name = g_dir_read_name(d))
        left.insert(name);
    g_dir_close(d);
    EXPECT_EQ(left, std::set<std::string>{"keep.txt"});
    EXPECT_EQ(read_file("outside/keep.txt"), "precious");
}

}  // namespace
