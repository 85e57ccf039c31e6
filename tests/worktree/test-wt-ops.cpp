// Checkout paths and removals never leave the worktree.
#include "common/utils/file-access.h"
#include "common/worktree/index.h"
#include "common/worktree/wt-ops.h"
#include "wt-fixture.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <map>
#include <memory>
#include <set>
#include <vector>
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
    // The entry `name` as a scan records it from the file at `rel` now.
    Entry entry_of(const char *name, const std::string &rel)
    {
        struct stat st;
        EXPECT_EQ(drov_stat(path(rel).c_str(), &st), 0);
        Entry ce(index_entry_new(name, INDEX_MODE_FILE), index_entry_free);
        index_fill_stat_info(ce.get(), &st);
        return ce;
    }
    void set_mtime(const std::string &rel, time_t sec, long nsec)
    {
        struct timespec t[2] = {{sec, nsec}, {sec, nsec}};
        ASSERT_EQ(utimensat(AT_FDCWD, path(rel).c_str(), t, 0), 0);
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

// What the content check saw: the file's bytes against those the entry
// recorded (names to bytes in `data`).
struct ContentCheck {
    std::map<std::string, std::string> recorded;
    std::set<std::string> asked;
    static gboolean same(const IndexEntry *ce, const char *full, const struct stat *, void *data)
    {
        auto *c = (ContentCheck *)data;
        c->asked.insert(ce->name);
        g_autofree char *bytes = NULL;
        gsize len = 0;
        return g_file_get_contents(full, &bytes, &len, NULL) &&
               std::string(bytes, len) == c->recorded[ce->name];
    }
};

// A file deleted on the server goes only while it still holds the synced
// version; its stat decides when it can, its content when it cannot.
TEST_F(WtOpsTest, DeleteRemovesOnlyTheSyncedVersion)
{
    const time_t settled = 1000000000;  // recorded long after the last write
    struct Case {
        const char *name;
        const char *then;           // content and time when recorded
        long then_nsec;
        const char *now;            // content and time at the removal (NULL: as then)
        time_t now_sec;
        long now_nsec;
        bool asked;                 // the content had to tell
        int result;
    } cases[] = {
        {"same.txt", "1", 250000000, NULL, settled, 250000000, false, 0},
        // Same size, same second: only the nanoseconds show the new write.
        {"rewritten.txt", "2", 250000000, "9", settled, 750000000, true, -1},
        // A time that moved without a write (an earlier "update index only").
        {"touched.txt", "3", 250000000, NULL, settled + 60, 0, true, 0},
        {"grown.txt", "4", 250000000, "44", settled, 250000000, false, -1},
        {"mail.eml", "5", 0, "changed, still removed", settled + 60, 0, false, 0},
    };
    ContentCheck check;
    std::vector<Entry> entries;
    for (const Case &c : cases) {
        std::string rel = std::string("wt/") + c.name;
        write_file(rel, c.then);
        set_mtime(rel, settled, c.then_nsec);
        entries.push_back(entry_of(c.name, rel));
        check.recorded[c.name] = c.then;
        if (c.now)
            write_file(rel, c.now);
        set_mtime(rel, c.now_sec, c.now_nsec);
    }
    for (size_t i = 0; i < G_N_ELEMENTS(cases); i++) {
        const Case &c = cases[i];
        EXPECT_EQ(delete_worktree_path(wt.c_str(), c.name, entries[i].get(), ContentCheck::same,
                                       &check), c.result) << c.name;
        EXPECT_EQ(exists(std::string("wt/") + c.name), c.result != 0) << c.name;
        EXPECT_EQ(check.asked.count(c.name) == 1, c.asked) << c.name;
    }
    EXPECT_EQ(read_file("wt/rewritten.txt"), "9");
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "gone.txt", entries[0].get(), NULL, NULL), 0);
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

TEST_F(WtOpsTest, DeleteNeverFollowsLinks)
{
    ASSERT_EQ(symlink(path("outside").c_str(), path("wt/link").c_str()), 0);
    Entry keep = entry_of("link/keep.txt", "outside/keep.txt");
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "link/keep.txt", keep.get(), NULL, NULL), -1);
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "../outside/keep.txt", keep.get(), NULL, NULL), -1);
    EXPECT_EQ(delete_worktree_path(wt.c_str(), "link", NULL, NULL, NULL), 0);
    EXPECT_EQ(read_file("outside/keep.txt"), "precious");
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
