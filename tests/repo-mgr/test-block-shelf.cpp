// The blocks one checkout shares between its files are copied only while
// the file that holds them still has the bytes that were written there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "../daemon/tmp-dir.h"
#include "repo-block-shelf.h"

namespace {

// A made-up key: the shelf finds the block by this string, while the digest of its bytes is
// computed separately into the spot.
const char *const kBlock = "0123456789abcdef0123456789abcdef01234567";

struct ChangeOfTheSource {
    const char *what;
    std::function<void(const std::string &path)> change;  // NULL: left alone
    // The block is 11 bytes long, so a room of 10 is one too few and 1 << 20 never limits the
    // copy.
    gint64 room;                                          // room of the copy
    bool copied;
};

void PrintTo(const ChangeOfTheSource &c, std::ostream *os)
{
    *os << c.what;
}

struct BlockShelfTest : ::testing::TestWithParam<ChangeOfTheSource> {
    TmpDir dir;
};

TEST_P(BlockShelfTest, CopiesOnlyTheBytesThatWereWritten)
{
    const ChangeOfTheSource &c = GetParam();
    std::string source = dir.sub("done.bin");
    write_file(source, "head:BLOCK-BYTES:tail");
    int fd = open(source.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Offset 5 skips "head:" and 11 is the length of "BLOCK-BYTES"; the zeroed digest is filled in
    // by the next call.
    RepoBlockSpot spot = {5, 11, {0}};
    ASSERT_TRUE(repo_range_sha1(fd, spot.offset, spot.len, spot.sha1));
    close(fd);
    // Without free functions the table owns neither the key nor the stack spot, and the shelf must
    // still know the block once the table is destroyed.
    GHashTable *spots = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(spots, (gpointer)kBlock, &spot);
    RepoBlockShelf *shelf = repo_block_shelf_new();
    repo_block_shelf_add(shelf, source.c_str(), spots);
    g_hash_table_destroy(spots);
    ASSERT_TRUE(repo_block_shelf_has(shelf, kBlock));
    if (c.change)
        c.change(source);

    std::string target = dir.sub("new.bin");
    write_file(target, "ab");
    int out = open(target.c_str(), O_RDWR);
    ASSERT_GE(out, 0);
    // The copy starts behind "ab", so a full one ends at 2 + 11 = 13.
    lseek(out, 2, SEEK_SET);
    gint64 n = repo_block_shelf_copy(shelf, kBlock, out, c.room);
    off_t pos = lseek(out, 0, SEEK_CUR);
    close(out);
    repo_block_shelf_free(shelf);
    if (c.copied) {
        EXPECT_EQ(n, 11);
        EXPECT_EQ(pos, 13);
        EXPECT_EQ(read_file(target), "abBLOCK-BYTES");
    } else {
        EXPECT_EQ(n, -1);
        EXPECT_EQ(pos, 2) << "a copy refused leaves the position for the fetch";
        // Only the prefix is compared, which leaves open what a refused copy wrote after it.
        EXPECT_EQ(read_file(target).substr(0, 2), "ab");
    }
}

// The edited file keeps its length of 21, so size alone cannot reveal the change; the short one
// ends at 10, inside the block's range of 5 to 16.
const ChangeOfTheSource kChanges[] = {
    {"left alone", nullptr, 1 << 20, true},
    {"edited by the user", [](const std::string &p) { write_file(p, "head:block-bytes:tail"); },
     1 << 20, false},
    {"cut short", [](const std::string &p) { write_file(p, "head:BLOCK"); }, 1 << 20, false},
    {"gone", [](const std::string &p) { unlink(p.c_str()); }, 1 << 20, false},
    {"a link to a file with the bytes",
     [](const std::string &p) {
         // The link leads to identical bytes at the same offset, so comparing content alone would
         // accept it.
         std::string other = p + ".other";
         write_file(other, "head:BLOCK-BYTES:tail");
         unlink(p.c_str());
         ASSERT_EQ(symlink(other.c_str(), p.c_str()), 0);
     },
     1 << 20, false},
    {"larger than the room left", nullptr, 10, false},
};

INSTANTIATE_TEST_SUITE_P(Shelf, BlockShelfTest, ::testing::ValuesIn(kChanges));

}  // namespace
