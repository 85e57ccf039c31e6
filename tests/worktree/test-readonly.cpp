// Read-only marking with permission bits.
#include "platform/readonly-mark.h"
#include "wt-fixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks on real files that read-only marking clears the write bits and that unmarking brings back
// the earlier ones. The tests set or unset a mark through the path functions, then read the bits
// back with mode_of(), which uses lstat and so reports on a link itself and not on its target.
class ReadonlyTest : public WtTempTest {
protected:
    mode_t mode_of(const std::string &rel)
    {
        struct stat st;
        lstat(path(rel).c_str(), &st);
        return st.st_mode & 0777;
    }
};

TEST_F(ReadonlyTest, SetTwiceThenReadWriteThenUnsetRestoresBits)
{
    write_file("f", "x");
    // Set explicitly so that the starting bits do not depend on the umask.
    chmod(path("f").c_str(), 0664);
    std::string fp = path("f");
    ASSERT_EQ(drov_set_path_permission(fp.c_str(), DROV_PATH_PERM_RO, FALSE), 0);
    // The second marking must not take 0444 as the bits to restore: read-write below has to give
    // 0664 again.
    ASSERT_EQ(drov_set_path_permission(fp.c_str(), DROV_PATH_PERM_RO, FALSE), 0);
    EXPECT_EQ(mode_of("f"), 0444u);
    EXPECT_EQ(drov_get_path_permission(fp.c_str()), DROV_PATH_PERM_RO);
    ASSERT_EQ(drov_set_path_permission(fp.c_str(), DROV_PATH_PERM_RW, FALSE), 0);
    EXPECT_EQ(mode_of("f"), 0664u);
    ASSERT_EQ(drov_set_path_permission(fp.c_str(), DROV_PATH_PERM_RO, FALSE), 0);
    ASSERT_EQ(drov_unset_path_permission(fp.c_str(), FALSE), 0);
    EXPECT_EQ(mode_of("f"), 0664u);
}

TEST_F(ReadonlyTest, RecursionAndBadValuesAndLinks)
{
    write_file("d/a", "x");
    std::string d = path("d");
    for (int bad : {0, 3})
        EXPECT_EQ(drov_set_path_permission(d.c_str(), bad, TRUE), -1);
    // A refused value must leave the tree as it was, even with recursion asked for.
    EXPECT_EQ(mode_of("d/a") & 0200, 0200u);
    ASSERT_EQ(drov_set_path_permission(d.c_str(), DROV_PATH_PERM_RO, FALSE), 0);
    EXPECT_EQ(mode_of("d/a") & 0200, 0200u);  // not recursive: child untouched
    ASSERT_EQ(drov_unset_path_permission(d.c_str(), FALSE), 0);
    ASSERT_EQ(drov_set_path_permission(d.c_str(), DROV_PATH_PERM_RO, TRUE), 0);
    EXPECT_EQ(mode_of("d/a") & 0222, 0u);
    ASSERT_EQ(drov_unset_path_permission(d.c_str(), TRUE), 0);
    EXPECT_EQ(mode_of("d/a") & 0200, 0200u);

    write_file("target", "x");
    ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
    // Marking through a link is refused, and the target keeps its write bit.
    EXPECT_EQ(drov_set_path_permission(path("link").c_str(), DROV_PATH_PERM_RO, FALSE), -1);
    EXPECT_EQ(mode_of("target") & 0200, 0200u);
    // Unsetting a file that was never marked succeeds.
    EXPECT_EQ(drov_unset_path_permission(path("target").c_str(), FALSE), 0);
}

}  // namespace
