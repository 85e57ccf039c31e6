#include "store-fixture.h"

#include "common/store/cdc-worker.h"
#include "common/store/commit-mgr.h"
#include "common/store/crypt.h"
#include "common/store/flush-list.h"
#include "common/store/fresh-objects.h"
#include "common/store/index-blocks.h"
#include "common/store/index-pool.h"
#include "common/store/obj-batch.h"
#include "common/utils/ids.h"

#include <openssl/evp.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <vector>

namespace {

// Chunk lengths from cdc_oracle.py (an independent model of the rolling
// hash): python3 cdc_oracle.py 20000 256 1024 2048
const std::vector<uint32_t> kOracleLens = {2048, 836, 389, 365, 1089, 552, 2028,
                                           768, 2048, 568, 690, 748, 875, 337,
                                           621, 1879, 557, 2048, 625, 470, 459};

// Chunks in the order the callback saw them (workers may see them out of
// file order).
struct Recorder {
    std::mutex mutex;
    std::vector<uint32_t> lens;
    std::vector<uint64_t> offsets;
};

int record_chunk(const char *, int, CdcChunk *chunk, DrovikCrypt *, uint8_t *id,
                 gboolean, void *data)
{
    auto *r = static_cast<Recorder *>(data);
    EVP_Digest(chunk->block_buf, chunk->len, id, NULL, EVP_sha1(), NULL);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->lens.push_back(chunk->len);
    r->offsets.push_back(chunk->offset);
    return 0;
}

class CdcTest : public StoreTest {};

TEST_F(CdcTest, TablesAndWindowFingerprint)
{
    // A 48-byte window's fingerprint is its last four bytes, big-endian.
    std::string w = prng_bytes(48);
    uint32_t fp = cdc_window_fingerprint((const uint8_t *)w.data());
    const auto *u = (const uint8_t *)w.data() + 44;
    EXPECT_EQ(fp, (uint32_t)u[0] << 24 | u[1] << 16 | u[2] << 8 | u[3]);
    EXPECT_EQ(cdc_slide_fingerprint(0, 0, 0), 0u);
}

TEST_F(CdcTest, CutPointsMatchOracle)
{
    std::string file = path("input");
    write_file(file, prng_bytes(20000));
    Recorder r;
    CdcFileJob job{};
    job.min_chunk_size = 256;
    job.avg_chunk_size = 1024;
    job.max_chunk_size = 2048;
    job.write_block = record_chunk;
    job.user_data = &r;
    ASSERT_EQ(cdc_chunk_path(file.c_str(), &job, NULL, TRUE), 0);
    EXPECT_EQ(r.lens, kOracleLens);
    EXPECT_EQ(job.content_size, 20000u);
    EXPECT_EQ(job.chunk_count, kOracleLens.size());
    uint64_t off = 0;
    for (size_t i = 0; i < r.lens.size(); i++) {
        EXPECT_EQ(r.offsets[i], off);
        off += r.lens[i];
    }
    // The whole-file digest is the SHA-1 of the raw block ids in order.
    uint8_t digest[20];
    EVP_Digest(job.block_sha1s, 20 * job.chunk_count, digest, NULL, EVP_sha1(), NULL);
    EXPECT_EQ(memcmp(digest, job.content_digest, 20), 0);
    cdc_file_job_clear(&job);
}

TEST_F(CdcTest, SizesAndBounds)
{
    EXPECT_EQ(chunk_size_for_file_size((1ULL << 31) - 1), 1048576u);
    EXPECT_EQ(chunk_size_for_file_size(1ULL << 31), 2097152u);
    EXPECT_EQ(chunk_size_for_file_size(1ULL << 32), 4194304u);
    EXPECT_EQ(chunk_size_for_file_size(1ULL << 33), 8388608u);
    struct {
        int configured;
        uint32_t avg;
    } cases[] = {{0, 8388608}, {1023, 8388608}, {1024, 1024}, {1048576, 1048576},
                 {INDEX_MAX_BLOCK_SIZE + 1, 8388608}, {-5, 8388608}};
    for (auto &c : cases) {
        CdcFileJob job{};
        index_block_sizes(c.configured, &job);
        EXPECT_EQ(job.avg_chunk_size, c.avg) << c.configured;
        EXPECT_EQ(job.min_chunk_size, job.avg_chunk_size == 8388608 ? 6291456u : c.avg / 2);
    }
    // A window that would start before the buffer is refused.
    std::string file = path("small");
    write_file(file, prng_bytes(100));
    Recorder r;
    CdcFileJob job{};
    job.min_chunk_size = 16;
    job.avg_chunk_size = 64;
    job.max_chunk_size = 128;
    job.write_block = record_chunk;
    job.user_data = &r;
    EXPECT_EQ(cdc_chunk_path(file.c_str(), &job, NULL, TRUE), -1);
    cdc_file_job_clear(&job);
}

class IndexTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        bm = drov_block_manager_new(data_dir.c_str(), path("tmpfiles").c_str());
        fs = drov_fs_manager_new(data_dir.c_str(), bm);
        ASSERT_NE(fs, nullptr);
        worktree = path("wt");
        ASSERT_EQ(mkdir(worktree.c_str(), 0700), 0);
    }
    void TearDown() override
    {
        drov_fs_manager_free(fs);
        drov_block_manager_free(bm);
        StoreTest::TearDown();
    }
    // Indexes one file; returns its hex id or "" on failure.
    std::string index(const std::string &p, DrovikCrypt *crypt = NULL,
                      gboolean use_cdc = TRUE)
    {
        uint8_t id[20];
        gint64 size = -1;
        if (drov_fs_manager_index_blocks(fs, kRepo, 1, p.c_str(), id, &size, crypt,
                                         TRUE, use_cdc) < 0)
            return "";
        char hex[41];
        drov_bytes_to_hex(id, 20, hex);
        return hex;
    }
    // Reassembles a file from its file object and blocks.
    std::string read_back(const std::string &file_id, DrovikCrypt *crypt = NULL)
    {
        DrovFsFile *f = drov_fs_manager_get_file(fs, kRepo, 1, file_id.c_str());
        if (!f)
            return "<no file object>";
        std::string out;
        for (uint32_t i = 0; i < f->n_blocks; i++) {
            std::string block = read_file(path(std::string("storage/blocks/") + kRepo + "/" +
                                               std::string(f->blk_sha1s[i], 2) + "/" +
                                               (f->blk_sha1s[i] + 2)));
            if (crypt) {
                char *plain = NULL;
                int len = 0;
                if (drovik_decrypt(&plain, &len, block.data(), (int)block.size(), crypt) < 0)
                    return "<bad block>";
                block.assign(plain, len);
                g_free(plain);
            }
            out += block;
        }
        drov_fs_file_unref(f);
        return out;
    }
    int block_count() { return drov_block_manager_get_block_number(bm, kRepo, 1); }

    DrovBlockManager *bm = nullptr;
    DrovFSManager *fs = nullptr;
    std::string worktree;
};

