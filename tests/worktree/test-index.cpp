// The in-memory index: order, add, remove, rename, case rules.
#include "common/worktree/index.h"

#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Drives the index in memory with made-up stats and a fake indexing callback. Entries go in
// through the add functions, and names() lists the array as it stands, so one comparison checks
// order, content and leftovers together. Each test gets its own fixture and with it a new index,
// which TearDown frees.
IndexEntry *file_entry(const char *name)
{
    IndexEntry *ce = index_entry_new(name, INDEX_MODE_FILE);
    ce->modifier = g_strdup("someone");
    return ce;
}

std::vector<std::string> names(WorktreeIndex *index)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < index->cache_nr; i++)
        out.push_back(index->entries[i]->name);
    return out;
}

struct IndexTest : ::testing::Test {
    WorktreeIndex *index = index_new();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void add(const char *name) { ASSERT_EQ(index_add_entry(index, file_entry(name), 3), 0); }
    void TearDown() override { index_free(index); }
};

TEST_F(IndexTest, KeepsNameOrderWithDirectoriesAfterTheirSiblingsPrefix)
{
    for (const char *n : {"d/y", "e-1", "d/x", "d-1", "a"})
        add(n);
    // Names compare as whole paths, byte by byte: '-' (0x2d) comes before '/' (0x2f), so "d-1"
    // precedes "d/x".
    EXPECT_EQ(names(index), (std::vector<std::string>{"a", "d-1", "d/x", "d/y", "e-1"}));
    EXPECT_TRUE(index->changed);
    EXPECT_NE(index_lookup_entry(index, "d/x", FALSE), nullptr);
}

TEST_F(IndexTest, AddingBelowAFileOrEmptyDirRemovesThatEntry)
{
    add("a");
    add("a/b");
    EXPECT_EQ(names(index), std::vector<std::string>{"a/b"});
    IndexEntry *dir = index_entry_new("x", INDEX_MODE_DIR);
    index_add_entry(index, dir, 3);
    // The entry that gives way need not be the direct parent: "x" is two levels above "x/y/z".
    add("x/y/z");
    EXPECT_EQ(names(index), (std::vector<std::string>{"a/b", "x/y/z"}));
}

TEST_F(IndexTest, RenameMovesSubtreeAndKeepsOrder)
{
    for (const char *n : {"d/x", "d/y", "e-1", "f"})
        add(n);
    int calls = 0;
    auto cb = [](IndexEntry *, void *data) { ++*(int *)data; };
    // The moved entries cannot just be renamed where they stand: "d/x" was before "e-1", but "e/x"
    // belongs after it. The callback runs once for each of the two entries moved.
    ASSERT_EQ(index_rename_path(index, "d", "e", NULL, cb, &calls), 0);
    EXPECT_EQ(names(index), (std::vector<std::string>{"e-1", "e/x", "e/y", "f"}));
    EXPECT_EQ(calls, 2);
    EXPECT_STREQ(index_lookup_entry(index, "e/x", FALSE)->modifier, "someone");
    EXPECT_EQ(index_lookup_entry(index, "d/x", FALSE), nullptr);

    gboolean not_found = FALSE;
    // A missing source is no error: the call returns 0 and tells it only through not_found, which
    // may be NULL.
    ASSERT_EQ(index_rename_path(index, "nope", "x", &not_found, NULL, NULL), 0);
    EXPECT_TRUE(not_found);
    // The target exists already, so "f" replaces it and four names become three.
    ASSERT_EQ(index_rename_path(index, "f", "e-1", NULL, NULL, NULL), 0);
    EXPECT_EQ(names(index), (std::vector<std::string>{"e-1", "e/x", "e/y"}));
}

TEST_F(IndexTest, RemovePathTakesFileOrWholeDirectoryOnly)
{
    // "d-1" and "dd" begin with "d" but do not lie below it. In index order they stand on both
    // sides of "d/x" and "d/y", so a match on the bare prefix would take them too.
    for (const char *n : {"d/x", "d/y", "d-1", "dd"})
        add(n);
    index_remove_path(index, "d", NULL);
    EXPECT_EQ(names(index), (std::vector<std::string>{"d-1", "dd"}));
    gboolean not_found = FALSE;
    index_remove_path(index, "zz", &not_found);
    EXPECT_TRUE(not_found);
    // not_found is still TRUE from the call before, so this also shows that a successful removal
    // resets it.
    index_remove_path(index, "dd", &not_found);
    EXPECT_FALSE(not_found);
    EXPECT_EQ(names(index), std::vector<std::string>{"d-1"});
}

