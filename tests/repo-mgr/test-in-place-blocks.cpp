// A change written in place reaches the worktree as the blocks that hold
// changed bytes: every other block is copied from the local file, by its id
// where the old version had it, else from the same offset, whose bytes must
// hash to the new id. A large file no one holds open takes the change into
// its own blocks instead of a copy. A local file whose bytes changed behind
// an unchanged stat gets those blocks fetched; an encrypted library
// fetches as before.
#include "repo-fixture.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "common/store/block-mgr.h"
#include "common/store/crypt.h"
#include "common/store/fs-file.h"
#include "common/store/fs-mgr.h"
#include "common/utils/file-ops.h"
#include "common/utils/ids.h"
#include "common/worktree/checkout.h"
#include "repo-checkout.h"

namespace {

typedef std::map<std::string, std::string> Files;
const char *kRepo = "4d5e6f7a-8b9c-4d0e-8f1a-2b3c4d5e6f7a";
const char *kName = "big.bin";
// Blocks of 32-128 KiB: a few MiB are many of them.
const int kBlockSize = 64 * 1024;
const size_t kChangeLen = 20000;
// Beyond 16 MiB, a file's blocks are fetched a few at a time.
const size_t kLarge = 20 << 20, kMedium = 4 << 20;

enum class Where { kStart, kMiddle, kEnd, kAcrossACut };

struct InPlaceCase {
    const char *name;
    size_t size;       // of the old version
    Where where;       // of the change
    size_t grown = 0;  // bytes the new version has beyond the old one
    // The local file's bytes change behind an unchanged stat.
    bool touched_behind = false;
    // The user writes into it while the first block is fetched.
    bool touched_during = false;
    // Its folder moves while the first block is fetched: written again.
    bool moved_during = false;
    bool encrypted = false;
    size_t shifted = 0;  // at least this many blocks have new ids and no changed bytes
    bool held_open = false;  // a reader holds the local file open through the checkout
    // The new version goes into the local file itself (it keeps its inode),
    // else into a temporary file that replaces it.
    bool in_place = false;
    bool write_fails = false;  // the first write into the local file fails (an I/O error)
};

void PrintTo(const InPlaceCase &c, std::ostream *os)
{
    *os << c.name;
}

std::string random_bytes(size_t n, guint32 seed)
{
    std::string out(n, '\0');
    GRand *r = g_rand_new_with_seed(seed);
    for (size_t i = 0; i + 4 <= n; i += 4) {
        guint32 x = g_rand_int(r);
        memcpy(&out[i], &x, 4);
    }
    g_rand_free(r);
    return out;
}

struct Block {
    std::string id;
    size_t offset, size;
};

typedef std::pair<size_t, size_t> Range;  // [first, second)

bool overlaps(const Block &b, const Range &r)
{
    return b.offset < r.second && r.first < b.offset + b.size;
}

// Writes bytes over path at offset, in place.
void overwrite(const std::string &path, size_t offset, const std::string &bytes)
{
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), (off_t)offset), (ssize_t)bytes.size());
    close(fd);
}

// The same, with the file's times put back: its stat is the one the index
// knows.
void overwrite_behind_stat(const std::string &path, size_t offset, const std::string &bytes)
{
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    overwrite(path, offset, bytes);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Fails the first `left` writes into the file at `path` with EIO; the
// file gets the second name `kept` then, so that it can be read once the
// checkout is over.
struct WriteFault {
    static std::string path, kept;
    static std::atomic<int> left;

    static ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset)
    {
        g_autofree char *proc = g_strdup_printf("/proc/self/fd/%d", fd);
        g_autofree char *to = g_file_read_link(proc, NULL);
        if (to && path == to && left.load() > 0) {
            left--;
            link(path.c_str(), kept.c_str());
            errno = EIO;
            return -1;
        }
        return drov_system_file_ops.pwrite(fd, buf, count, offset);
    }
};
std::string WriteFault::path, WriteFault::kept;
std::atomic<int> WriteFault::left{0};

