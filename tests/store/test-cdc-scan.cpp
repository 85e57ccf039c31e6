// The chunker's scan against a byte-by-byte one: the rolling
// fingerprint slid one byte at a time from each chunk's window, exactly as
// the cut points were first defined. Stored blocks and dedup depend on
// every cut point staying where it is.
#include "store-fixture.h"

#include "common/store/index-blocks.h"

#include <openssl/evp.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

struct Sizes {
    uint32_t min, avg, max;
};

const uint32_t kMagic = 0x13;
// Reads past a chunk's minimum come in pieces of this size (cdc.cpp), and
// of the larger one in a file longer than the largest chunk.
const uint32_t kReadPiece = 64 * 1024;
const uint32_t kLargeReadPiece = 1024 * 1024;

// The fingerprint at offset cur (>= min - 1) of the chunk at start, slid
// byte by byte from the window that ends at min - 1.
uint32_t reference_fingerprint(const std::string &d, size_t start, uint32_t cur,
                               uint32_t min)
{
    const auto *b = (const uint8_t *)d.data() + start;
    uint32_t fp = cdc_window_fingerprint(b + min - CDC_WINDOW_SIZE);
    for (uint32_t i = min; i <= cur; i++)
        fp = cdc_slide_fingerprint(fp, b[i - CDC_WINDOW_SIZE], b[i]);
    return fp;
}

// Chunk lengths of a byte-by-byte scan of each chunk from its own start.
std::vector<uint32_t> reference_cuts(const std::string &d, Sizes sz)
{
    const uint32_t mask = sz.avg - 1;
    std::vector<uint32_t> lens;
    size_t pos = 0;
    while (pos < d.size()) {
        size_t rest = d.size() - pos;
        if (rest < sz.min) {
            lens.push_back((uint32_t)rest);
            break;
        }
        const auto *b = (const uint8_t *)d.data() + pos;
        uint32_t fp = 0, len = (uint32_t)MIN(rest, (size_t)sz.max);
        for (uint32_t cur = sz.min - 1; cur < len; cur++) {
            fp = cur == sz.min - 1
                     ? cdc_window_fingerprint(b + cur + 1 - CDC_WINDOW_SIZE)
                     : cdc_slide_fingerprint(fp, b[cur - CDC_WINDOW_SIZE], b[cur]);
            if ((fp & mask) == (kMagic & mask)) {
                len = cur + 1;
                break;
            }
        }
        lens.push_back(len);
        pos += len;
    }
    return lens;
}

struct ScanRecorder {
    std::mutex mutex;
    std::map<uint64_t, uint32_t> len_at;
};

int record(const char *, int, CdcChunk *chunk, DrovikCrypt *, uint8_t *id,
           gboolean, void *data)
{
    auto *r = static_cast<ScanRecorder *>(data);
    EVP_Digest(chunk->block_buf, chunk->len, id, NULL, EVP_sha1(), NULL);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->len_at[chunk->offset] = chunk->len;
    return 0;
}

// The ids one pass storing each chunk in turn lists for these lengths,
// followed by the whole-file digest.
std::string sequential_ids(const std::string &d, const std::vector<uint32_t> &lens)
{
    std::string ids;
    size_t off = 0;
    for (uint32_t len : lens) {
        uint8_t id[20];
        EVP_Digest(d.data() + off, len, id, NULL, EVP_sha1(), NULL);
        ids.append((const char *)id, 20);
        off += len;
    }
    uint8_t digest[20];
    EVP_Digest(ids.data(), ids.size(), digest, NULL, EVP_sha1(), NULL);
    return ids.append((const char *)digest, 20);
}

std::vector<uint64_t> cut_offsets(const std::vector<uint32_t> &lens)
{
    std::vector<uint64_t> ends;
    uint64_t off = 0;
    for (uint32_t len : lens)
        ends.push_back(off += len);
    return ends;
}

// What n bytes overwritten at offset at did to a file's chunks.
struct Reach {
    bool before_kept;  // the chunks ending at or before the change are the old ones
    size_t fresh;      // chunks from the one the change starts in to the first cut
                       // past it the old chunks have too
    bool after_kept;   // the chunks after that cut are the old ones
};

