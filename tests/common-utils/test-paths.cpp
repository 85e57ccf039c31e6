/*
 * Checks the path helpers, first on plain strings and then against a real folder. The string tests
 * run tables of inputs through name checks, home expansion, slash trimming and the two-level
 * object path. The PathsOnDisk tests build files and folders in a temporary directory, then ask
 * the helpers what they find there. Strings the helpers return are owned by the caller, hence
 * g_autofree on the results.
 */
#include "common/utils/file-access.h"
#include "common/utils/paths.h"
#include "tests/common-utils/temp-dir.h"

#include <string>

struct InvalidCase {
    const char *path;
    bool invalid;
    // 0 where a component ends in a dot or a blank; 1 for a forbidden or control character and for
    // "." or ".." as a component; -1 where the call must leave the output alone.
    int kind;
};

TEST(Paths, InvalidOnWindows)
{
    const InvalidCase cases[] = {
        {"", false, -1},
        {"a/b c/d", false, -1},
        {"a/b./c", true, 0},
        {"a/con.", true, 0},
        {"a/b ", true, 0},
        {"a/b?c", true, 1},
        {"a/../b", true, 1},
        {"./a", true, 1},
        {"a/b\tc", true, 1},
        {"a/x\x01y", true, 1},
        {"a:b", true, 1},
        {"a/b|c", true, 1},
        {"a\\b", true, 1},
        {"dir./b?c", true, 0},  // the first invalid component decides
        {"ü/名前.txt", false, -1},
    };
    for (const auto &c : cases) {
        // Set anew for each row, so a kind left over from the row before cannot pass.
        int kind = -1;
        EXPECT_EQ(check_path_invalid_on_windows(c.path, &kind), c.invalid)
            << c.path;
        EXPECT_EQ(kind, c.kind) << c.path;
        EXPECT_EQ(check_path_invalid_on_windows(c.path, NULL), c.invalid);
    }
}

TEST(Paths, ExpandPath)
{
    g_autofree char *home = drov_expand_path("~/docs//");
    EXPECT_EQ(std::string(home), std::string(g_get_home_dir()) + "/docs");
    // The text is /a/b\/ once the escape is read: a backslash before the last slash is trimmed
    // along with it.
    g_autofree char *plain = drov_expand_path("/a/b\\/");
    EXPECT_STREQ(plain, "/a/b");

    // The limit counts the terminating NUL: DROV_PATH_MAX - 1 characters fit, one more gives NULL.
    std::string fits(DROV_PATH_MAX - 1, 'x');
    g_autofree char *ok = drov_expand_path(fits.c_str());
    EXPECT_STREQ(ok, fits.c_str());
    std::string too_long(DROV_PATH_MAX, 'x');
    EXPECT_EQ(drov_expand_path(too_long.c_str()), nullptr);
    std::string home_too_long = "~/" + std::string(DROV_PATH_MAX, 'x');
    EXPECT_EQ(drov_expand_path(home_too_long.c_str()), nullptr);
}

TEST(Paths, SmallTransforms)
{
    // A null out means the helper returns NULL; EXPECT_STREQ takes two nulls as equal.
    struct { char *(*fn)(const char *); const char *in; const char *out; } cases[] = {
        {drov_strip_trailing_slash, "https://h/", "https://h"},
        {drov_strip_trailing_slash, "a//", "a/"},
        {drov_strip_trailing_slash, "", ""},
        {drov_rooted_path, "a/b/", "/a/b"},
        {drov_rooted_path, "/", "/"},
        {drov_rooted_path, "", "/"},
        {drov_rooted_path, "/x", "/x"},
        {drov_leading_component, "top/rest/x", "top"},
        {drov_leading_component, "single", nullptr},
    };
    for (const auto &c : cases) {
        g_autofree char *got = c.fn(c.in);
        EXPECT_STREQ(got, c.out) << c.in;
    }
}

TEST(Paths, EmlAndFanout)
{
    EXPECT_TRUE(is_eml_file("mail.EmL"));
    // The suffix alone is no file name, so something must stand before it.
    EXPECT_FALSE(is_eml_file(".eml"));
    EXPECT_FALSE(is_eml_file("mail.emlx"));

    char buf[64];
    ASSERT_EQ(drov_fanout_path(buf, sizeof(buf), "/objs", "abcdef"), 0);
    EXPECT_STREQ(buf, "/objs/ab/cdef");
    char small[8];
    // "/objs/ab/cdef" needs 13 characters and a NUL, which 8 bytes cannot hold.
    EXPECT_EQ(drov_fanout_path(small, sizeof(small), "/objs", "abcdef"), -1);
}

class PathsOnDisk : public TempDirTest {};

TEST_F(PathsOnDisk, LongPathAndFanoutDirs)
{
    write_file("present.txt", "x");
    // 11 is the length of "present.txt", so the XYZ after it must not become part of the name
    // looked up.
    g_autofree char *name = drov_get_long_path(dir.c_str(), "present.txtXYZ", 11);
    EXPECT_STREQ(name, "present.txt");
    EXPECT_EQ(drov_get_long_path(dir.c_str(), "absent", 6), nullptr);

    ASSERT_EQ(drov_make_fanout_dirs(path("store").c_str()), 0);
    // 00 and ff are the two ends of the two-digit hex range.
    EXPECT_EQ(drov_check_directory(path("store/00").c_str()), 0);
    EXPECT_EQ(drov_check_directory(path("store/ff").c_str()), 0);
    EXPECT_EQ(drov_make_fanout_dirs(path("store").c_str()), 0);  // again is fine
}

TEST_F(PathsOnDisk, CaseConflictRemembersCleanParents)
{
    ASSERT_EQ(drov_mkdir_with_parents(path("Docs/Sub").c_str()), 0);
    write_file("Docs/Sub/file.txt", "x");
    // The table owns its keys and frees them with g_free, so whatever is added to it must be a
    // heap copy.
    GHashTable *seen = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    char *conflict = NULL;
    EXPECT_FALSE(check_case_conflict_on_disk(dir.c_str(), "Docs/Sub/file.txt",
                                             &conflict, seen));
    EXPECT_EQ(conflict, nullptr);
    EXPECT_TRUE(g_hash_table_contains(seen, "Docs/Sub/file.txt"));
    EXPECT_TRUE(g_hash_table_contains(seen, "Docs/Sub"));
    EXPECT_TRUE(g_hash_table_contains(seen, "Docs"));
    // Missing names are not conflicts.
    EXPECT_FALSE(check_case_conflict_on_disk(dir.c_str(), "docs/new.txt",
                                             &conflict, seen));
    g_hash_table_destroy(seen);
}
