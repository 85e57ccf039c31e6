#include "common/store/cdc.h"

#include "common/store/cdc-worker.h"
#include "common/store/scratch-buf.h"
#include "common/utils/file-access.h"
#include "common/utils/parallel-for.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CDC_VECTOR_SCAN 1
#endif

namespace {

const uint64_t kPoly = 0xbfe6b8a5bf378d83ULL;  // degree 63
const int kShift = 63 - 8;
// Reads past the minimum chunk come in pieces of this size; cut points do
// not depend on it.
const uint32_t kReadPiece = 64 * 1024;
// The same for a file longer than the largest chunk, whose buffer is that
// large anyway: fewer reads (a GiB read a MiB at a time costs about a fifth
// less CPU than 64 KiB at a time on a virtual machine), at the price of
// moving the bytes read past a cut, half a piece on average.
const uint32_t kLargeReadPiece = 1024 * 1024;
// Smallest max_chunk_size for which chunks are stored on worker threads.
const uint32_t kWorkerMinChunk = 1024 * 1024;

uint64_t T[256];
uint64_t U[256];
// What an outgoing byte adds to the 32-bit fingerprint: slide(0, o, 0).
uint32_t W[256];
uint8_t W_LOW[256];
// W is linear over GF(2) (W[a ^ b] == W[a] ^ W[b]), so its low byte is the
// XOR of a lookup by each nibble: 16-entry tables for a byte shuffle,
// repeated for both halves of a 256-bit register.
alignas(32) uint8_t W_LOW_NIB_LO[32];
alignas(32) uint8_t W_LOW_NIB_HI[32];
bool vector_scan = false;  // set by cdc_init when the CPU has AVX2

typedef unsigned __int128 u128;

int degree(u128 x)
{
    int d = -1;
    while (x) {
        x >>= 1;
        d++;
    }
    return d;
}

uint64_t polymod(u128 x, uint64_t p)
{
    int dp = degree(p);
    for (int d = degree(x); d >= dp; d = degree(x))
        x ^= (u128)p << (d - dp);
    return (uint64_t)x;
}

u128 clmul(uint64_t a, uint64_t b)
{
    u128 r = 0;
    for (int i = 0; i < 64; i++)
        if (b & (1ULL << i))
            r ^= (u128)a << i;
    return r;
}

uint64_t append8(uint64_t p, uint8_t m)
{
    return ((p << 8) | m) ^ T[p >> kShift];
}

inline uint32_t slide(uint32_t fp, uint8_t out, uint8_t in)
{
    uint64_t v = (uint64_t)fp ^ U[out];
    return (uint32_t)(((v << 8) | in) ^ T[v >> kShift]);
}

// Workers storing the chunks of one large file.
const unsigned kMaxWorkers = 2;

// The workers of one file and the buffers their chunks rotate through:
// with the chunker's own buffer, one more than there are workers. A
// buffer the write callback adopted is replaced from the pool when its
// slot is next needed.
struct WorkerSet {
    std::unique_ptr<CdcWorker> owned[kMaxWorkers];
    CdcWorker *workers[kMaxWorkers];
    CdcBufPool *pool = nullptr;
    uint32_t buf_size = 0;
    CdcBuf *buf = nullptr;  // the one being scanned
    // held[i]: the buffer worker i's chunk lies in, free once collected;
    // NULL once adopted.
    CdcBuf *held[kMaxWorkers] = {};
    gboolean adopted[kMaxWorkers] = {};
    ~WorkerSet()
    {
        if (buf)
            cdc_buf_release(buf);
        for (CdcBuf *b : held)
            if (b)
                cdc_buf_release(b);
        cdc_buf_pool_unref(pool);
    }
};

struct ChunkState {
    CdcFileJob *job;
    DrovikCrypt *crypt;
    gboolean write_data;
    char *buf;  // the buffer being scanned
    uint32_t tail;
    uint64_t offset;
    EVP_MD_CTX *file_sha1;
    // Chunks go to the workers in turn; none: callbacks run on this thread.
    WorkerSet *set;
    unsigned n_workers;
    unsigned next;
};

// Collects worker i's chunk: its id joins the whole-file digest. Turns
// guarantee that this is the oldest chunk in flight.
int collect(ChunkState *s, unsigned i)
{
    const uint8_t *id = NULL;
    WorkerSet *set = s->set;
    int ret = set->workers[i]->wait(&id);
    if (set->adopted[i]) {
        set->adopted[i] = FALSE;
        set->held[i] = NULL;  // the adopter's now
    }
    if (ret < 0) {
        g_warning("CDC: failed to write chunk.\n");
        return -1;
    }
    if (id)
        EVP_DigestUpdate(s->file_sha1, id, 20);
    return 0;
}

// Collects every chunk still in flight, oldest first.
int collect_all(ChunkState *s)
{
    int ret = 0;
    for (unsigned i = 0; i < s->n_workers; i++)
        if (collect(s, (s->next + i) % s->n_workers) < 0)
            ret = -1;
    return ret;
}

// The chunk stays where it is and goes to the next worker; the bytes
// after it move to the buffer that worker's last chunk was in (a new one
// when that one was adopted), and the scan goes on there. The chunk's
// buffer then holds nothing else, so the worker may give it away.
int hand_over(ChunkState *s, CdcChunk chunk, uint8_t *id)
{
    WorkerSet *set = s->set;
    unsigned i = s->next++ % s->n_workers;
    if (collect(s, i) < 0)
        return -1;
    if (!set->held[i] && !(set->held[i] = cdc_buf_get(set->pool, set->buf_size)))
        return -1;
    CdcBuf *free_buf = set->held[i];
    memcpy(free_buf->data, s->buf + chunk.len, s->tail - chunk.len);
    chunk.owner = set->buf;
    chunk.adopted = &set->adopted[i];
    set->held[i] = set->buf;
    set->buf = free_buf;
    s->buf = free_buf->data;
    set->workers[i]->start(chunk, id);
    return 0;
}

int write_chunk(ChunkState *s, const CdcChunk &chunk, uint8_t *id)
{
    if (s->n_workers)
        return hand_over(s, chunk, id);
    CdcFileJob *job = s->job;
    CdcChunk copy = chunk;
    if (job->write_block(job->repo_id, job->version, &copy, s->crypt, id,
                         s->write_data, job->user_data) < 0) {
        g_warning("CDC: failed to write chunk.\n");
        return -1;
    }
    EVP_DigestUpdate(s->file_sha1, id, 20);
    memmove(s->buf, s->buf + chunk.len, s->tail - chunk.len);
    return 0;
}

// Emits the first n bytes of the buffer; the rest is at the start of
// s->buf afterwards.
int emit_chunk(ChunkState *s, uint32_t n)
{
    CdcFileJob *job = s->job;
    if (job->chunk_count >= job->chunk_capacity) {
        g_warning("Block id array is not large enough, bail out.\n");
        return -1;
    }
    CdcChunk chunk{};
    chunk.offset = s->offset;
    chunk.len = n;
    chunk.block_buf = s->buf;
    uint8_t *id = job->block_sha1s + 20 * (size_t)job->chunk_count;
    if (write_chunk(s, chunk, id) < 0)
        return -1;
    job->chunk_count++;
    s->offset += n;
    s->tail -= n;
    return 0;
}

void fill_defaults(CdcFileJob *job)
{
    if (!job->min_chunk_size)
        job->min_chunk_size = CDC_DEFAULT_MIN_SIZE;
    if (!job->max_chunk_size)
        job->max_chunk_size = CDC_DEFAULT_MAX_SIZE;
    if (!job->avg_chunk_size)
        job->avg_chunk_size = CDC_DEFAULT_AVG_SIZE;
}

gboolean sizes_valid(const CdcFileJob *job)
{
    return job->min_chunk_size >= CDC_WINDOW_SIZE &&
           job->min_chunk_size <= job->max_chunk_size &&
           job->max_chunk_size <= CDC_MAX_CHUNK_LIMIT;
}

// The fingerprint at offset p (>= min - 1) of a chunk at b. Each slide
// shifts the 32-bit value left by one byte, so nothing of the value four
// slides back is left: it is the big-endian value of bytes p-3..p XOR-ed
// with W[byte p-k-48] << 8k for each of the last four slides (those at
// offsets >= min; the first offset, min - 1, starts from the window alone).
inline uint32_t fingerprint_at(const uint8_t *b, uint32_t p, uint32_t min)
{
    uint32_t fp = (uint32_t)b[p - 3] << 24 | (uint32_t)b[p - 2] << 16 |
                  (uint32_t)b[p - 1] << 8 | b[p];
    for (uint32_t k = 0; k < 4 && p - k >= min; k++)
        fp ^= W[b[p - k - CDC_WINDOW_SIZE]] << (8 * k);
    return fp;
}

struct Boundary {
    uint32_t min, mask, magic;
};

// The first offset in [p, to) whose fingerprint has the boundary's low
// byte, or to. Past a chunk's first four offsets that byte is
// b[p] ^ W_LOW[b[p - 48]]; about one offset in 256 passes.
uint32_t next_candidate_plain(const uint8_t *b, uint32_t p, uint32_t to,
                              uint8_t mask8, uint8_t magic8)
{
    for (; p < to; p++)
        if (((b[p] ^ W_LOW[b[p - CDC_WINDOW_SIZE]]) & mask8) == magic8)
            return p;
    return to;
}

#ifdef CDC_VECTOR_SCAN
// The same, 32 offsets at a time.
__attribute__((target("avx2"))) uint32_t
next_candidate_avx2(const uint8_t *b, uint32_t p, uint32_t to, uint8_t mask8,
                    uint8_t magic8)
{
    const __m256i lo_t = _mm256_load_si256((const __m256i *)W_LOW_NIB_LO);
    const __m256i hi_t = _mm256_load_si256((const __m256i *)W_LOW_NIB_HI);
    const __m256i nib = _mm256_set1_epi8(0x0f);
    const __m256i m = _mm256_set1_epi8((char)mask8);
    const __m256i want = _mm256_set1_epi8((char)magic8);
    for (; to - p >= 32; p += 32) {
        __m256i in = _mm256_loadu_si256((const __m256i *)(b + p));
        __m256i out = _mm256_loadu_si256(
            (const __m256i *)(b + p - CDC_WINDOW_SIZE));
        __m256i lo = _mm256_shuffle_epi8(lo_t, _mm256_and_si256(out, nib));
        __m256i hi = _mm256_shuffle_epi8(
            hi_t, _mm256_and_si256(_mm256_srli_epi16(out, 4), nib));
        __m256i low = _mm256_xor_si256(_mm256_xor_si256(lo, hi), in);
        uint32_t hits = (uint32_t)_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_and_si256(low, m), want));
        if (hits)
            return p + (uint32_t)__builtin_ctz(hits);
    }
    return next_candidate_plain(b, p, to, mask8, magic8);
}
#endif

