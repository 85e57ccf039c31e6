// The blocks of a new version copied ahead from the local file, on
// several threads: a block counts as in place only when the bytes written
// for it hash to its id, whatever the local file holds or does meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../daemon/tmp-dir.h"
#include "common/store/fs-file.h"
#include "common/utils/ids.h"
#include "repo-block-in-place.h"
#include "repo-block-prefill.h"
#include "repo-block-shelf.h"
#include "tests/support/random-bytes.h"

// Named: the test files of this folder are built as one unit.
namespace block_prefill_tests {

const gint64 kBlock = 64 * 1024;
const int kBlocks = 12;

std::string random_bytes(size_t n, guint32 seed)
{
    return seeded_random_bytes(n, seed);
}

std::string sha1_hex(const std::string &bytes)
{
    unsigned char raw[20];
    EVP_Digest(bytes.data(), bytes.size(), raw, NULL, EVP_sha1(), NULL);
    char hex[41];
    drov_bytes_to_hex(raw, 20, hex);
    return hex;
}

// What happens to the local file before the prefill starts, and which of
// the new version's blocks are then in place.
struct PrefillCase {
    const char *what;
    std::function<void(std::string &local)> change;  // NULL: left alone
    bool by_id;  // the replaced version's blocks are offered by id too
    std::vector<int> missing;  // besides blocks 1 and 3, whose bytes are new
};

void PrintTo(const PrefillCase &c, std::ostream *os)
{
    *os << c.what;
}

struct PrefillTest : ::testing::Test {
    TmpDir dir;
    std::string old_bytes = random_bytes(kBlocks * kBlock, 5);
    std::string new_bytes = old_bytes;
    std::vector<gint64> offsets, sizes;
    DrovFsFile *file = nullptr;

    void SetUp() override
    {
        // Blocks 1 and 3 have new bytes; block 9 holds what block 1 held
        // (moved), and block 11 repeats block 0.
        new_bytes.replace(1 * kBlock, kBlock, random_bytes(kBlock, 4));
        new_bytes.replace(3 * kBlock, kBlock, random_bytes(kBlock, 6));
        new_bytes.replace(9 * kBlock, kBlock, old_bytes.substr(1 * kBlock, kBlock));
        new_bytes.replace(11 * kBlock, kBlock, new_bytes.substr(0, kBlock));
        file = drov_fs_file_new_empty(1);
        file->file_size = (gint64)new_bytes.size();
        file->n_blocks = kBlocks;
        file->blk_sha1s = g_new0(char *, kBlocks);
        for (int k = 0; k < kBlocks; k++) {
            file->blk_sha1s[k] = g_strdup(sha1_hex(new_bytes.substr(k * kBlock, kBlock)).c_str());
            offsets.push_back(k * kBlock);
            sizes.push_back(kBlock);
        }
    }
    void TearDown() override { drov_fs_file_unref(file); }

    std::string block(const std::string &bytes, int k) { return bytes.substr(k * kBlock, kBlock); }

    // The old version's blocks by id, where the local file has them.
    RepoBlockShelf *replaced(const std::string &local)
    {
        RepoBlockShelf *shelf = repo_block_shelf_new();
        GHashTable *spots = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        for (int k = 0; k < kBlocks; k++) {
            RepoBlockSpot *spot = g_new0(RepoBlockSpot, 1);
            *spot = {k * kBlock, kBlock, {0}};
            std::string id = sha1_hex(block(old_bytes, k));
            drov_hex_to_bytes(id.c_str(), spot->sha1, 20);
            g_hash_table_insert(spots, g_strdup(id.c_str()), spot);
        }
        repo_block_shelf_add(shelf, local.c_str(), spots);
        g_hash_table_destroy(spots);
        return shelf;
    }

