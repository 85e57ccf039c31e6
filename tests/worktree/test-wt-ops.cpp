// Checkout paths and removals never leave the worktree.
#include "common/worktree/index.h"
#include "common/worktree/wt-ops.h"
#include "wt-fixture.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class WtOpsTest : public WtTempTest {
protected:
    void SetUp() override
    {
        WtTempTest::SetUp();
        g_mkdir(path("wt").c_str(), 0755);
        write_file("outside/keep.txt", "precious");
        wt = path("wt");
    }
    using Entry = std::unique_ptr<IndexEntry, void (*)(IndexEntry *)>;
    // The entry `name` as recorded from the file at `rel` now.
    Entry entry_of(const char *name, const std::string &rel)
    {
        struct stat st;
        EXPECT_EQ(lstat(path(rel).c_str(), &st), 0);
        Entry ce(index_entry_new(name, INDEX_MODE_FILE), index_entry_free);
        index_fill_stat_info(ce.get(), &st);
        return ce;
    }
    void set_mtime(const std::string &rel, time_t sec, long nsec)
    {
        struct timespec t[2] = {{sec, nsec}, {sec, nsec}};
        ASSERT_EQ(utimensat(AT_FDCWD, path(rel).c_str(), t, 0), 0);
    }
    static gboolean never_asked(const IndexEntry *, const char *, const struct stat *, void *)
    {
        ADD_FAILURE() << "a settled entry needs no content check";
        return FALSE;
    }
    std::string wt;
};

TEST_F(WtOpsTest, BuildCheckoutPathMakesFoldersButRefusesEscapes)
{
    g_autofree char *p = build_checkout_path(wt.c_str(), "a/b/c.txt", 9);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), wt + "/a/b/c.txt");
    EXPECT_TRUE(g_file_test(path("wt/a/b").c_str(), G_FILE_TEST_IS_DIR));
    EXPECT_FALSE(exists("wt/a/b/c.txt"));

    write_file("wt/file", "x");
    ASSERT_EQ(symlink(path("outside").c_str(), path("wt/link").c_str()), 0);
    // Each escape would create the folder outside/new if it got through.
    for (const char *bad : {"file/x", "../outside/new/x", "/etc/x", "link/new/y",
                            "a/../../outside/new/x"}) {
        EXPECT_EQ(build_checkout_path(wt.c_str(), bad, strlen(bad)), nullptr) << bad;
    }
    EXPECT_FALSE(exists("outside/new"));
    EXPECT_EQ(build_checkout_path(wt.c_str(), "", 0), nullptr);
}

TEST_F(WtOpsTest, DeleteRemovesOnlyTheSyncedVersionAndNeverFollowsLinks)
{
    // Settled entries: recorded long after the file's last write.
    write_file("wt/same.txt", "1");
    set_mtime("wt/same.txt", 1000000000, 0);
    Entry same = entry_of("same.txt", "wt/same.txt");
    write_file("wt/changed.txt", "2");
    set_mtime("wt/changed.txt", 1000000000, 0);
    Entry changed = entry_of("changed.txt", "wt/changed.txt");
    // A same-size rewrite within the same second is still a change.
    write_file("wt/changed.txt", "9");
    set_mtime("wt/changed.txt", 1000000000, 500000000);
    write_file("wt/mail.eml", "3");
    Entry mail = entry_of("mail.eml", "wt/mail.eml");
    write_file("wt/mail.eml", "changed, still removed");

    EXPECT_EQ(delete_worktree_path(wt.c_str(), "same.txt", same.get(), never_asked, NULL), 0);
    EXPECT_FALSE(exists("wt/same.txt"));
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "changed.txt", changed.get(), never_asked, NULL), -1);
    EXPECT_EQ(read_file("wt/changed.txt"), "9");
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "mail.eml", mail.get(), never_asked, NULL), 0);
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "gone.txt", same.get(), never_asked, NULL), 0);

    ASSERT_EQ(symlink(path("outside").c_str(), path("wt/link").c_str()), 0);
    Entry keep = entry_of("link/keep.txt", "outside/keep.txt");
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "link/keep.txt", keep.get(), NULL, NULL), -1);
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "../outside/keep.txt", keep.get(), NULL, NULL), -1);
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "link", NULL, NULL, NULL), 0);
    EXPECT_EQ(read_file("outside/keep.txt"), "precious");
}

TEST_F(WtOpsTest, RacilyCleanFileIsRemovedOnlyWhenItsContentIsConfirmed)
{
    // Recorded right after the write: the stat cannot vouch for the content.
    struct Case {
        WtSameContentFunc same;
        int result;
    } cases[] = {
        {NULL, -1},
        {[](const IndexEntry *, const char *, const struct stat *, void *) -> gboolean {
             return FALSE;
         }, -1},
        {[](const IndexEntry *, const char *, const struct stat *, void *) -> gboolean {
             return TRUE;
         }, 0},
    };
    for (const Case &c : cases) {
        write_file("wt/racy.txt", "1");
        Entry racy = entry_of("racy.txt", "wt/racy.txt");
        EXPECT_EQ(delete_worktree_path(wt.c_str(), "racy.txt", racy.get(), c.same, NULL), c.result);
        EXPECT_EQ(exists("wt/racy.txt"), c.result != 0);
    }
}

TEST_F(WtOpsTest, DirectoryRemovalClearsOnlyIgnoredUtf8Leftovers)
{
    wt_ops_set_ignored_name_func([](const char *name) -> gboolean {
        return g_str_has_suffix(name, "~");
    });
    write_file("wt/d/tmp~", "x");
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "d", NULL, NULL, NULL), 0);
    EXPECT_FALSE(exists("wt/d"));
    write_file("wt/e/tmp~", "x");
    write_file("wt/e/\xff\xfe~", "user data");
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "e", NULL, NULL, NULL), -1);
    EXPECT_TRUE(exists("wt/e/\xff\xfe~"));
    wt_ops_set_ignored_name_func(NULL);
}

}  // namespace