uint32_t next_candidate(const uint8_t *b, uint32_t p, uint32_t to,
                        uint8_t mask8, uint8_t magic8)
{
#ifdef CDC_VECTOR_SCAN
    if (vector_scan)
        return next_candidate_avx2(b, p, to, mask8, magic8);
#endif
    return next_candidate_plain(b, p, to, mask8, magic8);
}

// The first offset in [from, to) of the chunk at b whose fingerprint is a
// boundary, or to. No state is carried from one offset to the next, so the
// scan may stop and go on anywhere. from >= min - 1.
uint32_t find_boundary(const uint8_t *b, uint32_t from, uint32_t to,
                       const Boundary &bd)
{
    uint32_t p = from;
    for (; p < to && p < bd.min + 3; p++)
        if ((fingerprint_at(b, p, bd.min) & bd.mask) == bd.magic)
            return p;
    // Only offsets whose low byte matches are checked in full.
    const uint8_t mask8 = (uint8_t)bd.mask, magic8 = (uint8_t)bd.magic;
    for (; p < to; p++) {
        p = next_candidate(b, p, to, mask8, magic8);
        if (p < to && (fingerprint_at(b, p, bd.min) & bd.mask) == bd.magic)
            return p;
    }
    return to;
}

// The scan of steps 2-5: read, look for boundaries, emit chunks. A chunk
// ends after the first boundary at offset min - 1 or later, or at max.
int chunk_loop(int fd, ChunkState *s, uint64_t file_size, uint32_t buf_size)
{
    CdcFileJob *job = s->job;
    const uint32_t min = job->min_chunk_size, max = job->max_chunk_size;
    const uint32_t mask = job->avg_chunk_size - 1;
    const Boundary bd{min, mask, 0x13 & mask};
    const uint32_t piece = file_size > max ? kLargeReadPiece : kReadPiece;
    uint32_t cur = 0;  // the next offset to look at
    for (;;) {
        uint32_t want = s->tail < min ? min - s->tail + piece : piece;
        want = MIN(want, buf_size - s->tail);
        if (cdc_stopped(job))
            return -1;
        gssize n = drov_fd_read_full(fd, s->buf + s->tail, want);
        if (n < 0) {
            g_warning("CDC: failed to read: %s.\n", g_strerror(errno));
            return -1;
        }
        s->tail += (uint32_t)n;
        job->content_size += (uint64_t)n;
        if (job->content_size > file_size) {
            g_warning("File size changed while chunking.\n");
            return -1;
        }
        if (s->tail < min || cur >= s->tail)
            return s->tail > 0 ? emit_chunk(s, s->tail) : 0;
        cur = MAX(cur, min - 1);
        // The buffer never holds more than max bytes.
        uint32_t hit = find_boundary((const uint8_t *)s->buf, cur, s->tail, bd);
        if (hit == s->tail && s->tail < max) {
            cur = s->tail;
            continue;
        }
        if (emit_chunk(s, hit < s->tail ? hit + 1 : max) < 0)
            return -1;
        cur = 0;
    }
}