struct InPlaceTest : RepoFixture, ::testing::WithParamInterface<InPlaceCase> {
    std::string wt = wt_parent + "/lib";
    unsigned char key[32], iv[16];

    std::string commit_file(const char *folder, const std::string &content, const std::string &parent,
                            std::string *root)
    {
        g_mkdir_with_parents(dir.sub(folder).c_str(), 0755);
        std::string path = dir.sub(folder) + "/" + kName;
        write_tree_file(path, content);
        // An old time: the checkout's copy is not racily clean, so that only
        // its stat vouches for it (its content is not hashed).
        struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        *root = index_tree(kRepo, folder);
        return make_commit(kRepo, *root, parent);
    }

    // The file's blocks where the plain version puts them.
    std::vector<Block> blocks_of(const std::string &root)
    {
        GError *error = NULL;
        g_autofree char *id =
            drov_fs_manager_path_to_file_id(s->fs_mgr, kRepo, 1, root.c_str(), kName, &error);
        g_clear_error(&error);
        DrovFsFile *file = id ? drov_fs_manager_get_file(s->fs_mgr, kRepo, 1, id) : NULL;
        std::vector<Block> out;
        size_t at = 0;
        for (uint32_t i = 0; file && i < file->n_blocks; i++) {
            BlockMetadata *md = drov_block_manager_stat_block(s->block_mgr, kRepo, 1, file->blk_sha1s[i]);
            size_t size = md ? (size_t)md->size : 0;
            g_free(md);
            out.push_back({file->blk_sha1s[i], at, size});
            at += size;
        }
        if (file)
            drov_fs_file_unref(file);
        return out;
    }

    // Blocks are stored encrypted with the library's key from here on.
    void use_encryption()
    {
        for (int i = 0; i < 32; i++)
            key[i] = (unsigned char)(i * 5 + 3);
        memset(iv, 0x3c, sizeof(iv));
        crypt = drovik_crypt_new(2, key, iv);
    }

    void give_key(DrovRepo *repo)
    {
        char hex_key[65], hex_iv[33];
        drov_bytes_to_hex(key, 32, hex_key);
        drov_bytes_to_hex(iv, 16, hex_iv);
        ASSERT_EQ(drov_repo_manager_set_repo_keys(mgr(), kRepo, hex_key, hex_iv), 0);
        memcpy(repo->enc_key, key, 32);
        memcpy(repo->enc_iv, iv, 16);
    }

    void TearDown() override
    {
        drovik_crypt_free(crypt);
        crypt = nullptr;
        RepoFixture::TearDown();
    }
};

// Where the change goes in a file with the old version's blocks.
size_t change_at(Where where, const std::vector<Block> &old_blocks, size_t size)
{
    switch (where) {
    case Where::kStart:
        return 0;
    case Where::kEnd:
        return size - kChangeLen;
    case Where::kAcrossACut: {
        const Block &b = old_blocks[old_blocks.size() / 2];
        return b.offset - kChangeLen / 2;
    }
    case Where::kMiddle:
    default:
        return size / 2;
    }
}

