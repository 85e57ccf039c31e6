// Checkout paths and removals never leave the worktree.
#include "common/worktree/index.h"
#include "common/worktree/wt-ops.h"
#include "wt-fixture.h"

#include <glib/gstdio.h>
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
    gint64 mtime_of(const std::string &rel)
    {
        struct stat st;
        lstat(path(rel).c_str(), &st);
        return st.st_mtime;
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

TEST_F(WtOpsTest, DeleteKeepsChangedFilesAndNeverFollowsLinks)
{
    write_file("wt/same.txt", "1");
    write_file("wt/changed.txt", "2");
    write_file("wt/mail.eml", "3");
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "same.txt", INDEX_MODE_FILE, mtime_of("wt/same.txt")), 0);
    EXPECT_FALSE(exists("wt/same.txt"));
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "changed.txt", INDEX_MODE_FILE, 1), -1);
    EXPECT_TRUE(exists("wt/changed.txt"));
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "mail.eml", INDEX_MODE_FILE, 1), 0);
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "gone.txt", INDEX_MODE_FILE, 1), 0);

    ASSERT_EQ(symlink(path("outside").c_str(), path("wt/link").c_str()), 0);
    gint64 m = mtime_of("outside/keep.txt");
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "link/keep.txt", INDEX_MODE_FILE, m), -1);
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "../outside/keep.txt", INDEX_MODE_FILE, m), -1);
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "link", INDEX_MODE_DIR, 0), 0);
    EXPECT_EQ(read_file("outside/keep.txt"), "precious");
}

TEST_F(WtOpsTest, DirectoryRemovalClearsOnlyIgnoredUtf8Leftovers)
{
    wt_ops_set_ignored_name_func([](const char *name) -> gboolean {
        return g_str_has_suffix(name, "~");
    });
    write_file("wt/d/tmp~", "x");
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "d", INDEX_MODE_DIR, 0), 0);
    EXPECT_FALSE(exists("wt/d"));
    write_file("wt/e/tmp~", "x");
    write_file("wt/e/\xff\xfe~", "user data");
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "e", INDEX_MODE_DIR, 0), -1);
    EXPECT_TRUE(exists("wt/e/\xff\xfe~"));
    wt_ops_set_ignored_name_func(NULL);
}

}  // namespace
