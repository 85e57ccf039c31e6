#pragma once
// Content-defined chunking: cut points where a Rabin fingerprint over a
// 48-byte window matches, so an insertion changes only nearby chunks.
#include <glib.h>
#include <stdint.h>

#include "common/store/cdc-buffers.h"

struct DrovikCrypt;

#define CDC_DEFAULT_MIN_SIZE (256 * 1024)
#define CDC_DEFAULT_AVG_SIZE (1024 * 1024)
#define CDC_DEFAULT_MAX_SIZE (4 * 1024 * 1024)
// Largest max_chunk_size accepted: it is also the read buffer's size.
#define CDC_MAX_CHUNK_LIMIT (256 * 1024 * 1024)
#define CDC_WINDOW_SIZE 48

struct CdcChunk {
    uint64_t offset;
    uint32_t len;
    uint8_t checksum[20];
    const char *block_buf;
    // Set when block_buf starts a pooled buffer that holds nothing the
    // chunker still reads, so that the write callback may keep it
    // (cdc_chunk_adopt); adopted tells the chunker so.
    CdcBuf *owner;
    gboolean *adopted;
};

// From the write callback: the chunk's bytes as bytes that own its buffer,
// which the chunker then no longer uses (it takes another from its pool);
// NULL when the buffer cannot change hands. At most once per chunk.
GBytes *cdc_chunk_adopt(CdcChunk *chunk);

// Stores one chunk and writes its 20-byte id to checksum; < 0 on failure.
// When max_chunk_size is 1 MiB or more and the file holds several chunks,
// it runs on worker threads while the scan goes on (cdc-worker.h), up to
// two calls at once; the chunk's bytes are valid only during the call.
typedef int (*CdcWriteBlockFunc)(const char *repo_id, int version,
                                 CdcChunk *chunk, DrovikCrypt *crypt,
                                 uint8_t *checksum, gboolean write_data,
                                 void *user_data);

// Asked before each read of a file, from the reading thread: TRUE ends the
// reading, which then fails (a long read of a large file for a transfer
// that was canceled meanwhile).
struct CdcStop {
    gboolean (*stopped)(void *data);
    void *data;
};

struct CdcFileJob {
    uint32_t min_chunk_size;
    uint32_t max_chunk_size;
    uint32_t avg_chunk_size;
    uint64_t content_size;
    uint32_t chunk_count;
    uint8_t *block_sha1s;  // chunk_count raw ids (g_free)
    uint32_t chunk_capacity;
    uint8_t content_digest[20];
    CdcWriteBlockFunc write_block;
    void *user_data;  // passed to write_block
    char repo_id[37];
    int version;
    const CdcStop *stop;  // NULL: read to the end
    // Where the buffers of a file chunked on worker threads come from (a
    // reference is taken), so that a buffer adopted by the write callback
    // comes back for later blocks; NULL: buffers of the file's own.
    CdcBufPool *buffers;
};

// Builds the fingerprint tables; call once before any chunking thread runs.
void cdc_init(void);

// Chunks the whole content of fd, whose size the caller has just taken
// from it. 0 or -1; fails when the content does not match that size.
int cdc_chunk_fd(int fd, uint64_t size, CdcFileJob *job, DrovikCrypt *crypt,
                 gboolean write_data);
int cdc_chunk_path(const char *path, CdcFileJob *job, DrovikCrypt *crypt,
                   gboolean write_data);
void cdc_file_job_clear(CdcFileJob *job);
// Whether the job's stop asks its reading to end.
gboolean cdc_stopped(const CdcFileJob *job);

// Rabin fingerprint primitives, exposed for tests.
uint32_t cdc_window_fingerprint(const uint8_t *window);
uint32_t cdc_slide_fingerprint(uint32_t fp, uint8_t out, uint8_t in);
// Whether the scan uses the CPU's vector instructions (on by default where
// there are any); tests switch it off to check the plain scan. Returns
// whether they are used from now on.
gboolean cdc_use_vector_scan(gboolean on);

// Average chunk size for the second content comparison of a file.
uint32_t chunk_size_for_file_size(uint64_t size);