TEST_P(InPlaceTest, FetchesOnlyTheBlocksWithChangedBytes)
{
    const InPlaceCase &c = GetParam();
    s->fs_mgr->block_size = kBlockSize;
    if (c.encrypted)
        use_encryption();
    std::string old = random_bytes(c.size, 21), root1, root2;
    std::string c1 = commit_file("remote1", old, "", &root1);
    DrovRepo *repo = add_repo(kRepo, c1, wt);
    if (c.encrypted)
        give_key(repo);
    clone_to(repo, c1);
    std::vector<Block> old_blocks = blocks_of(root1);
    ASSERT_GT(old_blocks.size(), 8u);

    std::vector<Range> dirty;
    std::string changed = old + random_bytes(c.grown, 23);
    size_t at = change_at(c.where, old_blocks, c.size);
    changed.replace(at, kChangeLen, random_bytes(kChangeLen, 22));
    dirty.push_back({at, at + kChangeLen});
    dirty.push_back({c.size, changed.size()});
    std::string c2 = commit_file("remote2", changed, c1, &root2);
    std::vector<Block> blocks = blocks_of(root2);
    std::set<std::string> old_ids;
    for (const Block &b : old_blocks)
        old_ids.insert(b.id);

    // The blocks after the change that have new ids and none of the changed
    // bytes, made by the chunker's shifted cuts: only the same offsets of
    // the local file hold their bytes.
    std::vector<const Block *> shifted;
    for (const Block &b : blocks)
        if (b.offset >= at + kChangeLen && !old_ids.count(b.id) && b.offset + b.size <= c.size)
            shifted.push_back(&b);
    ASSERT_GE(shifted.size(), c.shifted) << "the change moves fewer cuts than the case needs";
    std::string full = wt + "/" + kName;
    std::once_flag touched;
    const std::string mark = "edited locally";
    std::string local = old;  // the user's version, as the checkout ends
    if (c.touched_behind) {
        size_t where = shifted[0]->offset + 10;
        overwrite_behind_stat(full, where, mark);
        local.replace(where, mark.size(), mark);
        dirty.push_back({where, where + mark.size()});
    }
    Range during = {0, 0};
    if (c.touched_during) {
        // Far after the change, written when the first block is sent.
        size_t far = c.size - 3 * kBlockSize;
        during = {far, far + mark.size()};
        source.before_send = [&, far](const std::string &) {
            std::call_once(touched, [&] { overwrite(full, far, mark); });
        };
        local.replace(far, mark.size(), mark);
        dirty.push_back({far, far + mark.size()});
    }

    // A reader holding the local file open keeps the change out of it: it
    // goes through a temporary file, and the reader's file stays the old
    // version, whole.
    int held = c.held_open ? open(full.c_str(), O_RDONLY) : -1;
    if (c.held_open) {
        ASSERT_GE(held, 0);
    }
    struct stat before;
    ASSERT_EQ(stat(full.c_str(), &before), 0);
    if (c.moved_during) {
        // The checkout's temporary file leaves its path after the blocks
        // ahead were copied into it; the file is then written again from
        // the start into a new one, which gets the same descriptor number.
        g_autofree char *tmp = checkout_temp_path(full.c_str());
        std::string away = wt + "/.away" CHECKOUT_TEMP_SUFFIX, from = tmp;
        source.before_send = [&, from, away](const std::string &) {
            std::call_once(touched, [&] { ASSERT_EQ(rename(from.c_str(), away.c_str()), 0); });
        };
    }

    // The failed write's block gets its old bytes back, and the file its
    // time: the change then goes through a temporary file, and the old
    // file, kept here by a second name, is the old version whole.
    DrovFileOps faulty = drov_system_file_ops;
    std::string kept = wt_parent + "/old-version";
    if (c.write_fails) {
        WriteFault::path = full;
        WriteFault::kept = kept;
        WriteFault::left = 1;
        faulty.pwrite = WriteFault::pwrite;
        drov_file_ops_set_for_tests(&faulty);
    }

    std::set<std::string> expected;
    for (const Block &b : blocks)
        for (const Range &r : dirty)
            if (c.encrypted || overlaps(b, r))
                expected.insert(b.id);
    source.fetched = 0;
    int result = checkout(repo, c2);
    if (c.write_fails) {
        drov_file_ops_set_for_tests(NULL);
        EXPECT_EQ(WriteFault::left.load(), 0) << "a write into the file failed";
        EXPECT_TRUE(read_file(kept) == old) << "the old version is back whole";
        unlink(kept.c_str());
    }
    ASSERT_EQ(result, REPO_CHECKOUT_DONE);
    struct stat after;
    ASSERT_EQ(stat(full.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, c.in_place) << "written in place";
    g_autofree char *journals = drov_repo_manager_patch_journal_dir(mgr());
    EXPECT_TRUE(files_below(journals).empty()) << "the writing's journal went with it";
    if (held >= 0) {
        std::string seen(old.size(), '\0');
        EXPECT_EQ(pread(held, &seen[0], seen.size(), 0), (ssize_t)seen.size());
        EXPECT_TRUE(seen == old) << "the reader's file is the old version";
        close(held);
    }
    Files files = files_below(wt);
    EXPECT_TRUE(files[kName] == changed) << "the new version, whole";
    files.erase(kName);
    // A user's edit is kept beside it, whole; bytes behind a stat that
    // vouches for them are not the user's.
    ASSERT_EQ(files.size(), c.touched_during ? 1u : 0u);
    if (!files.empty()) {
        EXPECT_TRUE(files.begin()->second == local);
    }
    if (c.moved_during)
        return;  // fetched twice
    // The unchanged blocks are copied beside the fetches: the copy may have
    // taken the blocks of an edit made during the download before the edit,
    // when their bytes were still the old version's.
    size_t copied_before_edit = 0;
    for (const Block &b : blocks)
        if (overlaps(b, during) && !overlaps(b, dirty[0]) && !overlaps(b, dirty[1]))
            copied_before_edit++;
    int fetched = source.fetched.load();
    EXPECT_TRUE(fetched == (int)expected.size() ||
                fetched == (int)(expected.size() - copied_before_edit))
        << fetched << " fetched of " << blocks.size() << " blocks, " << expected.size()
        << " with changed bytes";
}

const InPlaceCase kCases[] = {
    {.name = "middle", .size = kLarge, .where = Where::kMiddle, .shifted = 1, .in_place = true},
    // Smaller files are written whole.
    {.name = "middle_of_a_medium_file", .size = kMedium, .where = Where::kMiddle, .shifted = 1},
    {.name = "start", .size = kLarge, .where = Where::kStart, .in_place = true},
    {.name = "end", .size = kLarge, .where = Where::kEnd, .in_place = true},
    {.name = "across_a_cut", .size = kLarge, .where = Where::kAcrossACut,
     .shifted = 1, .in_place = true},
    // Blocks past the local file's end, and the one across it, are fetched.
    {.name = "local_file_shorter", .size = kLarge, .where = Where::kMiddle,
     .grown = 300000, .shifted = 1},
    {.name = "local_file_shorter_medium", .size = kMedium, .where = Where::kMiddle,
     .grown = 300000, .shifted = 1},
    // The bytes of a block copied from the same offset no longer hash to
    // its id: it is fetched, and no wrong byte reaches the new version.
    {.name = "local_bytes_changed_behind_its_stat", .size = kLarge, .where = Where::kAcrossACut,
     .touched_behind = true, .shifted = 1, .in_place = true},
    {.name = "local_bytes_changed_behind_its_stat_medium", .size = kMedium, .where = Where::kMiddle,
     .touched_behind = true, .shifted = 1},
    // The block fetched for the file itself is not fetched again for the
    // temporary file that keeps the user's edit apart.
    {.name = "local_bytes_changed_during_the_download", .size = kLarge, .where = Where::kMiddle,
     .touched_during = true, .shifted = 1},
    // Blocks copied from the same offsets into the first temporary file are
    // not taken for the second one's: copied again, or fetched.
    {.name = "temporary_file_moved_during_the_download", .size = kLarge, .where = Where::kMiddle,
     .moved_during = true, .shifted = 1, .held_open = true},
    // Nothing of the new version stays in the file: its old bytes go back.
    {.name = "write_into_the_file_fails", .size = kLarge, .where = Where::kMiddle,
     .shifted = 1, .write_fails = true},
    {.name = "local_file_held_open_by_a_reader", .size = kLarge, .where = Where::kMiddle,
     .shifted = 1, .held_open = true},
    // Block ids hash the ciphertext: every block is fetched.
    {.name = "encrypted", .size = kLarge, .where = Where::kMiddle, .encrypted = true},
};

INSTANTIATE_TEST_SUITE_P(Changes, InPlaceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InPlaceCase> &info) { return info.param.name; });

}  // namespace