TEST_F(IndexTest, TreeRoundTripPlainAndEncrypted)
{
    fs->block_size = 4096;  // chunks of 2 KiB to 8 KiB
    unsigned char key[32], iv[16];
    drovik_derive_key_and_iv("pw", 2, 2, NULL, key, iv);
    DrovikCrypt *crypt = drovik_crypt_new(2, key, iv);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.bin", prng_bytes(100000, 1)},
        {"small.txt", "hello"},
        {"exact.bin", prng_bytes(8192, 2)},
        {"repeat.bin", std::string(50000, 'z')},
    };
    for (DrovikCrypt *c : {(DrovikCrypt *)NULL, crypt}) {
        for (auto &[name, content] : files) {
            SCOPED_TRACE(name);
            std::string p = worktree + "/" + name;
            write_file(p, content);
            std::string id = index(p, c);
            ASSERT_EQ(id.size(), 40u);
            EXPECT_EQ(read_back(id, c), content);
            // Indexing again gives the same id and writes nothing new.
            int before = block_count();
            EXPECT_EQ(index(p, c), id);
            EXPECT_EQ(block_count(), before);
        }
    }
    drovik_crypt_free(crypt);
    gboolean io_error;
    DrovFsFile *f = drov_fs_manager_get_file(fs, kRepo, 1, index(worktree + "/a.bin").c_str());
    ASSERT_NE(f, nullptr);
    ASSERT_GT(f->n_blocks, 5u);
    for (uint32_t i = 0; i < f->n_blocks; i++)
        EXPECT_TRUE(drov_block_manager_verify_block(bm, kRepo, 1, f->blk_sha1s[i], &io_error));
    // A flipped byte is found.
    std::string victim = path(std::string("storage/blocks/") + kRepo + "/" +
                              std::string(f->blk_sha1s[2], 2) + "/" + (f->blk_sha1s[2] + 2));
    std::string bytes = read_file(victim);
    bytes[bytes.size() / 2] ^= 1;
    write_file(victim, bytes);
    EXPECT_FALSE(drov_block_manager_verify_block(bm, kRepo, 1, f->blk_sha1s[2], &io_error));
    EXPECT_FALSE(io_error);
    drov_fs_file_unref(f);
}

TEST_F(IndexTest, EncryptedBlocksAreCiphertextNamedByTheirHash)
{
    fs->block_size = 4096;
    unsigned char key[32], iv[16];
    drovik_derive_key_and_iv("pw", 2, 3, std::string(64, '1').c_str(), key, iv);
    DrovikCrypt *crypt = drovik_crypt_new(3, key, iv);
    std::string p = worktree + "/f";
    write_file(p, "hello");
    std::string id = index(p, crypt);
    DrovFsFile *f = drov_fs_manager_get_file(fs, kRepo, 1, id.c_str());
    ASSERT_EQ(f->n_blocks, 1u);
    gboolean io_error;
    EXPECT_TRUE(drov_block_manager_verify_block(bm, kRepo, 1, f->blk_sha1s[0], &io_error));
    std::string stored = read_file(path(std::string("storage/blocks/") + kRepo + "/" +
                                        std::string(f->blk_sha1s[0], 2) + "/" +
                                        (f->blk_sha1s[0] + 2)));
    EXPECT_EQ(stored.size(), 16u);
    EXPECT_EQ(stored.find("hello"), std::string::npos);
    drov_fs_file_unref(f);
    drovik_crypt_free(crypt);
}

TEST_F(IndexTest, EmptyFileFixedSplitAndBadPaths)
{
    std::string empty = worktree + "/empty";
    write_file(empty, "");
    EXPECT_EQ(index(empty), std::string(40, '0'));
    EXPECT_EQ(block_count(), 0);

    fs->block_size = 4096;
    std::string p = worktree + "/exact";
    std::string content = prng_bytes(3 * 4096, 7);
    write_file(p, content);
    std::string id = index(p, NULL, FALSE);
    DrovFsFile *f = drov_fs_manager_get_file(fs, kRepo, 1, id.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->n_blocks, 3u);  // no short last block
    drov_fs_file_unref(f);
    EXPECT_EQ(read_back(id), content);

    EXPECT_EQ(index(worktree + "/missing"), "");
    EXPECT_EQ(index(worktree), "");
    // Refused at once rather than waited on for a writer.
    std::string fifo = worktree + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(index(fifo), "");
}