Reach reach_of(const std::vector<uint32_t> &old_lens, const std::vector<uint32_t> &new_lens,
               uint64_t at, uint64_t n)
{
    auto a = cut_offsets(old_lens), b = cut_offsets(new_lens);
    size_t i = std::upper_bound(a.begin(), a.end(), at) - a.begin();
    size_t j = std::upper_bound(b.begin(), b.end(), at) - b.begin();
    Reach r{i == j && std::equal(a.begin(), a.begin() + i, b.begin()), 0, false};
    std::set<uint64_t> old_cuts(a.begin(), a.end());
    size_t k = j;
    while (k < b.size() && (b[k] < at + n || !old_cuts.count(b[k])))
        k++;
    if (k == b.size())
        return r;
    r.fresh = k - j + 1;
    size_t m = std::find(a.begin(), a.end(), b[k]) - a.begin();
    r.after_kept = std::equal(a.begin() + m, a.end(), b.begin() + k, b.end());
    return r;
}

// Makes the fingerprint at offset cur of the chunk at start a boundary:
// bytes cur-3..cur enter it as their big-endian value, whatever else it
// holds.
void plant_hit(std::string &d, size_t start, uint32_t cur, Sizes sz)
{
    uint32_t fp = reference_fingerprint(d, start, cur, sz.min);
    uint32_t fix = (fp & (sz.avg - 1)) ^ (kMagic & (sz.avg - 1));
    for (int k = 0; k < 4; k++)
        d[start + cur - k] ^= (char)(fix >> (8 * k));
}

// Every case runs with the plain scan and, where the CPU has them, with
// vector instructions.
class CdcScanTest : public StoreTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (cdc_use_vector_scan(GetParam()) != GetParam())
            GTEST_SKIP() << "no vector instructions on this CPU";
    }
    void TearDown() override
    {
        cdc_use_vector_scan(TRUE);
        StoreTest::TearDown();
    }

    // The chunker's lengths in file order; checks they tile the file. ids,
    // when given, gets the block ids the job lists followed by its digest.
    std::vector<uint32_t> chunk(const std::string &d, Sizes sz, std::string *ids = NULL)
    {
        std::string file = path("input");
        write_file(file, d);
        ScanRecorder r;
        CdcFileJob job{};
        job.min_chunk_size = sz.min;
        job.avg_chunk_size = sz.avg;
        job.max_chunk_size = sz.max;
        job.write_block = record;
        job.user_data = &r;
        EXPECT_EQ(cdc_chunk_path(file.c_str(), &job, NULL, TRUE), 0);
        EXPECT_EQ(job.content_size, d.size());
        EXPECT_EQ(job.chunk_count, r.len_at.size());
        if (ids) {
            ids->assign((const char *)job.block_sha1s, 20 * (size_t)job.chunk_count);
            ids->append((const char *)job.content_digest, 20);
        }
        cdc_file_job_clear(&job);
        std::vector<uint32_t> lens;
        uint64_t off = 0;
        for (auto &[at, len] : r.len_at) {
            EXPECT_EQ(at, off);
            lens.push_back(len);
            off += len;
        }
        return lens;
    }
};

TEST_P(CdcScanTest, RandomDataCutsWhereAByteByByteScanCuts)
{
    struct {
        Sizes sz;
        size_t size;
    } cases[] = {
        {{256, 1024, 2048}, 200000},     // boundaries often
        {{48, 64, 256}, 50000},          // window-sized minimum, mask below a byte
        {{64, 16, 200}, 30000},          // mask of four bits: most offsets match
        {{1000, 4096, 9000}, 300000},    // minimum and maximum not powers of two
        {{4096, 65536, 300000}, 3 << 20},  // several reads per chunk
        {{1 << 20, 1 << 21, 4 << 20}, 24 << 20},  // stored on workers
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sz.min << "/" << c.sz.avg << "/"
                                        << c.sz.max);
        for (uint32_t seed : {1u, 2u}) {
            std::string d = prng_bytes(c.size, seed);
            auto want = reference_cuts(d, c.sz);
            ASSERT_GT(want.size(), 3u);
            EXPECT_EQ(chunk(d, c.sz), want) << seed;
        }
    }
}

