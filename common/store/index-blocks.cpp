#include "common/store/index-blocks.h"

#include "common/store/crypt.h"
#include "common/store/flush-list.h"
#include "common/store/fresh-objects.h"
#include "common/store/fs-file.h"
#include "common/store/obj-batch.h"
#include "common/store/scratch-buf.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "common/utils/parallel-for.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

void index_block_sizes(int block_size, CdcFileJob *job)
{
    if (block_size >= 1024 && block_size <= INDEX_MAX_BLOCK_SIZE) {
        job->avg_chunk_size = (uint32_t)block_size;
        job->min_chunk_size = (uint32_t)block_size / 2;
        job->max_chunk_size = (uint32_t)block_size * 2;
        return;
    }
    job->avg_chunk_size = INDEX_DEFAULT_AVG_SIZE;
    job->min_chunk_size = INDEX_DEFAULT_MIN_SIZE;
    job->max_chunk_size = INDEX_DEFAULT_MAX_SIZE;
}

namespace {

void sha1_of(const void *data, size_t len, uint8_t *out)
{
    EVP_Digest(data, len, out, NULL, drov_sha1_md(), NULL);
}

struct Sha1Ctx {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    ~Sha1Ctx() { EVP_MD_CTX_free(ctx); }
};

void hash_piece(const char *piece, int len, void *data)
{
    EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(data), piece, len);
}

// Encrypts the chunk into out and hashes the ciphertext on the way (into
// id, unless id is NULL). The ciphertext length, or -1.
int encrypt_chunk(const CdcChunk *chunk, DrovikCrypt *crypt, char *out,
                  uint8_t *id)
{
    Sha1Ctx sha;
    if (!out || !sha.ctx || EVP_DigestInit_ex(sha.ctx, drov_sha1_md(), NULL) != 1)
        return -1;
    int len = drovik_encrypt_pieces(chunk->block_buf, (int)chunk->len, crypt,
                                    out, hash_piece, sha.ctx);
    if (len >= 0 && id && EVP_DigestFinal_ex(sha.ctx, id, NULL) != 1)
        return -1;
    return len;
}

// A stored block of another size is what a crash before the data reached
// the disk leaves: write it again.
gboolean block_present(DrovBlockManager *bm, const char *repo_id, int version,
                       const char *hex, int len)
{
    if (!drov_block_manager_block_exists(bm, repo_id, version, hex))
        return FALSE;
    BlockMetadata *md = drov_block_manager_stat_block(bm, repo_id, version, hex);
    gboolean same = md && md->size == (uint32_t)len;
    g_free(md);
    return same;
}

// Stores the block unless a whole one is in place: through the batch
// (which tries the name first) when there is one.
int store_new_block(DrovBlockManager *bm, DrovObjBatch *batch, const char *repo_id,
                    int version, const char *hex, const char *data, int len)
{
    if (batch)
        return drov_obj_batch_write_new(batch, hex, data, len);
    if (block_present(bm, repo_id, version, hex, len))
        return 0;
    return drov_block_manager_store_block(bm, repo_id, version, hex, data, len);
}

}  // namespace