// A link in a worktree pointing at a private file is never read through:
// not by indexing (either split), nor by the content comparison's chunker.
TEST_F(IndexTest, SymbolicLinksAreNeverReadThrough)
{
    std::string secret = path("private.txt");
    write_file(secret, prng_bytes(5000, 3));
    std::string link = worktree + "/link";
    ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
    fs->block_size = 4096;
    EXPECT_EQ(index(link, NULL, TRUE), "");
    EXPECT_EQ(index(link, NULL, FALSE), "");
    DrovIndexFile file = {};
    file.path = link.c_str();
    EXPECT_EQ(drov_fs_manager_index_files(fs, kRepo, 1, &file, 1, NULL, TRUE, TRUE, 1), 1u);
    CdcFileJob job{};
    index_block_sizes(4096, &job);
    job.write_block = index_chunk_block;
    job.user_data = fs;
    EXPECT_EQ(cdc_chunk_path(link.c_str(), &job, NULL, TRUE), -1);
    cdc_file_job_clear(&job);
    EXPECT_EQ(block_count(), 0);
}

TEST_F(IndexTest, DefaultSizesAndRewritingBlocksLostInACrash)
{
    std::string p = worktree + "/big";
    write_file(p, prng_bytes(5 << 20, 3));
    std::string id = index(p);
    DrovFsFile *f = drov_fs_manager_get_file(fs, kRepo, 1, id.c_str());
    ASSERT_EQ(f->n_blocks, 1u);  // below the 6 MiB minimum
    // An empty block file (data lost before it reached the disk) is
    // written again on the next indexing.
    std::string block = path(std::string("storage/blocks/") + kRepo + "/" +
                             std::string(f->blk_sha1s[0], 2) + "/" + (f->blk_sha1s[0] + 2));
    write_file(block, "");
    drov_fs_file_unref(f);
    EXPECT_EQ(index(p), id);
    EXPECT_EQ(read_file(block).size(), 5u << 20);
}

// A changed file's blocks that the version it had already holds are not
// stored again (its commit's upload leaves them to the server, which has
// them): only the new blocks are stored and heard of. The file object
// still names every block; without a readable earlier version every block
// is stored.
struct HeldCase {
    const char *what;
    gboolean use_cdc;
    int held;  // 0: the earlier version, 1: an id with no object, 2: none
    gboolean batched = FALSE;  // through the batches a commit opens
};

class HeldBlocksTest : public IndexTest, public ::testing::WithParamInterface<HeldCase> {};

void note_stored(const char *block_id, void *data)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    static_cast<std::set<std::string> *>(data)->insert(block_id);
}

std::set<std::string> blocks_of(DrovFSManager *fs, const std::string &id)
{
    std::set<std::string> out;
    DrovFsFile *f = drov_fs_manager_get_file(fs, kRepo, 1, id.c_str());
    for (uint32_t i = 0; f && i < f->n_blocks; i++)
        out.insert(f->blk_sha1s[i]);
    drov_fs_file_unref(f);
    return out;
}

TEST_P(HeldBlocksTest, StoresOnlyTheBlocksTheHeldVersionLacks)
{
    const HeldCase &c = GetParam();
    fs->block_size = 4096;
    std::string p = worktree + "/big", content = prng_bytes(200000, 7);
    write_file(p, content);
    std::string old_id = index(p, NULL, c.use_cdc);
    ASSERT_NE(old_id, "");
    std::set<std::string> old_blocks = blocks_of(fs, old_id);
    ASSERT_GT(old_blocks.size(), 20u);
    // The upload of the earlier version took its blocks out of the store.
    ASSERT_EQ(drov_block_manager_remove_store(bm, kRepo), 0);
    ASSERT_EQ(block_count(), 0);
    content.replace(100000, 3000, prng_bytes(3000, 8));
    write_file(p, content);

    std::set<std::string> heard;
    DrovIndexNotes notes = {NULL, note_stored, &heard, NULL, NULL, NULL, NULL};
    if (c.batched) {
        notes.fs_objects = drov_obj_batch_open(fs->obj_store, kRepo, 1);
        notes.blocks = drov_block_manager_open_batch(bm, kRepo);
        ASSERT_TRUE(notes.fs_objects && notes.blocks);
    }
    const char *held = c.held == 0 ? old_id.c_str()
                       : c.held == 1 ? "0123456789abcdef0123456789abcdef01234567"
                                     : NULL;
    uint8_t raw[20];
    gint64 size = 0;
    ASSERT_EQ(drov_fs_manager_index_blocks_noted(fs, kRepo, 1, p.c_str(), raw, &size, NULL, TRUE,
                                                 c.use_cdc, &notes, held),
              0);
    drov_obj_batch_close(notes.fs_objects);
    drov_obj_batch_close(notes.blocks);
    char new_id[41];
    drov_bytes_to_hex(raw, 20, new_id);
    // A commit's file object stays in memory for its upload, as stored.
    GBytes *fresh = drov_fresh_objects_take(fs->fresh, kRepo, 1, new_id);
    EXPECT_EQ(fresh != NULL, c.batched);
    if (fresh) {
        gsize n = 0;
        const char *bytes = (const char *)g_bytes_get_data(fresh, &n);
        EXPECT_EQ(std::string(bytes, n),
                  read_file(path(std::string("storage/fs/") + kRepo + "/" +
                                 std::string(new_id, 2) + "/" + (new_id + 2))));
        g_bytes_unref(fresh);
    }
    std::set<std::string> expected;
    for (const std::string &b : blocks_of(fs, new_id))
        if (c.held != 0 || !old_blocks.count(b))
            expected.insert(b);
    ASSERT_FALSE(expected.empty());
    if (c.held == 0) {
        EXPECT_LT(expected.size(), old_blocks.size() / 2) << "a small change makes few new blocks";
    }
    std::set<std::string> stored;
    for (const std::string &b : blocks_of(fs, new_id))
        if (drov_block_manager_block_exists(bm, kRepo, 1, b.c_str()))
            stored.insert(b);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(block_count(), (int)expected.size());
    // The file object is the one indexing without a held version makes.
    EXPECT_EQ(index(p, NULL, c.use_cdc), std::string(new_id));
    EXPECT_EQ(read_back(new_id), content);
}