// Large chunks of a file of several chunks are stored by two workers while
// the scan goes on: storing a chunk (hashing, encrypting, writing) takes
// longer than finding it. Small chunks stay with the chunker: the
// hand-over would cost more than it saves. The number of workers set up.
unsigned make_workers(CdcFileJob *job, uint64_t size, DrovikCrypt *crypt,
                      gboolean write_data, uint32_t buf_size, WorkerSet *set)
{
    if (job->max_chunk_size < kWorkerMinChunk || size <= job->max_chunk_size)
        return 0;
    set->pool = job->buffers ? cdc_buf_pool_ref(job->buffers) : cdc_buf_pool_new(0);
    set->buf_size = buf_size;
    if (!(set->buf = cdc_buf_get(set->pool, buf_size)))
        return 0;
    for (unsigned i = 0; i < kMaxWorkers; i++) {
        if (!(set->held[i] = cdc_buf_get(set->pool, buf_size)))
            return 0;
        set->owned[i] = std::make_unique<CdcWorker>(job, crypt, write_data);
        set->workers[i] = set->owned[i].get();
    }
    return kMaxWorkers;
}

// The scan and the collection of every chunk still in flight.
int scan(int fd, ChunkState *s, uint64_t size, uint32_t buf_size)
{
    int ret = chunk_loop(fd, s, size, buf_size);
    if (collect_all(s) < 0)
        ret = -1;
    return ret;
}