    GHashTable *first_uses()
    {
        GHashTable *first = g_hash_table_new(g_str_hash, g_str_equal);
        for (int k = kBlocks - 1; k >= 0; k--)
            g_hash_table_insert(first, file->blk_sha1s[k], GINT_TO_POINTER(k));
        return first;
    }
};

struct BlockPrefillTest : PrefillTest, ::testing::WithParamInterface<PrefillCase> {};

TEST_P(BlockPrefillTest, BlocksInPlaceHoldTheirIdsBytes)
{
    const PrefillCase &c = GetParam();
    std::string local = dir.sub("local.bin"), target = dir.sub("new.part");
    write_file(local, old_bytes);
    if (c.change)
        c.change(local);
    RepoInPlace *in_place = repo_in_place_new(local.c_str(), file, sizes.data());
    RepoBlockShelf *shelf = c.by_id ? replaced(local) : nullptr;
    GHashTable *first = first_uses();
    int fd = open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    gint idle = 3, stop = 0;
    RepoPrefillSource src = {shelf, in_place, file, offsets.data(), sizes.data()};
    RepoPrefill *p = repo_prefill_start(&src, 0, first, fd, &idle, 3, &stop);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(repo_prefill_covers(p, 11)) << "a repeated block is copied from its first place";
    std::vector<int> missing = c.missing;
    missing.push_back(1);
    missing.push_back(3);
    for (int k = 0; k < 11; k++) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(repo_prefill_covers(p, k));
        bool expected = std::find(missing.begin(), missing.end(), k) == missing.end();
        EXPECT_EQ(repo_prefill_take(p, k), expected);
        EXPECT_EQ(repo_prefill_failed(p, k), !expected);
    }
    repo_prefill_free(p);
    EXPECT_EQ(idle, 3) << "every idle worker's unit is given back";
    std::string written = read_file(target);
    written.resize(new_bytes.size());
    for (int k = 0; k < 11; k++) {
        if (std::find(missing.begin(), missing.end(), k) == missing.end()) {
            EXPECT_TRUE(block(written, k) == block(new_bytes, k)) << "block " << k;
        }
    }
    close(fd);
    g_hash_table_destroy(first);
    repo_block_shelf_free(shelf);
    repo_in_place_free(in_place);
}

void overwrite(const std::string &path, gint64 at, const std::string &bytes)
{
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), (ssize_t)bytes.size());
    close(fd);
}

const PrefillCase kCases[] = {
    // Block 9 (moved) has no old bytes at its offset: only by id.
    {"left_alone_in_place_only", nullptr, false, {9}},
    {"left_alone_by_id_too", nullptr, true, {}},
    {"bytes_changed_behind_the_stat",
     [](std::string &p) { overwrite(p, 6 * kBlock + 100, "edited"); }, true, {6}},
    {"block_moved_and_its_old_place_edited",
     [](std::string &p) { overwrite(p, 1 * kBlock + 7, "edited"); }, true, {9}},
    {"local_file_short",
     [](std::string &p) { ASSERT_EQ(truncate(p.c_str(), 7 * kBlock + 10), 0); }, false,
     {7, 8, 9, 10}},
    {"local_file_gone", [](std::string &p) { unlink(p.c_str()); }, true,
     {0, 2, 4, 5, 6, 7, 8, 9, 10}},
};

INSTANTIATE_TEST_SUITE_P(Prefill, BlockPrefillTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PrefillCase> &info) {
                             return std::string(info.param.what);
                         });

// An update in place that fell back to a temporary file staged the blocks
// its local file lacked: those come from the stage, a block the old
// version had there too (its bytes changed behind the stat) included,
// while the others are still copied from the local file.
TEST_F(PrefillTest, StagedBlocksComeFromTheStage)
{
    std::string local = dir.sub("local.bin"), target = dir.sub("new.part");
    write_file(local, old_bytes);
    overwrite(local, 6 * kBlock + 100, "edited");
    RepoInPlace *in_place = repo_in_place_new(local.c_str(), file, sizes.data());
    int stage = repo_in_place_stage_fd(in_place);
    ASSERT_GE(stage, 0);
    for (int k : {1, 3, 6}) {
        std::string bytes = block(new_bytes, k);
        ASSERT_EQ(pwrite(stage, bytes.data(), bytes.size(), k * kBlock), (ssize_t)bytes.size());
        repo_in_place_staged(in_place, k);
    }
    RepoBlockShelf *shelf = replaced(local);
    GHashTable *first = first_uses();
    int fd = open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    gint idle = 3, stop = 0;
    RepoPrefillSource src = {shelf, in_place, file, offsets.data(), sizes.data()};
    RepoPrefill *p = repo_prefill_start(&src, 0, first, fd, &idle, 3, &stop);
    ASSERT_NE(p, nullptr);
    for (int k = 0; k < 11; k++)
        EXPECT_TRUE(repo_prefill_take(p, k)) << "block " << k;
    repo_prefill_free(p);
    std::string written = read_file(target);
    EXPECT_TRUE(written.substr(0, 11 * kBlock) == new_bytes.substr(0, 11 * kBlock));
    close(fd);
    g_hash_table_destroy(first);
    repo_block_shelf_free(shelf);
    repo_in_place_free(in_place);
}