const HeldCase kHeldCases[] = {
    {"chunked", TRUE, 0},
    {"split", FALSE, 0},
    {"held_object_missing", TRUE, 1},
    {"nothing_held", TRUE, 2},
    {"chunked_batched", TRUE, 0, TRUE},
    {"split_batched", FALSE, 0, TRUE},
    {"nothing_held_batched", TRUE, 2, TRUE},
};

INSTANTIATE_TEST_SUITE_P(Index, HeldBlocksTest, ::testing::ValuesIn(kHeldCases),
                         [](const ::testing::TestParamInfo<HeldCase> &info) {
                             return std::string(info.param.what);
                         });

// A commit that sends its blocks from memory takes them before they are
// stored: indexing offers each new block as the bytes the store would hold
// (encrypted when the library is; their hash is the block's id), and a
// block taken is neither stored, noted for the flush nor heard of as
// stored. A block declined (here: past the taker's budget) is stored,
// noted and heard of as before. The bytes taken, stored later as the
// commit stores a block whose send failed, read back as the file. A large
// plain block of a file chunked on worker threads is handed over in the
// chunker's own buffer, which the chunker then never writes again: the
// bytes held are still the block's once the whole file is chunked.
struct TakeCase {
    const char *what;
    gboolean use_cdc;
    gboolean encrypted;
    gboolean batched;
    gboolean large;  // blocks of up to 1 MiB, on worker threads
};

struct Taker {
    std::mutex lock;
    size_t budget;
    size_t held = 0;
    CdcBufPool *pool = cdc_buf_pool_new(4 << 20);
    int adopted = 0;
    std::map<std::string, GBytes *> holding;
    std::map<std::string, std::string> taken;
    std::set<std::string> heard;
    // The bytes of every block taken, as they are now.
    void release_all()
    {
        for (auto &[id, bytes] : holding) {
            gsize len = 0;
            const char *data = (const char *)g_bytes_get_data(bytes, &len);
            taken[id] = std::string(data ? data : "", len);
            g_bytes_unref(bytes);
        }
        holding.clear();
        cdc_buf_pool_unref(pool);
        pool = NULL;
    }
};

gboolean take_within_budget(const char *block_id, DrovBlockOffer *offer, void *data)
{
    auto *t = static_cast<Taker *>(data);
    std::lock_guard<std::mutex> guard(t->lock);
    if (t->holding.count(block_id))
        return TRUE;
    size_t size = drov_block_offer_size(offer);
    if (t->held + size > t->budget)
        return FALSE;
    GBytes *bytes = drov_block_offer_keep(offer, t->pool);
    if (!bytes)
        return FALSE;
    t->adopted += offer->bytes == NULL;
    t->held += size;
    t->holding[block_id] = bytes;
    return TRUE;
}

void heard_stored(const char *block_id, void *data)
{
    auto *t = static_cast<Taker *>(data);
    std::lock_guard<std::mutex> guard(t->lock);
    t->heard.insert(block_id);
}

