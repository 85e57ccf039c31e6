// The "DIRC" file: round trip, corruption, limits, shadow-file saving.
#include "common/worktree/index.h"
#include "common/worktree/wt-ops.h"
#include "wt-fixture.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace {

// Builds small indexes in memory, saves them, and reads them back into a second, fresh index, so
// that what is checked comes from the disk. The read answers with the number of entries, 0 for a
// missing file and -1 for a file it refuses. The shared save helper expects the write to succeed,
// so the test of a refused write calls update_index_file itself.
class IndexFileTest : public WtTempTest {
protected:
    std::string save(WorktreeIndex *index)
    {
        std::string p = path("index");
        EXPECT_EQ(update_index_file(index, p.c_str()), 0);
        return p;
    }
};

TEST_F(IndexFileTest, RoundTripKeepsEntriesModifiersAndLongNames)
{
    WorktreeIndex *index = index_new();
    index_ensure_initialised(index, 0);
    index->carries_modifiers = TRUE;
    // 5000 is more than the 4095 that the length bits of ce_flags can say. After the read those
    // bits stand at 4095, yet the lookup by the full name must still find the entry.
    std::string long_name(5000, 'n');
    for (const char *n : {"a/b.txt", "dir", long_name.c_str()}) {
        IndexEntry *ce = index_entry_new(n, strcmp(n, "dir") ? INDEX_MODE_FILE : INDEX_MODE_DIR);
        ce->ce_mtime = -5;
        // Cut to 32 bits, this size would come back as 0.
        ce->ce_size = 1ull << 40;
        memset(ce->ce_id, 0x5a, 20);
        // "dir" sorts between the two files and has no modifier, so a reader that lost step there
        // would give "user-n" to the wrong entry.
        if (!index_entry_is_dir(ce))
            ce->modifier = g_strdup_printf("user-%c", n[0]);
        index_add_entry(index, ce, 3);
    }
    std::string p = save(index);

    WorktreeIndex *back = index_new();
    ASSERT_EQ(index_read_file(back, p.c_str(), 1), 3);
    IndexEntry *ce = index_lookup_entry(back, long_name.c_str(), FALSE);
    ASSERT_NE(ce, nullptr);
    EXPECT_EQ(ce->ce_flags & INDEX_NAME_MASK, 4095u);
    EXPECT_STREQ(ce->modifier, "user-n");
    ce = index_lookup_entry(back, "a/b.txt", FALSE);
    EXPECT_EQ(ce->ce_mtime, -5);
    EXPECT_EQ(ce->ce_size, 1ull << 40);
    EXPECT_EQ(ce->ce_id[19], 0x5a);
    EXPECT_STREQ(ce->modifier, "user-a");
    EXPECT_EQ(index_lookup_entry(back, "dir", FALSE)->modifier, nullptr);
    EXPECT_TRUE(back->carries_modifiers);
    index_free(back);
    index_free(index);
}

TEST_F(IndexFileTest, OnlyAnEmptyDirWritesEmptyModifierExtension)
{
    WorktreeIndex *index = index_new();
    index_ensure_initialised(index, 0);
    index->carries_modifiers = TRUE;
    index_add_entry(index, index_entry_new("empty", INDEX_MODE_DIR), 3);
    std::string p = save(index);
    WorktreeIndex *back = index_new();
    EXPECT_EQ(index_read_file(back, p.c_str(), 1), 1);
    index_free(back);
    index_free(index);
}

TEST_F(IndexFileTest, MissingFileIsEmptyAndDamagedFilesFail)
{
    WorktreeIndex *index = index_new();
    EXPECT_EQ(index_read_file(index, path("none").c_str(), 1), 0);
    EXPECT_TRUE(index->initialised);
    index_add_entry(index, index_entry_new("f", INDEX_MODE_FILE), 3);
    index->entries[0]->modifier = g_strdup("m");
    std::string p = save(index);
    index_free(index);

    std::string good = read_file("index");
    struct Case { const char *what; std::string data; };
    std::string flipped = good;
    // One bit changes and the trailing checksum stays, so the two no longer agree.
    flipped[20] ^= 1;
    std::string lying = good;
    lying[11] = 100;  // entry count beyond the file, trailer fixed below
    // The count ends at byte 11 and the checksum takes 20 bytes, so 32 is the least a file can
    // have; 31 is one short.
    Case cases[] = {{"short", good.substr(0, 31)}, {"bad sha1", flipped},
                    {"bad signature", "XXXX" + good.substr(4)}};
    for (const Case &c : cases) {
        write_file("bad", c.data);
        WorktreeIndex *bad = index_new();
        EXPECT_EQ(index_read_file(bad, path("bad").c_str(), 1), -1) << c.what;
        index_free(bad);
    }
    // A count that overruns the file fails even with a valid checksum.
    std::string body = lying.substr(0, lying.size() - 20);
    unsigned char digest[20];
    // Goes in as the room in digest and comes out as the bytes written.
    gsize len = 20;
    GChecksum *sum = g_checksum_new(G_CHECKSUM_SHA1);
    g_checksum_update(sum, (const guchar *)body.data(), body.size());
    g_checksum_get_digest(sum, digest, &len);
    g_checksum_free(sum);
    write_file("bad", body + std::string((char *)digest, 20));
    WorktreeIndex *bad = index_new();
    EXPECT_EQ(index_read_file(bad, path("bad").c_str(), 1), -1);
    index_free(bad);
}

TEST_F(IndexFileTest, WriteWithoutModifierFailsAndKeepsOldFile)
{
    WorktreeIndex *index = index_new();
    index_ensure_initialised(index, 0);
    index->carries_modifiers = TRUE;
    // The entry gets no modifier although the index says it carries them, and that makes the write
    // fail.
    index_add_entry(index, index_entry_new("f", INDEX_MODE_FILE), 3);
    write_file("index", "old");
    EXPECT_EQ(update_index_file(index, path("index").c_str()), -1);
    EXPECT_EQ(read_file("index"), "old");
    index_free(index);
}

}  // namespace
