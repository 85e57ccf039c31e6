// Pairing deletions and additions of one content into renames.
#include "common/worktree/diff.h"
#include "tests/support/diff-lines.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct RenameCase {
    const char *what;
    std::vector<std::string> changes;  // "D path id" / "A path id", id one character
    std::set<std::string> want;        // "R old new" for renames, the rest as given
};

std::set<std::string> resolved(const std::vector<std::string> &changes)
{
    GList *results = NULL;
    for (const std::string &c : changes) {
        unsigned char sha1[20];
        memset(sha1, c.back(), sizeof(sha1));
        std::string path = c.substr(2, c.size() - 4);
        results = g_list_prepend(results, diff_entry_new(DIFF_TYPE_COMMITS, c[0], sha1, path.c_str()));
    }
    results = g_list_reverse(results);
    diff_resolve_renames(&results);
    return diff_lines(results);
}

}  // namespace

TEST(DiffRenames, EachAdditionTakesTheDeletionThatFitsIt)
{
    const RenameCase cases[] = {
        {"a plain move", {"D a/x.txt 1", "A b/y.txt 1"}, {"R a/x.txt b/y.txt"}},
        {"different content is no rename", {"D a/x.txt 1", "A a/y.txt 2"},
         {"D a/x.txt", "A a/y.txt"}},
        // Two copies of one file (a folder both sides renamed, merged) each
        // renamed: the one renamed in its own folder must pair with its own
        // old name, or a local edit of it would follow the other's move.
        {"copies renamed apart",
         {"D d-76/shared-1.txt 1", "D d-79/shared-1.txt 1", "A d-49/d-70/r-100.txt 1",
          "A d-76/r-88.txt 1"},
         {"R d-76/shared-1.txt d-76/r-88.txt", "R d-79/shared-1.txt d-49/d-70/r-100.txt"}},
        {"same name in another folder before any other",
         {"D a/x.txt 1", "D b/y.txt 1", "A c/y.txt 1"}, {"R b/y.txt c/y.txt", "D a/x.txt"}},
        {"more additions than deletions: one is a copy",
         {"D a/x.txt 1", "A b/x.txt 1", "A a/z.txt 1"}, {"R a/x.txt a/z.txt", "A b/x.txt"}},
    };
    for (const RenameCase &c : cases)
        EXPECT_EQ(resolved(c.changes), c.want) << c.what;
}

TEST(DiffRenames, ManyCopiesStayLinear)
{
    // 20,000 deletions and additions of one content: each pairs, in a time
    // that does not grow with the square of their number.
    std::vector<std::string> changes;
    for (int i = 0; i < 20000; i++)
        changes.push_back("D old/f" + std::to_string(i) + " 7");
    for (int i = 0; i < 20000; i++)
        changes.push_back("A new/g" + std::to_string(i) + " 7");
    std::set<std::string> got = resolved(changes);
    EXPECT_EQ(got.size(), 20000u);
    EXPECT_TRUE(got.count("R old/f0 new/g0"));
}