class TakenBlocksTest : public IndexTest, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(TakenBlocksTest, ATakenBlockIsNeitherStoredNorNoted)
{
    const TakeCase &c = GetParam();
    fs->block_size = c.large ? 512 * 1024 : 4096;
    unsigned char key[32], iv[16];
    drovik_derive_key_and_iv("pw", 2, 2, NULL, key, iv);
    DrovikCrypt *crypt = c.encrypted ? drovik_crypt_new(2, key, iv) : NULL;
    std::string p = worktree + "/big", content = prng_bytes(c.large ? 6 << 20 : 200000, 9);
    write_file(p, content);
    Taker taker;
    taker.budget = c.large ? 3 << 20 : 100000;
    DrovFlushList *written = drov_flush_list_new();
    DrovIndexNotes notes = {written, heard_stored, &taker, NULL, NULL, take_within_budget,
                            taker.pool};
    if (c.batched) {
        notes.fs_objects = drov_obj_batch_open(fs->obj_store, kRepo, 1);
        notes.blocks = drov_block_manager_open_batch(bm, kRepo);
        ASSERT_TRUE(notes.fs_objects && notes.blocks);
    }
    uint8_t raw[20];
    gint64 size = 0;
    ASSERT_EQ(drov_fs_manager_index_blocks_noted(fs, kRepo, 1, p.c_str(), raw, &size, crypt,
                                                 TRUE, c.use_cdc, &notes, NULL),
              0);
    // What the taker's bytes hold of the pool is what it counted, or less.
    EXPECT_LE(cdc_buf_pool_out_bytes(taker.pool), taker.held);
    taker.release_all();
    char id[41];
    drov_bytes_to_hex(raw, 20, id);
    std::set<std::string> blocks = blocks_of(fs, id), stored;
    for (const std::string &b : blocks)
        if (drov_block_manager_block_exists(bm, kRepo, 1, b.c_str()))
            stored.insert(b);
    ASSERT_FALSE(taker.taken.empty());
    ASSERT_FALSE(stored.empty()) << "the budget declined none";
    EXPECT_LE(taker.held, taker.budget);
    // Encrypted bytes are not the chunker's buffer: those are copied.
    if (c.large && !c.encrypted)
        EXPECT_EQ(taker.adopted, (int)taker.taken.size()) << "a buffer was copied";
    else
        EXPECT_EQ(taker.adopted, 0);
    for (const auto &[b, bytes] : taker.taken) {
        EXPECT_TRUE(blocks.count(b));
        EXPECT_FALSE(stored.count(b)) << b;
        unsigned char hash[20];
        char hex[41];
        EVP_Digest(bytes.data(), bytes.size(), hash, NULL, EVP_sha1(), NULL);
        drov_bytes_to_hex(hash, 20, hex);
        EXPECT_EQ(std::string(hex), b) << "the bytes taken are not the stored block's";
    }
    EXPECT_EQ(stored.size() + taker.taken.size(), blocks.size());
    EXPECT_EQ(taker.heard, stored);
    // The stored blocks and the file object, not the taken blocks.
    EXPECT_EQ(drov_flush_list_pending(written), stored.size() + 1);
    for (const auto &[b, bytes] : taker.taken)
        ASSERT_EQ(drov_index_store_block(fs, &notes, kRepo, 1, b.c_str(), bytes.data(),
                                         (int)bytes.size()),
                  0);
    EXPECT_EQ(drov_flush_list_pending(written), blocks.size() + 1);
    drov_obj_batch_close(notes.fs_objects);
    drov_obj_batch_close(notes.blocks);
    EXPECT_EQ(read_back(id, crypt), content);
    drov_flush_list_free(written);
    drovik_crypt_free(crypt);
}

const TakeCase kTakeCases[] = {
    {"chunked", TRUE, FALSE, FALSE, FALSE},
    {"split", FALSE, FALSE, FALSE, FALSE},
    {"chunked_encrypted", TRUE, TRUE, FALSE, FALSE},
    {"chunked_batched", TRUE, FALSE, TRUE, FALSE},
    {"split_encrypted_batched", FALSE, TRUE, TRUE, FALSE},
    {"chunked_large", TRUE, FALSE, FALSE, TRUE},
    {"chunked_encrypted_large", TRUE, TRUE, FALSE, TRUE},
};

INSTANTIATE_TEST_SUITE_P(Index, TakenBlocksTest, ::testing::ValuesIn(kTakeCases),
                         [](const ::testing::TestParamInfo<TakeCase> &info) {
                             return std::string(info.param.what);
                         });

// A released buffer comes back for the next one of its size, up to the
// pool's spare bytes; a buffer released after its pool's owner let go of
// the pool is freed with the pool.
TEST(CdcBufPoolTest, ReleasedBuffersComeBackWithinTheSpareBound)
{
    CdcBufPool *pool = cdc_buf_pool_new(2 << 20);
    CdcBuf *first[3];
    std::set<char *> old;
    for (CdcBuf *&b : first) {
        b = cdc_buf_get(pool, 1000 * 1000);
        ASSERT_NE(b, nullptr);
        EXPECT_GE(b->size, 1000u * 1000u);
        old.insert(b->data);
    }
    for (CdcBuf *b : first)
        cdc_buf_release(b);
    CdcBuf *again[2];
    for (CdcBuf *&b : again) {
        b = cdc_buf_get(pool, 1 << 20);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(old.count(b->data)) << "a spare was not reused";
    }
    GBytes *bytes = cdc_buf_bytes(again[0], 10);
    cdc_buf_release(again[1]);
    cdc_buf_pool_unref(pool);
    memset((void *)g_bytes_get_data(bytes, NULL), 'x', 10);
    EXPECT_EQ(g_bytes_get_size(bytes), 10u);
    g_bytes_unref(bytes);
}

// A copy of an offered block holds a buffer of the size the offer is
// counted at, whatever the pool handed out before: not one of the largest
// size asked for so far (a chunker's), even where such a spare is there to
// be reused. Its release gives the pool's memory back.
struct CopyCase {
    const char *what;
    gsize earlier;       // a buffer got from the pool before, 0 for none
    bool earlier_spare;  // released again before the copy
    gsize len;
};

void PrintTo(const CopyCase &c, std::ostream *os)
{
    *os << c.what;
}

class OfferCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(OfferCopyTest, HoldsWhatTheOfferIsCountedAt)
{
    const CopyCase &c = GetParam();
    CdcBufPool *pool = cdc_buf_pool_new(64 << 20);
    CdcBuf *earlier = c.earlier ? cdc_buf_get(pool, c.earlier) : NULL;
    if (earlier && c.earlier_spare) {
        cdc_buf_release(earlier);
        earlier = NULL;
    }
    gsize before = cdc_buf_pool_out_bytes(pool);
    std::string bytes = prng_bytes(c.len, 3);
    DrovBlockOffer offer{bytes.data(), (int)c.len, NULL};
    gsize counted = drov_block_offer_size(&offer);
    GBytes *kept = drov_block_offer_keep(&offer, pool);
    ASSERT_NE(kept, nullptr);
    EXPECT_GE(counted, c.len);
    EXPECT_LE(cdc_buf_pool_out_bytes(pool) - before, counted);
    gsize len = 0;
    const char *data = (const char *)g_bytes_get_data(kept, &len);
    EXPECT_EQ(std::string(data, len), bytes);
    g_bytes_unref(kept);
    EXPECT_EQ(cdc_buf_pool_out_bytes(pool), before);
    if (earlier)
        cdc_buf_release(earlier);
    EXPECT_EQ(cdc_buf_pool_out_bytes(pool), 0u);
    cdc_buf_pool_unref(pool);
}

const CopyCase kCopyCases[] = {
    {"first", 0, false, 300 * 1024},
    {"beside_a_large_buffer", 10 << 20, false, 300 * 1024},
    {"after_a_large_spare", 10 << 20, true, 300 * 1024},
    {"of_some_mebibytes_after_a_larger_spare", 10 << 20, true, (5 << 20) + 1},
    {"small", 10 << 20, true, 100 * 1024},
};

INSTANTIATE_TEST_SUITE_P(Pool, OfferCopyTest, ::testing::ValuesIn(kCopyCases),
                         [](const ::testing::TestParamInfo<CopyCase> &info) {
                             return std::string(info.param.what);
                         });

// A block a commit left to the server (held) and the server lost is found
// again in the worktree file: cut as indexing cuts it and stored under the
// hash of the bytes read. A block whose bytes the file no longer has is
// not found and nothing is stored for it; a gone file finds nothing.
struct FindCase {
    const char *what;
    gboolean use_cdc;
    gboolean encrypted;
    int change;  // 0: the file as indexed, 1: a part rewritten, 2: removed,
                 // 3: read with another key
};

void PrintTo(const FindCase &c, std::ostream *os)
{
    *os << c.what;
}

class FindBlocksTest : public IndexTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindBlocksTest, StoresOnlyWantedBlocksTheFileStillHas)
{
    const FindCase &c = GetParam();
    fs->block_size = 4096;
    unsigned char key[32], iv[16], other[32];
    drovik_derive_key_and_iv("pw", 2, 2, NULL, key, iv);
    drovik_derive_key_and_iv("other", 5, 2, NULL, other, iv);
    DrovikCrypt *crypt = c.encrypted ? drovik_crypt_new(2, key, iv) : NULL;
    DrovikCrypt *wrong = drovik_crypt_new(2, other, iv);
    std::string p = worktree + "/big", content = prng_bytes(200000, 11);
    write_file(p, content);
    std::string id = index(p, crypt, c.use_cdc);
    ASSERT_NE(id, "");
    std::set<std::string> blocks = blocks_of(fs, id);
    ASSERT_GT(blocks.size(), 20u);
    ASSERT_EQ(drov_block_manager_remove_store(bm, kRepo), 0);
    if (c.change == 1) {
        content.replace(100000, 3000, prng_bytes(3000, 12));
        write_file(p, content);
    } else if (c.change == 2) {
        ASSERT_EQ(unlink(p.c_str()), 0);
    }
    GHashTable *wanted = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    for (const std::string &b : blocks)
        g_hash_table_add(wanted, g_strdup(b.c_str()));
    g_hash_table_add(wanted, g_strdup("0123456789abcdef0123456789abcdef01234567"));

    int found = drov_fs_manager_find_blocks(fs, kRepo, 1, p.c_str(),
                                            c.change == 3 ? wrong : crypt, c.use_cdc, wanted,
                                            NULL);
    std::set<std::string> left, stored;
    GHashTableIter it;
    gpointer k;
    g_hash_table_iter_init(&it, wanted);
    while (g_hash_table_iter_next(&it, &k, NULL))
        left.insert((const char *)k);
    gboolean io_error;
    for (const std::string &b : blocks)
        if (drov_block_manager_block_exists(bm, kRepo, 1, b.c_str())) {
            stored.insert(b);
            EXPECT_TRUE(drov_block_manager_verify_block(bm, kRepo, 1, b.c_str(), &io_error)) << b;
        }
    EXPECT_EQ(block_count(), (int)stored.size()) << "only wanted blocks are stored";
    EXPECT_TRUE(left.count("0123456789abcdef0123456789abcdef01234567"));
    for (const std::string &b : blocks)
        EXPECT_NE(stored.count(b), left.count(b)) << "a block is stored or still wanted: " << b;
    if (c.change == 0) {
        EXPECT_EQ(found, (int)blocks.size());
        EXPECT_EQ(read_back(id, crypt), content);
    } else if (c.change == 1) {
        EXPECT_EQ(found, (int)stored.size());
        EXPECT_GT(found, (int)blocks.size() / 2);
        EXPECT_LT(found, (int)blocks.size());
    } else {
        EXPECT_EQ(found, c.change == 2 ? -1 : 0);
        EXPECT_TRUE(stored.empty());
    }
    g_hash_table_destroy(wanted);
    drovik_crypt_free(crypt);
    drovik_crypt_free(wrong);
}

