// Conflict names, cleaned modifiers, fresh names, path checks.
#include "common/worktree/conflict-name.h"
#include "common/worktree/wt-path.h"
#include "wt-fixture.h"

#include <time.h>

namespace {

gint64 local_time(int y, int mo, int d, int h, int mi, int s)
{
    struct tm tm = {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

TEST(ConflictName, Forms)
{
    gint64 t = local_time(2024, 3, 5, 14, 7, 9);
    struct Case { const char *path, *who, *want; } cases[] = {
        {"docs/report.pdf", "tester", "docs/report (DVConflict tester 2024-03-05-14-07-09).pdf"},
        {"data.v2/README", "tester", "data.v2/README (DVConflict tester 2024-03-05-14-07-09)"},
        {"a/b.txt", NULL, "a/b (DVConflict 2024-03-05-14-07-09).txt"},
        {"dir/.hidden", "x", "dir/ (DVConflict x 2024-03-05-14-07-09).hidden"},
        // A modifier cannot add path components.
        {"f.txt", "../../evil/x", "f (DVConflict .._.._evil_x 2024-03-05-14-07-09).txt"},
    };
    for (const Case &c : cases) {
        g_autofree char *got = conflict_copy_name(c.path, c.who, t);
        EXPECT_STREQ(got, c.want);
    }
}

TEST(WtPath, SafeNamesAndPaths)
{
    for (const char *bad : {"", ".", "..", "a/b", "a\\b"})
        EXPECT_FALSE(wt_name_is_safe(bad)) << bad;
    EXPECT_TRUE(wt_name_is_safe("..x"));
    for (const char *bad : {"/abs", "a//b", "a/../b", "a/", "../x"})
        EXPECT_FALSE(wt_relpath_is_safe(bad)) << bad;
    EXPECT_TRUE(wt_relpath_is_safe("a/b c/d.txt"));
    g_autofree char *long_mod = wt_clean_modifier(std::string(300, 'x').c_str());
    EXPECT_EQ(strlen(long_mod), 64u);
}

class FreshName : public WtTempTest {};

TEST_F(FreshName, NeverReturnsAnExistingName)
{
    g_autofree char *first = wt_fresh_name(path("a.txt").c_str());
    EXPECT_EQ(std::string(first), path("a.txt"));
    write_file("a.txt", "1");
    write_file("a (1).txt", "2");
    g_autofree char *next = wt_fresh_name(path("a.txt").c_str());
    EXPECT_EQ(std::string(next), path("a (2).txt"));
    EXPECT_FALSE(wt_fs_folds_case(dir.c_str()));
}

// A daemon killed while it probed a folder's letter case leaves its probe
// behind: the next probe there replaces and removes it, so that the
// folder ends as it was; a file of someone else's at that name stays.
TEST_F(FreshName, LetterCaseProbeRemovesALeftoverProbe)
{
    const char *probe = ".zv-case-Probe.zelvora-part";
    write_file(probe, "");
    EXPECT_FALSE(wt_fs_folds_case(dir.c_str()));
    EXPECT_FALSE(g_file_test(path(probe).c_str(), G_FILE_TEST_EXISTS));

    std::string other = path("other");
    g_mkdir(other.c_str(), 0755);
    std::string kept = other + "/" + probe;
    ASSERT_TRUE(g_file_set_contents(kept.c_str(), "not ours", -1, NULL));
    EXPECT_FALSE(wt_fs_folds_case(other.c_str()));
    EXPECT_TRUE(g_file_test(kept.c_str(), G_FILE_TEST_EXISTS));
}

}  // namespace