namespace {

// Where indexing stores, whom it tells (NULL: nobody), the blocks it
// need not store (NULL: none; hex id -> the id, read by every chunk
// worker, written by none) and, when looking for lost blocks, the only
// ones it stores (NULL: all; the same way).
struct IndexSink {
    DrovFSManager *mgr;
    const DrovIndexNotes *notes;
    GHashTable *held = NULL;
    GHashTable *wanted = NULL;
};

// The blocks of the file object held_id, which its holder keeps; NULL
// when there is none or it cannot be read. *file keeps the ids alive.
GHashTable *held_blocks(DrovFSManager *mgr, const char *repo_id, int version,
                        const char *held_id, DrovFsFile **file)
{
    *file = held_id ? drov_fs_manager_get_file(mgr, repo_id, version, held_id) : NULL;
    if (!*file || (*file)->n_blocks == 0)
        return NULL;
    GHashTable *held = g_hash_table_new(g_str_hash, g_str_equal);
    for (guint32 i = 0; i < (*file)->n_blocks; i++)
        g_hash_table_add(held, (*file)->blk_sha1s[i]);
    return held;
}

int store_chunk(IndexSink *sink, const char *repo_id, int version,
                CdcChunk *chunk, DrovikCrypt *crypt, uint8_t *checksum,
                gboolean write_data)
{
    DrovFSManager *mgr = sink->mgr;
    const char *data = chunk->block_buf;
    int len = (int)chunk->len;
    gboolean encrypt = crypt && chunk->len > 0;
    ScratchLease enc(SCRATCH_CIPHER, encrypt ? chunk->len / 16 * 16 + 16 : 1);
    uint8_t *hash_to = mgr->disable_block_hash ? NULL : checksum;
    if (encrypt) {
        len = encrypt_chunk(chunk, crypt, enc.data, hash_to);
        if (len < 0) {
            g_warning("Error: failed to encrypt block\n");
            return -1;
        }
        data = enc.data;
    } else if (hash_to) {
        sha1_of(data, len, checksum);
    }
    if (!hash_to) {
        g_autofree char *uuid = drov_gen_uuid();
        sha1_of(uuid, strlen(uuid), checksum);
    }
    memcpy(chunk->checksum, checksum, 20);
    if (!write_data)
        return 0;
    char hex[41];
    drov_bytes_to_hex(checksum, 20, hex);
    if (sink->held && g_hash_table_contains(sink->held, hex))
        return 0;
    if (sink->wanted && !g_hash_table_contains(sink->wanted, hex))
        return 0;
    const DrovIndexNotes *notes = sink->notes;
    DrovBlockOffer offer{data, len, encrypt ? NULL : chunk};
    if (notes && notes->take_block && notes->take_block(hex, &offer, notes->data))
        return 0;
    if (drov_index_store_block(mgr, notes, repo_id, version, hex, data, len) < 0)
        return -1;
    if (notes && notes->block_stored)
        notes->block_stored(hex, notes->data);
    return 0;
}

int store_chunk_noted(const char *repo_id, int version, CdcChunk *chunk,
                      DrovikCrypt *crypt, uint8_t *checksum,
                      gboolean write_data, void *user_data)
{
    return store_chunk(static_cast<IndexSink *>(user_data), repo_id, version,
                       chunk, crypt, checksum, write_data);
}

// The chunking of one file, its blocks handed to sink.
void sink_job(IndexSink *sink, const char *repo_id, int version, CdcFileJob *job)
{
    index_block_sizes(sink->mgr->block_size, job);
    g_strlcpy(job->repo_id, repo_id, sizeof(job->repo_id));
    job->version = version;
    job->write_block = store_chunk_noted;
    job->user_data = sink;
    job->buffers = sink->notes ? sink->notes->buffers : NULL;
}

}  // namespace

gsize drov_block_offer_size(const DrovBlockOffer *offer)
{
    if (offer->chunk && offer->chunk->owner && offer->chunk->adopted)
        return offer->chunk->owner->size;
    return cdc_buf_copy_size((gsize)MAX(offer->len, 0));
}

GBytes *drov_block_offer_keep(DrovBlockOffer *offer, CdcBufPool *pool)
{
    GBytes *bytes = offer->chunk ? cdc_chunk_adopt(offer->chunk) : NULL;
    if (bytes) {
        offer->bytes = NULL;
        offer->chunk = NULL;
        return bytes;
    }
    if (offer->len < 0 || (!offer->bytes && offer->len > 0))
        return NULL;
    return pool ? cdc_buf_pool_copy(pool, offer->bytes, (gsize)offer->len)
                : g_bytes_new(offer->bytes, (gsize)offer->len);
}

int drov_index_store_block(DrovFSManager *mgr, const DrovIndexNotes *notes,
                           const char *repo_id, int version, const char *block_id,
                           const void *data, int len)
{
    if (store_new_block(mgr->block_mgr, notes ? notes->blocks : NULL, repo_id, version,
                        block_id, (const char *)data, len) < 0)
        return -1;
    // A block found in place may be one an earlier, failed commit wrote
    // and nothing flushed: it is noted as well.
    if (notes && notes->written)
        drov_block_manager_note_block(mgr->block_mgr, repo_id, block_id, notes->written);
    return 0;
}

int index_chunk_block(const char *repo_id, int version, CdcChunk *chunk,
                      DrovikCrypt *crypt, uint8_t *checksum,
                      gboolean write_data, void *user_data)
{
    IndexSink sink{static_cast<DrovFSManager *>(user_data), NULL};
    return store_chunk(&sink, repo_id, version, chunk, crypt, checksum,
                       write_data);
}

/* ---- fixed-size split ---- */