TEST_F(IndexTest, EmptyDirIsAddedOnlyWhenNothingIsThere)
{
    struct stat st = {};
    st.st_mode = S_IFDIR;
    add("full/f");
    // 1 means an entry was added, 0 that there was nothing to do: "full" already exists through
    // "full/f", and the second "empty" is a duplicate.
    EXPECT_EQ(index_add_empty_dir(index, "full", &st), 0);
    EXPECT_EQ(index_add_empty_dir(index, "empty", &st), 1);
    EXPECT_EQ(index_add_empty_dir(index, "empty", &st), 0);
    EXPECT_EQ(names(index), (std::vector<std::string>{"empty", "full/f"}));
}

int fake_index_cb(const char *, int, const char *, unsigned char sha1[20],
                  DrovikCrypt *, gboolean)
{
    // Every file gets the same id, so in these tests a difference between files can come only from
    // name or stat.
    memset(sha1, 0xab, 20);
    return 0;
}

TEST_F(IndexTest, NewSpellingReplacesOldOnlyWhereCaseFolds)
{
    struct stat st = {};
    st.st_mode = S_IFREG;
    st.st_size = 3;
    gboolean added;
    for (gboolean folds : {(gboolean)FALSE, (gboolean)TRUE}) {
        // Empties the index, so that the second round does not find the spellings left by the
        // first.
        index_discard(index);
        index->folds_case = folds;
        ASSERT_EQ(index_add_file("r", 1, index, "README.txt", "/x", &st, NULL,
                                 fake_index_cb, "m", &added), 0);
        ASSERT_EQ(index_add_file("r", 1, index, "Readme.txt", "/x", &st, NULL,
                                 fake_index_cb, "m", &added), 0);
        // Without folding, both spellings are separate files and both stay; with it, only the one
        // added last is left.
        EXPECT_EQ(index_lookup_entry(index, "README.txt", FALSE) != nullptr, !folds);
        EXPECT_NE(index_lookup_entry(index, "Readme.txt", FALSE), nullptr);
    }
}

TEST_F(IndexTest, UnchangedStatIsNotReindexedAndEmlIgnoresMtime)
{
    struct stat st = {};
    st.st_mode = S_IFREG;
    st.st_size = 3;
    st.st_mtime = 100;
    gboolean added;
    for (const char *name : {"mail.eml", "doc.txt"}) {
        ASSERT_EQ(index_add_file("r", 1, index, name, "/x", &st, NULL,
                                 fake_index_cb, "m", &added), 0);
        EXPECT_TRUE(added);
    }
    // Size and id stay the same and only the time moves, from 100 to 200. That is enough to index
    // "doc.txt" again, while "mail.eml" is left as it was.
    st.st_mtime = 200;
    ASSERT_EQ(index_add_file("r", 1, index, "mail.eml", "/x", &st, NULL,
                             fake_index_cb, "m", &added), 0);
    EXPECT_FALSE(added);
    ASSERT_EQ(index_add_file("r", 1, index, "doc.txt", "/x", &st, NULL,
                             fake_index_cb, "m", &added), 0);
    EXPECT_TRUE(added);
}

// A link is skipped, its stat never given to the indexing callback.
TEST_F(IndexTest, LinksAreSkipped)
{
    struct stat st = {};
    st.st_mode = S_IFLNK;
    // Starts as TRUE so that the FALSE below must have been set by the call.
    gboolean added = TRUE;
    auto refusing_cb = [](const char *, int, const char *, unsigned char *, DrovikCrypt *,
                          gboolean) -> int {
        ADD_FAILURE() << "a link was indexed";
        return -1;
    };
    EXPECT_EQ(index_add_file("r", 1, index, "link", "/wt/link", &st, NULL, refusing_cb, "m",
                             &added), 0);
    EXPECT_FALSE(added);
    EXPECT_EQ(index->cache_nr, 0u);
}

}  // namespace