const FindCase kFindCases[] = {
    {"chunked", TRUE, FALSE, 0},
    {"split", FALSE, FALSE, 0},
    {"encrypted", TRUE, TRUE, 0},
    {"part_rewritten", TRUE, FALSE, 1},
    {"encrypted_part_rewritten", TRUE, TRUE, 1},
    {"split_part_rewritten", FALSE, FALSE, 1},
    {"file_gone", TRUE, FALSE, 2},
    {"another_key", TRUE, TRUE, 3},
};

INSTANTIATE_TEST_SUITE_P(Index, FindBlocksTest, ::testing::ValuesIn(kFindCases),
                         [](const ::testing::TestParamInfo<FindCase> &info) {
                             return std::string(info.param.what);
                         });

// The search of a large file for lost blocks ends between two reads once
// its stop says so (the upload that wants them was canceled): it fails,
// and what it read before stays the little it was. A stop that never says
// so changes nothing.
struct StopCase {
    const char *what;
    gboolean use_cdc;
    int block_size;
    size_t size;
    int stop_at;  // the ask of the stop that first says stop; 0: never
};

void PrintTo(const StopCase &c, std::ostream *os)
{
    *os << c.what;
}

class FindBlocksStopTest : public IndexTest, public ::testing::WithParamInterface<StopCase> {};

struct AskedStop {
    std::atomic<int> asks{0};
    int stop_at;
    static gboolean stopped(void *data)
    {
        AskedStop *s = (AskedStop *)data;
        int n = ++s->asks;
        return s->stop_at > 0 && n >= s->stop_at;
    }
};

TEST_P(FindBlocksStopTest, EndsBetweenReadsWhenStopped)
{
    const StopCase &c = GetParam();
    fs->block_size = c.block_size;
    std::string p = worktree + "/big";
    write_file(p, prng_bytes(c.size, 31));
    std::string id = index(p, NULL, c.use_cdc);
    ASSERT_NE(id, "");
    std::set<std::string> blocks = blocks_of(fs, id);
    ASSERT_GT(blocks.size(), 8u);
    ASSERT_EQ(drov_block_manager_remove_store(bm, kRepo), 0);
    GHashTable *wanted = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    for (const std::string &b : blocks)
        g_hash_table_add(wanted, g_strdup(b.c_str()));

    AskedStop asked;
    asked.stop_at = c.stop_at;
    CdcStop stop = {AskedStop::stopped, &asked};
    int found = drov_fs_manager_find_blocks(fs, kRepo, 1, p.c_str(), NULL, c.use_cdc, wanted,
                                            &stop);
    if (c.stop_at == 0) {
        EXPECT_EQ(found, (int)blocks.size());
        EXPECT_EQ(block_count(), (int)blocks.size());
        EXPECT_GT(asked.asks.load(), 1) << "the stop is asked while the file is read";
    } else {
        EXPECT_EQ(found, -1);
        // The split's three readers may each have begun one block more.
        EXPECT_LE(asked.asks.load(), c.stop_at + 2);
        EXPECT_LE(block_count(), c.stop_at + 2) << "the file was read on after the stop";
        EXPECT_EQ(g_hash_table_size(wanted), blocks.size());
    }
    g_hash_table_destroy(wanted);
}

const StopCase kStopCases[] = {
    {"chunked", TRUE, 4096, 1 << 20, 3},
    {"chunked_on_workers", TRUE, 1 << 20, 12 << 20, 3},
    {"split", FALSE, 4096, 1 << 20, 3},
    {"chunked_never_stopped", TRUE, 4096, 1 << 20, 0},
    {"split_never_stopped", FALSE, 4096, 1 << 20, 0},
};

INSTANTIATE_TEST_SUITE_P(Index, FindBlocksStopTest, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase> &info) {
                             return std::string(info.param.what);
                         });

// Changes the file while its first chunk is being stored.
struct Mutator {
    std::string path;
    bool grow;
    Recorder rec;
};

int mutate_on_first_chunk(const char *repo, int version, CdcChunk *chunk,
                          DrovikCrypt *crypt, uint8_t *id, gboolean write_data,
                          void *data)
{
    auto *m = static_cast<Mutator *>(data);
    if (m->rec.lens.empty()) {
        if (m->grow) {
            FILE *f = fopen(m->path.c_str(), "ab");
            fputs("more bytes", f);
            fclose(f);
        } else {
            EXPECT_EQ(truncate(m->path.c_str(), 3000), 0);
        }
    }
    return record_chunk(repo, version, chunk, crypt, id, write_data, &m->rec);
}

TEST_F(CdcTest, FileChangedWhileChunkingFails)
{
    for (bool grow : {true, false}) {
        SCOPED_TRACE(grow);
        std::string p = path("changing");
        write_file(p, prng_bytes(10000, 4));
        Mutator m{p, grow, {}};
        CdcFileJob job{};
        job.min_chunk_size = 256;
        job.avg_chunk_size = 1024;
        job.max_chunk_size = 2048;
        job.write_block = mutate_on_first_chunk;
        job.user_data = &m;
        EXPECT_EQ(cdc_chunk_path(p.c_str(), &job, NULL, TRUE), -1);
        cdc_file_job_clear(&job);
    }
}