TEST_P(CdcScanTest, ZerosNeverMatchAndCutAtTheMaximum)
{
    const Sizes sz{256, 1024, 2048};
    std::string d(10000, '\0');
    EXPECT_EQ(chunk(d, sz), (std::vector<uint32_t>{2048, 2048, 2048, 2048, 1808}));
    EXPECT_EQ(reference_cuts(d, sz), chunk(d, sz));
}

// One boundary planted at each offset around the minimum, the maximum and
// the ends of the first reads (the first chunk is read as min + one piece,
// then piece by piece: 64 KiB pieces in a file no longer than the largest
// chunk, 1 MiB ones in a longer file, whose chunks go to the workers when
// they may be a MiB or more); the data around it is random with a mask
// wide enough that it holds no boundary of its own nearby.
TEST_P(CdcScanTest, PlantedBoundariesAtEveryEdge)
{
    const Sizes small{64, 1u << 31, 1024}, wide{4096, 1u << 31, 200000},
        large{4096, 1u << 31, 3 << 20};
    const uint32_t first = large.min + kLargeReadPiece;
    struct {
        Sizes sz;
        size_t size;        // of each file
        uint32_t from, to;  // offsets planted, one file each
    } ranges[] = {
        {small, 3 * small.max, small.min - 4, small.min + 40},
        {small, 3 * small.max, small.max - 4, small.max + 2},
        {wide, wide.max, wide.min + kReadPiece - 40, wide.min + kReadPiece + 40},
        {wide, wide.max, wide.min + 2 * kReadPiece - 4, wide.min + 2 * kReadPiece + 4},
        {large, 3 * large.max, first - 8, first + 8},
        {large, 3 * large.max, first + kLargeReadPiece - 4, first + kLargeReadPiece + 4},
    };
    for (auto &r : ranges) {
        for (uint32_t at = r.from; at < r.to; at++) {
            SCOPED_TRACE(testing::Message() << r.sz.min << "/" << r.sz.max << " at " << at);
            std::string d = prng_bytes(r.size, at);
            plant_hit(d, 0, at, r.sz);
            auto want = reference_cuts(d, r.sz);
            // The plant worked: cut right after it, if it may cut.
            if (at >= r.sz.min - 1 && at < r.sz.max) {
                ASSERT_EQ(want.front(), at + 1);
            }
            EXPECT_EQ(chunk(d, r.sz), want);
        }
    }
}

// Boundaries a few bytes apart, the second chunk's own near its start,
// and boundaries in the first four offsets of a chunk (where its
// fingerprint still holds part of its starting window).
TEST_P(CdcScanTest, PlantedBoundariesCloseTogether)
{
    const Sizes sz{64, 1u << 31, 1024};
    struct Step {
        std::vector<uint32_t> plant;  // offsets in this chunk, ascending
        uint32_t len;                 // the length it must get
    };
    const std::vector<Step> steps = {
        {{63}, 64},             // at min - 1: the shortest chunk
        {{62, 100}, 101},       // before min - 1: ignored
        {{64, 70}, 65},         // first of two
        {{65}, 66},
        {{66, 74, 82}, 67},
        {{67}, 68},             // first offset past the window's share
        {{1023}, 1024},         // at max - 1: the same cut as no boundary
        {{}, 1024},
        {{80, 88, 96, 104, 112, 120, 128, 136}, 81},
    };
    std::string d = prng_bytes(20000, 9);
    size_t start = 0;
    std::vector<uint32_t> want;
    for (auto &s : steps) {
        for (uint32_t at : s.plant)
            plant_hit(d, start, at, sz);
        want.push_back(s.len);
        start += s.len;
    }
    auto ref = reference_cuts(d, sz);
    ASSERT_GE(ref.size(), want.size());
    ASSERT_EQ(std::vector<uint32_t>(ref.begin(), ref.begin() + want.size()), want);
    EXPECT_EQ(chunk(d, sz), ref);
}