namespace {

// Threads reading and storing the blocks of one file, the caller's among them.
const int kSplitThreads = 3;

struct SplitShared {
    IndexSink *sink;
    const char *repo_id;
    int version;
    const char *path;
    int fd;  // the file opened once: reopening by name could read another
    DrovikCrypt *crypt;
    uint32_t block_size;
    uint64_t file_size;
    uint8_t *ids;
};

int split_one(SplitShared *sh, uint64_t offset)
{
    uint32_t len = (uint32_t)MIN((uint64_t)sh->block_size,
                                 sh->file_size - offset);
    g_autofree char *buf = (char *)g_try_malloc(len);
    if (!buf) {
        g_warning("Failed to allow chunk buffer\n");
        return -1;
    }
    if (drov_pread_full(sh->fd, buf, len, (gint64)offset) != (gssize)len) {
        g_warning("Failed to read chunk from %s: %s\n", sh->path,
                  g_strerror(errno));
        return -1;
    }
    CdcChunk chunk{offset, len, {0}, buf, NULL, NULL};
    uint8_t *id = sh->ids + 20 * (offset / sh->block_size);
    return store_chunk(sh->sink, sh->repo_id, sh->version, &chunk, sh->crypt,
                       id, TRUE);
}

int split_file_to_block(IndexSink *sink, const char *repo_id, int version,
                        const char *path, int fd, uint64_t size,
                        DrovikCrypt *crypt, CdcFileJob *job)
{
    uint64_t n = (size + job->avg_chunk_size - 1) / job->avg_chunk_size;
    job->block_sha1s = (uint8_t *)g_try_malloc0(20 * n);
    if (!job->block_sha1s) {
        g_warning("Failed to allocate block_sha1s.\n");
        return -1;
    }
    SplitShared sh{sink, repo_id, version, path, fd, crypt, job->avg_chunk_size,
                   size, job->block_sha1s};
    // After a failure the blocks not yet begun are skipped.
    std::atomic<bool> failed{false};
    drov_parallel_for(n, kSplitThreads, [&](size_t i) {
        if (!failed.load() &&
            (cdc_stopped(job) || split_one(&sh, i * (uint64_t)sh.block_size) < 0))
            failed.store(true);
    });
    job->chunk_count = (uint32_t)n;
    job->content_size = size;
    return failed.load() ? -1 : 0;
}

// A file that changes while it is read would give a torn file object.
gboolean same_file_state(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

// Opens a file to be indexed and reads its state. Non-blocking, so that
// a FIFO put where a file was is examined (and refused) rather than
// waited on. A symbolic link is never read through: a link in a worktree
// pointing at a private file must not be synced. The descriptor or -1
// (logged; a link once per path).
static int open_for_index(const char *file_path, struct stat *st)
{
    int fd = drov_open(file_path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW, 0);
    if (fd < 0 && errno == ELOOP) {
        drov_note_skipped_link(file_path);
        return -1;
    }
    if (fd < 0 || drov_fstat(fd, st) < 0) {
        g_warning("Bad file %s: %s.\n", file_path, g_strerror(errno));
        if (fd >= 0)
            drov_close(fd);
        return -1;
    }
    return fd;
}

static int chunk_file(IndexSink *sink, const char *repo_id, int version,
                      const char *path, int fd, uint64_t size,
                      DrovikCrypt *crypt, gboolean write_data,
                      gboolean use_cdc, CdcFileJob *job)
{
    if (!use_cdc)
        return split_file_to_block(sink, repo_id, version, path, fd, size,
                                   crypt, job);
    if (cdc_chunk_fd(fd, size, job, crypt, write_data) < 0) {
        g_warning("Failed to chunk file with CDC.\n");
        return -1;
    }
    return 0;
}

// Writes the file object and notes it for the commit's flush.
static int write_file_object(IndexSink *sink, const char *repo_id, int version,
                             const CdcFileJob *job, uint8_t *sha1)
{
    DrovFileBlocks blocks{job->chunk_count, job->block_sha1s, job->content_size,
                          job->content_digest};
    DrovObjBatch *batch = sink->notes ? sink->notes->fs_objects : NULL;
    if (batch) {
        g_autofree uint8_t *data = NULL;
        int len = 0;
        char hex[41];
        if (drov_fs_file_serialise(version, &blocks, &data, &len, sha1) < 0)
            return -1;
        drov_bytes_to_hex(sha1, 20, hex);
        if (drov_obj_batch_write_new(batch, hex, data, len) < 0)
            return -1;
        drov_fresh_objects_add(sink->mgr->fresh, repo_id, version, hex, data, len);
    } else if (drov_fs_manager_write_file_object(sink->mgr, repo_id, version,
                                                 &blocks, sha1) < 0) {
        return -1;
    }
    if (sink->notes && sink->notes->written) {
        char hex[41];
        drov_bytes_to_hex(sha1, 20, hex);
        drov_obj_store_note_obj(sink->mgr->obj_store, repo_id, version, hex,
                                sink->notes->written);
    }
    return 0;
}

int drov_fs_manager_index_blocks(DrovFSManager *mgr, const char *repo_id,
                                 int version, const char *file_path,
                                 uint8_t *sha1, gint64 *size,
                                 DrovikCrypt *crypt, gboolean write_data,
                                 gboolean use_cdc)
{
    return drov_fs_manager_index_blocks_noted(mgr, repo_id, version, file_path,
                                              sha1, size, crypt, write_data,
                                              use_cdc, NULL, NULL);
}

int drov_fs_manager_index_blocks_noted(DrovFSManager *mgr, const char *repo_id,
                                       int version, const char *file_path,
                                       uint8_t *sha1, gint64 *size,
                                       DrovikCrypt *crypt, gboolean write_data,
                                       gboolean use_cdc,
                                       const DrovIndexNotes *notes,
                                       const char *held_id)
{
    IndexSink sink{mgr, notes};
    struct stat sb, after;
    int fd = open_for_index(file_path, &sb);
    if (fd < 0)
        return -1;
    if (!S_ISREG(sb.st_mode))
        drov_close(fd);
    g_return_val_if_fail(S_ISREG(sb.st_mode), -1);
    if (sb.st_size == 0) {
        drov_close(fd);
        memset(sha1, 0, 20);
        *size = 0;
        return 0;
    }
    CdcFileJob job{};
    sink_job(&sink, repo_id, version, &job);
    DrovFsFile *held_file = NULL;
    if (write_data)
        sink.held = held_blocks(mgr, repo_id, version, held_id, &held_file);
    int ret = chunk_file(&sink, repo_id, version, file_path, fd,
                         (uint64_t)sb.st_size, crypt, write_data, use_cdc,
                         &job);
    // A write through any name of the file shows on this descriptor.
    if (ret == 0 && (drov_fstat(fd, &after) < 0 || !same_file_state(sb, after))) {
        g_warning("File %s changed while it was indexed.\n", file_path);
        ret = -1;
    }
    drov_close(fd);
    if (ret == 0 && write_data &&
        write_file_object(&sink, repo_id, version, &job, sha1) < 0) {
        g_warning("Failed to write drovik for %s.\n", file_path);
        ret = -1;
    }
    if (ret == 0)
        *size = (gint64)sb.st_size;
    cdc_file_job_clear(&job);
    if (sink.held)
        g_hash_table_destroy(sink.held);
    drov_fs_file_unref(held_file);
    return ret;
}

int drov_fs_manager_find_blocks(DrovFSManager *mgr, const char *repo_id, int version,
                                const char *file_path, DrovikCrypt *crypt,
                                gboolean use_cdc, GHashTable *wanted,
                                const CdcStop *stop)
{
    // Random ids name no content: nothing could be found by it.
    if (mgr->disable_block_hash || g_hash_table_size(wanted) == 0)
        return 0;
    struct stat sb;
    int fd = open_for_index(file_path, &sb);
    if (fd < 0)
        return -1;
    if (!S_ISREG(sb.st_mode) || sb.st_size == 0) {
        drov_close(fd);
        return S_ISREG(sb.st_mode) ? 0 : -1;
    }
    IndexSink sink{mgr, NULL};
    sink.wanted = wanted;
    CdcFileJob job{};
    sink_job(&sink, repo_id, version, &job);
    job.stop = stop;
    // A file changing meanwhile does no harm: each block is stored under
    // the hash of the bytes read, so a torn read finds fewer blocks.
    int ret = chunk_file(&sink, repo_id, version, file_path, fd, (uint64_t)sb.st_size,
                         crypt, TRUE, use_cdc, &job);
    drov_close(fd);
    int found = 0;
    for (uint32_t i = 0; ret == 0 && i < job.chunk_count; i++) {
        char hex[41];
        drov_bytes_to_hex(job.block_sha1s + 20 * i, 20, hex);
        if (g_hash_table_remove(wanted, hex))
            found++;
    }
    cdc_file_job_clear(&job);
    return ret < 0 ? -1 : found;
}