// Large chunks are stored on worker threads while the scan goes on.
TEST_F(IndexTest, LargeChunksOnWorkersKeepOrderAndContent)
{
    fs->block_size = 1 << 20;  // chunks of 512 KiB to 2 MiB
    unsigned char key[32], iv[16];
    drovik_derive_key_and_iv("pw", 2, 2, NULL, key, iv);
    DrovikCrypt *crypt = drovik_crypt_new(2, key, iv);
    std::string p = worktree + "/large";
    std::string content = prng_bytes(9 << 20, 5);
    write_file(p, content);
    for (DrovikCrypt *c : {(DrovikCrypt *)NULL, crypt}) {
        std::string id = index(p, c);
        ASSERT_EQ(id.size(), 40u);
        EXPECT_EQ(read_back(id, c), content);
    }
    drovik_crypt_free(crypt);

    // Ids land in file order and feed the whole-file digest in that order.
    Recorder r;
    CdcFileJob job{};
    index_block_sizes(1 << 20, &job);
    job.write_block = record_chunk;
    job.user_data = &r;
    ASSERT_EQ(cdc_chunk_path(p.c_str(), &job, NULL, TRUE), 0);
    ASSERT_GT(job.chunk_count, 4u);
    ASSERT_EQ(r.lens.size(), job.chunk_count);
    std::map<uint64_t, uint32_t> len_at;
    for (size_t i = 0; i < r.lens.size(); i++)
        len_at[r.offsets[i]] = r.lens[i];
    uint64_t off = 0;
    for (uint32_t i = 0; i < job.chunk_count; i++) {
        ASSERT_TRUE(len_at.count(off)) << i;
        uint8_t want[20];
        EVP_Digest(content.data() + off, len_at[off], want, NULL, EVP_sha1(), NULL);
        EXPECT_EQ(memcmp(job.block_sha1s + 20 * i, want, 20), 0) << i;
        off += len_at[off];
    }
    EXPECT_EQ(off, content.size());
    uint8_t digest[20];
    EVP_Digest(job.block_sha1s, 20 * job.chunk_count, digest, NULL, EVP_sha1(), NULL);
    EXPECT_EQ(memcmp(digest, job.content_digest, 20), 0);
    cdc_file_job_clear(&job);
}

// Two workers may run it at once.
int fail_third_chunk(const char *, int, CdcChunk *chunk, DrovikCrypt *, uint8_t *id,
                     gboolean, void *data)
{
    memset(id, 0, 20);
    return chunk->offset > 0 && ++*static_cast<std::atomic<int> *>(data) == 2 ? -1 : 0;
}

TEST_F(CdcTest, FailureOnAWorkerFailsTheFile)
{
    std::string p = path("large");
    write_file(p, prng_bytes(9 << 20, 6));
    unsigned char key[32] = {0}, iv[16] = {0};
    DrovikCrypt *crypt = drovik_crypt_new(2, key, iv);
    for (DrovikCrypt *c : {(DrovikCrypt *)NULL, crypt}) {
        std::atomic<int> calls{0};
        CdcFileJob job{};
        index_block_sizes(1 << 20, &job);
        job.write_block = fail_third_chunk;
        job.user_data = &calls;
        EXPECT_EQ(cdc_chunk_path(p.c_str(), &job, c, TRUE), -1);
        cdc_file_job_clear(&job);
    }
    drovik_crypt_free(crypt);
}

// A worker whose thread never started (or has not yet been scheduled)
// must not hold the chunker up: the chunk is run where it is waited for.
TEST_F(CdcTest, ChunkNoWorkerTookIsRunByTheChunker)
{
    Recorder r;
    CdcFileJob job{};
    job.write_block = record_chunk;
    job.user_data = &r;
    CdcWorker w(&job, NULL, TRUE);
    const char data[] = "0123456789";
    uint8_t id[20], want[20];
    w.start(CdcChunk{7, 10, {0}, data, NULL, NULL}, id);
    const uint8_t *done = NULL;
    EXPECT_EQ(w.wait(&done), 0);
    EXPECT_EQ(done, id);
    EVP_Digest(data, 10, want, NULL, EVP_sha1(), NULL);
    EXPECT_EQ(memcmp(id, want, 20), 0);
    EXPECT_EQ(r.offsets, std::vector<uint64_t>{7});
    w.stop();
    w.run();  // stopped with nothing in hand: returns at once
    EXPECT_EQ(w.wait(&done), 0);
    EXPECT_EQ(done, nullptr);
}

// The pool gives every file the id that indexing it alone gives, and a
// bad path fails only itself.
TEST_F(IndexTest, PoolIndexesEachFileAsAloneAndReportsFailuresPerFile)
{
    fs->block_size = 4096;
    std::vector<std::string> paths;
    for (int i = 0; i < 40; i++) {
        paths.push_back(worktree + "/f" + std::to_string(i));
        write_file(paths.back(), prng_bytes((size_t)(i * 997) % 20000, 100 + i));
    }
    paths.push_back(worktree + "/missing");
    paths.push_back(worktree);
    for (int threads : {1, 3, 64}) {
        SCOPED_TRACE(threads);
        std::vector<DrovIndexFile> files(paths.size());
        for (size_t i = 0; i < paths.size(); i++)
            files[i].path = paths[i].c_str();
        EXPECT_EQ(drov_fs_manager_index_files(fs, kRepo, 1, files.data(), files.size(),
                                              NULL, TRUE, TRUE, threads),
                  2u);
        for (size_t i = 0; i < paths.size(); i++) {
            SCOPED_TRACE(paths[i]);
            if (i >= 40) {
                EXPECT_EQ(files[i].result, -1);
                continue;
            }
            ASSERT_EQ(files[i].result, 0);
            char hex[41];
            drov_bytes_to_hex(files[i].sha1, 20, hex);
            EXPECT_EQ(hex, index(paths[i]));
            EXPECT_EQ(files[i].size, (gint64)((i * 997) % 20000));
        }
    }
}

}  // namespace