// The chunker is item 0; the workers' loops are the others, on threads of
// their own, each ending when the chunker is done.
int scan_with_workers(int fd, ChunkState *s, uint64_t size, uint32_t buf_size)
{
    int ret = 0;
    drov_parallel_for(s->n_workers + 1, (int)s->n_workers + 1, [&](size_t i) {
        if (i > 0) {
            s->set->workers[i - 1]->run();
            return;
        }
        ret = scan(fd, s, size, buf_size);
        for (unsigned w = 0; w < s->n_workers; w++)
            s->set->workers[w]->stop();
    });
    return ret;
}

}  // namespace

void cdc_init(void)
{
    uint64_t t1 = kPoly & ~(1ULL << 63);
    for (int j = 0; j < 256; j++)
        T[j] = polymod(clmul((uint64_t)j, t1), kPoly) | ((uint64_t)j << 63);
    uint64_t sizeshift = 1;
    for (int i = 1; i < CDC_WINDOW_SIZE; i++)
        sizeshift = append8(sizeshift, 0);
    for (int i = 0; i < 256; i++)
        U[i] = polymod(clmul((uint64_t)i, sizeshift), kPoly);
    for (int i = 0; i < 256; i++) {
        W[i] = slide(0, (uint8_t)i, 0);
        W_LOW[i] = (uint8_t)W[i];
    }
    for (int i = 0; i < 32; i++) {
        W_LOW_NIB_LO[i] = W_LOW[i % 16];
        W_LOW_NIB_HI[i] = W_LOW[(i % 16) << 4];
    }
#ifdef CDC_VECTOR_SCAN
    vector_scan = __builtin_cpu_supports("avx2");
#endif
}

