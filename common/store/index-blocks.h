#pragma once
// Indexing a worktree file: chunk it, encrypt and store each block, and
// write its file object.
#include "common/store/cdc.h"
#include "common/store/fs-mgr.h"

struct DrovFlushList;

// Default block sizes when "block_size" is unset. Boundaries come 8 MiB
// apart on average but a block ends between 6 and 10 MiB, so about three
// blocks in five end at the maximum (mean block 9.1 MiB). After a change
// that moves a cut, the following maximum-size cuts keep their distance
// from the old ones until both end a block at the same boundary: most
// changes make one new block, a few make many (bench/sync-bench).
#define INDEX_DEFAULT_AVG_SIZE 8388608
#define INDEX_DEFAULT_MIN_SIZE 6291456
#define INDEX_DEFAULT_MAX_SIZE 10485760
// "block_size" values outside [1024, this] are ignored: the read buffer is
// twice the value, per indexing thread.
#define INDEX_MAX_BLOCK_SIZE (64 * 1024 * 1024)

// Fills min/avg/max from the configured block size (0 = unset).
void index_block_sizes(int block_size, CdcFileJob *job);

// The write callback of indexing; user_data is the DrovFSManager.
int index_chunk_block(const char *repo_id, int version, CdcChunk *chunk,
                      DrovikCrypt *crypt, uint8_t *checksum,
                      gboolean write_data, void *user_data);

// Indexes one regular file. sha1 gets the file id (20 bytes, all zero for
// an empty file) when write_data is set; size its size. A file modified
// while it is read fails (-1) rather than being committed torn.
int drov_fs_manager_index_blocks(DrovFSManager *mgr, const char *repo_id,
                                 int version, const char *file_path,
                                 uint8_t *sha1, gint64 *size,
                                 DrovikCrypt *crypt, gboolean write_data,
                                 gboolean use_cdc);
// What indexing for a commit tells of what it stores, and where: written
// notes each block and file object for the flush before the commit
// (flush-list.h); block_stored, when set, hears of each block as soon as
// it is stored, on the indexing threads; fs_objects, when set, is the
// file objects' store opened once for all the commit's files (by names
// relative to it, an object new to the store written without a look-up
// first: obj-batch.h), else each is written by its whole path; blocks,
// when set, is the block store opened so for the commit, else each block
// is looked for and then written by its whole path.
// take_block, when set, is offered each block before it is stored, as
// the bytes the store would hold (encrypted when the library is): when it
// takes them (TRUE) the block is neither stored nor noted here, and the
// taker sees that it is on the server, or stored with
// drov_index_store_block, before the commit names it. It answers at once,
// on the indexing threads: a taker that cannot hold more declines.
// buffers, when set, is where the chunker's buffers come from, so that
// the buffers takers keep come back for later blocks.
struct DrovBlockOffer;
struct DrovIndexNotes {
    DrovFlushList *written;
    void (*block_stored)(const char *block_id, void *data);
    void *data;
    struct DrovObjBatch *fs_objects;
    struct DrovObjBatch *blocks;
    gboolean (*take_block)(const char *block_id, DrovBlockOffer *offer, void *data);
    CdcBufPool *buffers;
};

// A block offered to take_block. When the bytes are the whole of a
// chunker's buffer (a large block of a file chunked on worker threads,
// not encrypted), the taker keeps that buffer instead of a copy.
struct DrovBlockOffer {
    const void *bytes;
    int len;
    CdcChunk *chunk;  // NULL: the bytes are only lent for the call
};

// What keeping the offered bytes holds in memory: the chunker's buffer,
// or the buffer of a copy in a pool (cdc_buf_copy_size).
gsize drov_block_offer_size(const DrovBlockOffer *offer);
// The offered bytes, to keep: the chunker's buffer itself when it can
// change hands (the offer holds no bytes afterwards), else a copy (in a
// buffer of pool when they are large). NULL when no memory is left.
GBytes *drov_block_offer_keep(DrovBlockOffer *offer, CdcBufPool *pool);

// Stores one block as indexing for notes stores it (a whole block found in
// place is kept) and notes it for the commit's flush. 0 or -1 (logged).
int drov_index_store_block(DrovFSManager *mgr, const DrovIndexNotes *notes,
                           const char *repo_id, int version, const char *block_id,
                           const void *data, int len);

// As drov_fs_manager_index_blocks, telling notes what it stores. held_id,
// when not NULL, names a file object whose blocks need no storing: the
// version the file had at its last commit or checkout, whose blocks the
// server holds (or, until its commit is uploaded, the block store). A
// block of the new content that is one of them is neither stored, noted
// nor sent early: the upload sends only the blocks the server's version of
// the path lacks. Reading the old object failing only costs the saving.
int drov_fs_manager_index_blocks_noted(DrovFSManager *mgr, const char *repo_id,
                                       int version, const char *file_path,
                                       uint8_t *sha1, gint64 *size,
                                       DrovikCrypt *crypt, gboolean write_data,
                                       gboolean use_cdc,
                                       const DrovIndexNotes *notes,
                                       const char *held_id);

// Stores, of the blocks of the file at file_path cut as indexing cuts
// them (crypt and use_cdc as the library indexes), the ones wanted names
// (a set of hex ids), and takes each one stored out of wanted. It gives
// back a block a commit did not store because the version before held it
// (see held_id) when the server has lost it since. A block is named by
// the hash of the bytes read, so only the bytes of a wanted id are
// stored under it. stop (NULL: none) is asked between reads, so that a
// large file's reading ends as soon as the transfer that wants its blocks
// does. The number found, or -1 when the file cannot be read or chunked or
// its reading was stopped (the blocks stored before that stay, each under
// its id).
int drov_fs_manager_find_blocks(DrovFSManager *mgr, const char *repo_id, int version,
                                const char *file_path, DrovikCrypt *crypt,
                                gboolean use_cdc, GHashTable *wanted,
                                const CdcStop *stop);