TEST_P(CdcScanTest, FileSizesAroundTheLimits)
{
    const Sizes sz{4096, 1u << 31, 100000};
    const size_t sizes[] = {0, 1, 47, 48, sz.min - 1, sz.min, sz.min + 1,
                            sz.min + 3, sz.max - 1, sz.max, sz.max + 1,
                            sz.min + kReadPiece - 1, sz.min + kReadPiece,
                            sz.min + kReadPiece + 1, sz.max + sz.min - 1,
                            sz.max + sz.min, 2 * sz.max + 1};
    for (size_t n : sizes) {
        SCOPED_TRACE(n);
        std::string d = prng_bytes(n, (uint32_t)n + 1);
        EXPECT_EQ(chunk(d, sz), reference_cuts(d, sz));
        // A boundary in the last byte the file has.
        if (n >= sz.min && n <= sz.max) {
            plant_hit(d, 0, (uint32_t)n - 1, sz);
            EXPECT_EQ(chunk(d, sz), std::vector<uint32_t>{(uint32_t)n});
        }
    }
}

// At the indexer's default sizes the chunks of a large file are stored on
// the workers while the scan goes on: the blocks, their order and the
// file's digest are those of one sequential pass.
TEST_P(CdcScanTest, WorkersGiveTheBlocksOfOneSequentialPass)
{
    CdcFileJob job{};
    index_block_sizes(0, &job);
    const Sizes sz{job.min_chunk_size, job.avg_chunk_size, job.max_chunk_size};
    std::string d = prng_bytes(6 * (size_t)sz.max + 12345, 3);
    auto want = reference_cuts(d, sz);
    ASSERT_GT(want.size(), 5u);
    std::string ids;
    EXPECT_EQ(chunk(d, sz, &ids), want);
    EXPECT_TRUE(ids == sequential_ids(d, want));
}

// Bytes overwritten in place make new chunks from the one the change
// starts in to the first cut past it that the old chunks have too: before
// it and after that cut every chunk is the old one, since nothing carries
// from one chunk to the next (nor from one read or worker to the next).
// How soon the cuts meet again depends on the sizes. With a minimum of a
// quarter of the average and a maximum of four times it, few chunks end at
// the maximum and a change of an eighth of the average makes at most three
// new chunks. The narrower the sizes, the more chunks end at the maximum
// (at the indexer's defaults of 6, 8 and 10 MiB, three in five), and the
// cuts after such a change stay a fixed distance from the old ones until
// both chunkings end a chunk at the same boundary: no bound there.
TEST_P(CdcScanTest, AChangeInPlaceMakesNewChunksUntilTheCutsMeet)
{
    CdcFileJob job{};
    index_block_sizes(0, &job);
    struct {
        Sizes sz;
        size_t size;
        int spread;   // changes spread evenly besides start, middle cut and end
        size_t most;  // new chunks a change may make; 0: no bound
    } cases[] = {
        {{2048, 8192, 32768}, 2 << 20, 16, 3},
        {{4096, 8192, 16384}, 2 << 20, 16, 0},  // a configured block size's ratio
        {{6144, 8192, 10240}, 2 << 20, 16, 0},  // the defaults' ratio
        {{job.min_chunk_size, job.avg_chunk_size, job.max_chunk_size}, 48 << 20, 0, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sz.min << "/" << c.sz.avg << "/" << c.sz.max);
        std::string d = prng_bytes(c.size, 7);
        auto before = chunk(d, c.sz);
        auto cuts = cut_offsets(before);
        const size_t n = c.sz.avg / 8;
        uint64_t middle_cut = cuts[cuts.size() / 2];
        std::vector<size_t> offsets = {0, c.size / 2, middle_cut - n / 2, c.size - n};
        for (int k = 1; k < c.spread; k++)
            offsets.push_back(c.size * k / c.spread);
        for (size_t at : offsets) {
            SCOPED_TRACE(at);
            std::string changed = d;
            changed.replace(at, n, prng_bytes(n, (uint32_t)at + 99));
            Reach r = reach_of(before, chunk(changed, c.sz), at, n);
            EXPECT_TRUE(r.before_kept);
            EXPECT_TRUE(r.after_kept);
            EXPECT_GE(r.fresh, 1u);
            if (c.most) {
                EXPECT_LE(r.fresh, c.most);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scan, CdcScanTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "Vector" : "Plain";
                         });

}  // namespace