gboolean cdc_use_vector_scan(gboolean on)
{
#ifdef CDC_VECTOR_SCAN
    vector_scan = on && __builtin_cpu_supports("avx2");
#else
    (void)on;
#endif
    return vector_scan;
}

uint32_t cdc_window_fingerprint(const uint8_t *window)
{
    uint32_t fp = 0;
    for (int i = 0; i < CDC_WINDOW_SIZE; i++) {
        uint64_t v = (uint64_t)fp ^ U[0];
        fp = (uint32_t)(((v << 8) | window[i]) ^ T[v >> kShift]);
    }
    return fp;
}

uint32_t cdc_slide_fingerprint(uint32_t fp, uint8_t out, uint8_t in)
{
    return slide(fp, out, in);
}

int cdc_chunk_fd(int fd, uint64_t size, CdcFileJob *job, DrovikCrypt *crypt,
                 gboolean write_data)
{
    fill_defaults(job);
    if (!sizes_valid(job)) {
        g_warning("CDC: invalid chunk sizes %u/%u/%u.\n", job->min_chunk_size,
                  job->avg_chunk_size, job->max_chunk_size);
        return -1;
    }
    job->chunk_count = 0;
    job->content_size = 0;
    job->chunk_capacity = (uint32_t)((size + job->min_chunk_size - 1) /
                                     job->min_chunk_size) + 1;
    g_free(job->block_sha1s);
    job->block_sha1s = (uint8_t *)g_try_malloc(20 * (size_t)job->chunk_capacity);
    // The buffer never holds more than the file plus one read.
    uint32_t buf_size = (uint32_t)MIN((uint64_t)job->max_chunk_size,
                                      size + kReadPiece);
    if (!job->block_sha1s)
        return -1;
    WorkerSet set;
    ChunkState s{job, crypt, write_data, NULL, 0, 0, EVP_MD_CTX_new(), &set,
                 make_workers(job, size, crypt, write_data, buf_size, &set), 0};
    // Without workers the thread's scratch buffer serves, kept for the
    // small files that follow.
    std::optional<ScratchLease> lease;
    if (s.n_workers) {
        s.buf = set.buf->data;
    } else {
        lease.emplace(SCRATCH_READ, buf_size);
        s.buf = lease->data;
    }
    int ret = -1;
    EVP_DigestInit_ex(s.file_sha1, EVP_sha1(), NULL);
    if (s.buf)
        ret = s.n_workers ? scan_with_workers(fd, &s, size, buf_size)
                          : scan(fd, &s, size, buf_size);
    EVP_DigestFinal_ex(s.file_sha1, job->content_digest, NULL);
    EVP_MD_CTX_free(s.file_sha1);
    if (ret == 0 && job->content_size != size) {
        g_warning("File size changed while chunking.\n");
        ret = -1;
    }
    return ret;
}

int cdc_chunk_path(const char *path, CdcFileJob *job, DrovikCrypt *crypt,
                   gboolean write_data)
{
    int fd = drov_open_existing(path, O_RDONLY);
    if (fd < 0 && errno == ELOOP) {
        drov_note_skipped_link(path);
        return -1;
    }
    if (fd < 0) {
        g_warning("CDC: failed to open %s.\n", path);
        return -1;
    }
    struct stat st;
    int ret = -1;
    if (drov_fstat(fd, &st) < 0)
        g_warning("CDC: failed to stat %s: %s.\n", path, g_strerror(errno));
    else
        ret = cdc_chunk_fd(fd, (uint64_t)st.st_size, job, crypt, write_data);
    drov_close(fd);
    return ret;
}

void cdc_file_job_clear(CdcFileJob *job)
{
    g_clear_pointer(&job->block_sha1s, g_free);
}

GBytes *cdc_chunk_adopt(CdcChunk *chunk)
{
    if (!chunk->owner || !chunk->adopted)
        return NULL;
    GBytes *bytes = cdc_buf_bytes(chunk->owner, chunk->len);
    *chunk->adopted = TRUE;
    chunk->owner = NULL;
    return bytes;
}

gboolean cdc_stopped(const CdcFileJob *job)
{
    return job->stop && job->stop->stopped(job->stop->data);
}

uint32_t chunk_size_for_file_size(uint64_t size)
{
    if (size < (1ULL << 31))
        return 1048576;
    if (size < (1ULL << 32))
        return 2097152;
    if (size < (1ULL << 33))
        return 4194304;
    return 8388608;
}