// The user writes into the local file while its blocks are copied: a
// block taken as in place holds exactly its id's bytes, never a mix of the
// two versions of the region being written.
TEST_F(PrefillTest, LocalFileWrittenDuringTheCopy)
{
    std::string local = dir.sub("local.bin"), target = dir.sub("new.part");
    write_file(local, old_bytes);
    std::string other = random_bytes(kBlock, 9);
    for (int round = 0; round < 5; round++) {
        SCOPED_TRACE(round);
        overwrite(local, 0, old_bytes);
        RepoInPlace *in_place = repo_in_place_new(local.c_str(), file, sizes.data());
        GHashTable *first = first_uses();
        int fd = open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::atomic<bool> done{false};
        std::thread writer([&] {
            for (int i = 0; !done.load(); i++)
                for (int k : {2, 5, 8})
                    overwrite(local, k * kBlock, i % 2 ? other : block(old_bytes, k));
        });
        gint idle = 3, stop = 0;
        RepoPrefillSource src = {nullptr, in_place, file, offsets.data(), sizes.data()};
        RepoPrefill *p = repo_prefill_start(&src, 0, first, fd, &idle, 3, &stop);
        ASSERT_NE(p, nullptr);
        std::vector<bool> taken(kBlocks, false);
        for (int k = 0; k < 11; k++)
            taken[k] = repo_prefill_take(p, k);
        done = true;
        writer.join();
        repo_prefill_free(p);
        std::string written = read_file(target);
        written.resize(new_bytes.size());
        for (int k = 0; k < 11; k++) {
            if (taken[k]) {
                EXPECT_TRUE(block(written, k) == block(new_bytes, k)) << "block " << k;
            }
        }
        EXPECT_TRUE(taken[0] && taken[4] && taken[6]) << "blocks nobody wrote are copied";
        close(fd);
        g_hash_table_destroy(first);
        repo_in_place_free(in_place);
    }
}

// A block longer than one read of the copy (a MiB): its pieces land at
// their offsets, and a byte changed in a later piece fails the whole block.
TEST(CopySpotTest, BlockOfManyReadsIsCopiedWholeOrRefused)
{
    TmpDir dir;
    const std::string bytes = random_bytes(3 << 20, 9);
    const gint64 offset = 1000, len = (2 << 20) + 12345;  // three reads
    const std::string block = bytes.substr((size_t)offset, (size_t)len);
    RepoBlockSpot spot = {offset, len, {0}};
    ASSERT_EQ(drov_hex_to_bytes(sha1_hex(block).c_str(), spot.sha1, 20), 0);
    for (bool spoiled : {false, true}) {
        SCOPED_TRACE(spoiled ? "a byte changed in the last read" : "as recorded");
        std::string local = bytes;
        if (spoiled)
            local[(size_t)(offset + len - 10)] ^= 1;
        const std::string from_path = dir.sub("from.bin"), to_path = dir.sub("to.bin");
        ASSERT_TRUE(
            g_file_set_contents(from_path.c_str(), local.data(), (gssize)local.size(), NULL));
        int from = open(from_path.c_str(), O_RDONLY);
        int to = open(to_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        EXPECT_EQ(repo_copy_spot(from, &spot, to, 7), spoiled ? -1 : 0);
        std::string written(local.size(), '\0');
        gssize n = pread(to, written.data(), written.size(), 0);
        close(from);
        close(to);
        if (!spoiled) {
            ASSERT_EQ(n, 7 + len);
            EXPECT_TRUE(written.compare(7, (size_t)len, block) == 0);
        }
    }
}

}  // namespace block_prefill_tests
