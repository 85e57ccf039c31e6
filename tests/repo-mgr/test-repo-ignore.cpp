// Which names and paths are never synced.
#include "repo-fixture.h"

#include "repo-ignore.h"

namespace {

// Runs paths through the ignore list loader and matcher and compares the verdicts. Each parameter
// row gives a path, the temp-file setting handed to the loader and the expected result, and
// PathRule checks it against one fixed ignore file. The loaded list carries both the patterns and
// the temp-file choice to every query, so it is loaded first and freed last. The fixture tests
// after it cover an odd worktree path, a worktree without an ignore file and folders checked with
// a NULL list.
struct IgnoreCase {
    const char *path;       // relative to the worktree
    bool extra_temp_files;  // "sync_extra_temp_file"
    bool ignored;
};

struct IgnoreTest : RepoFixture, ::testing::WithParamInterface<IgnoreCase> {};

TEST_P(IgnoreTest, PathRule)
{
    const IgnoreCase &c = GetParam();
    std::string wt = wt_parent + "/lib";
    // The rows rely on this text: "  build/  " must work with its blanks trimmed, and the empty
    // line must match nothing. If the last line merely lost its '#', "*.txt" would wrongly catch
    // notes.txt.
    write_tree_file(wt + "/" REPO_IGNORE_FILE,
                    "# comment\n  build/  \n*.log\n\ndocs/*/draft.txt\n#*.txt\n");
    write_tree_file(wt + "/build/out.o", "");
    write_tree_file(wt + "/src/build/x", "");
    RepoIgnoreList *list = load_ignore_list(wt.c_str(), c.extra_temp_files);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ((bool)should_ignore_path(wt.c_str(), c.path, list), c.ignored) << c.path;
    free_ignore_list(list);
}

// IgnoreCase holds bare pointers, so these strings live at namespace scope to outlast the tests.
const std::string n255(255, 'n');
const std::string n256(256, 'n');
const std::string long_in_dir = "d/" + n256;

// 255 bytes is the longest name accepted. "*.log" also matches below folders, while "build/"
// covers the top-level folder and its contents but not src/build.
INSTANTIATE_TEST_SUITE_P(
    Names, IgnoreTest,
    ::testing::Values(
        IgnoreCase{n255.c_str(), false, false}, IgnoreCase{n256.c_str(), false, true},
        IgnoreCase{long_in_dir.c_str(), false, true},
        IgnoreCase{"bad\xff\xfe.txt", false, true},
        IgnoreCase{"~$report.docx", false, true}, IgnoreCase{"~$report.docx", true, false},
        IgnoreCase{"scratch.tmp", false, true}, IgnoreCase{"scratch.tmp", true, false},
        IgnoreCase{".~lock.doc.odt#", false, true}, IgnoreCase{"Thumbs.db", true, true},
        IgnoreCase{"pics/.DS_Store", true, true}, IgnoreCase{"a/b/file~", false, true},
        IgnoreCase{"x.sbak", false, true}, IgnoreCase{"._meta", false, true},
        IgnoreCase{"build", false, true}, IgnoreCase{"build/out.o", false, true},
        IgnoreCase{"src/build/x", false, false}, IgnoreCase{"notes.log", false, true},
        IgnoreCase{"deep/er/notes.log", false, true},
        IgnoreCase{"docs/a/draft.txt", false, true}, IgnoreCase{"docs/draft.txt", false, false},
        IgnoreCase{"notes.txt", false, false}, IgnoreCase{"# comment", false, false}));

TEST_F(RepoFixture, IgnoreFileLinesAreMatchedBelowTheWorktreeOnly)
{
    // Glob characters in the worktree's own path are not patterns.
    std::string wt = wt_parent + "/lib[1]*";
    write_tree_file(wt + "/" REPO_IGNORE_FILE, "keep.txt\n");
    RepoIgnoreList *list = load_ignore_list(wt.c_str(), FALSE);
    ASSERT_NE(list, nullptr);
    // Used as a glob, "lib[1]*" would match "lib1" but not this folder's literal name, and
    // keep.txt would be missed.
    EXPECT_TRUE(should_ignore_path(wt.c_str(), "keep.txt", list));
    EXPECT_FALSE(should_ignore_path(wt.c_str(), "other.txt", list));
    free_ignore_list(list);
}

// A worktree without an ignore file still has its run's rules: no patterns,
// and temporary files synced or not as the session said at load.
TEST_F(RepoFixture, WorktreeWithoutIgnoreFileKeepsTheTempFileChoice)
{
    std::string wt = wt_parent + "/none";
    g_mkdir_with_parents(wt.c_str(), 0755);
    for (bool sync_temp : {false, true}) {
        SCOPED_TRACE(sync_temp);
        RepoIgnoreList *list = load_ignore_list(wt.c_str(), sync_temp);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->patterns->len, 0u);
        EXPECT_FALSE(should_ignore_path(wt.c_str(), "keep.txt", list));
        EXPECT_EQ((bool)should_ignore_path(wt.c_str(), "d/scratch.tmp", list), !sync_temp);
        EXPECT_EQ((bool)should_ignore_file(wt.c_str(), "~$report.docx", list), !sync_temp);
        EXPECT_TRUE(should_ignore_path(wt.c_str(), "Thumbs.db", list));
        free_ignore_list(list);
    }
}

TEST_F(RepoFixture, FolderWithOnlyIgnoredEntries)
{
    std::string d = wt_parent + "/d";
    g_mkdir_with_parents(d.c_str(), 0755);
    // An empty folder counts as having only ignored entries. With a NULL list the built-in names
    // still apply, so Thumbs.db changes nothing and real.txt does.
    EXPECT_TRUE(dir_has_only_ignored_entries(d.c_str(), NULL));
    write_tree_file(d + "/Thumbs.db", "x");
    EXPECT_TRUE(dir_has_only_ignored_entries(d.c_str(), NULL));
    write_tree_file(d + "/real.txt", "x");
    EXPECT_FALSE(dir_has_only_ignored_entries(d.c_str(), NULL));
}

}  // namespace
