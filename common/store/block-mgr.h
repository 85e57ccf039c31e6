#pragma once
// The block store facade: checks store and block identifiers before any
// disk access and forwards to the file-system backend.
#include "common/store/block-backend.h"

struct DrovFlushList;

struct DrovBlockManager {
    BlockBackend *backend;
    char *block_dir;
};

// Blocks live under <data_dir>/storage/blocks; blocks being written in
// tmp_dir (the session's <data dir>/tmpfiles). NULL when either directory
// cannot be created.
DrovBlockManager *drov_block_manager_new(const char *data_dir,
                                         const char *tmp_dir);
void drov_block_manager_free(DrovBlockManager *mgr);

BlockHandle *drov_block_manager_open_block(DrovBlockManager *mgr,
                                           const char *store_id, int version,
                                           const char *block_id, int rw_type);
int drov_block_manager_read_block(DrovBlockManager *mgr, BlockHandle *handle,
                                  void *buf, int len);
int drov_block_manager_write_block(DrovBlockManager *mgr, BlockHandle *handle,
                                   const void *buf, int len);
int drov_block_manager_close_block(DrovBlockManager *mgr, BlockHandle *handle);
int drov_block_manager_commit_block(DrovBlockManager *mgr, BlockHandle *handle);
void drov_block_manager_block_handle_free(DrovBlockManager *mgr,
                                          BlockHandle *handle);
int drov_block_manager_rewind_block(DrovBlockManager *mgr, BlockHandle *handle);
// The block's bytes are not needed again soon (it was just sent): its
// pages that are written out leave the page cache (a hint; dirty ones
// stay, and nothing about the block's durability changes).
void drov_block_manager_drop_cached(DrovBlockManager *mgr, BlockHandle *handle);

gboolean drov_block_manager_block_exists(DrovBlockManager *mgr,
                                         const char *store_id, int version,
                                         const char *block_id);
BlockMetadata *drov_block_manager_stat_block(DrovBlockManager *mgr,
                                             const char *store_id, int version,
                                             const char *block_id);
BlockMetadata *drov_block_manager_stat_block_by_handle(DrovBlockManager *mgr,
                                                       BlockHandle *handle);
int drov_block_manager_remove_block(DrovBlockManager *mgr,
                                    const char *store_id, int version,
                                    const char *block_id);
int drov_block_manager_foreach_block(DrovBlockManager *mgr,
                                     const char *store_id, int version,
                                     DrovBlockFunc func, void *user_data);
int drov_block_manager_remove_store(DrovBlockManager *mgr,
                                    const char *store_id);
// The all-zero id is skipped (0); otherwise a hard link.
int drov_block_manager_copy_block(DrovBlockManager *mgr,
                                  const char *src_store_id, int src_version,
                                  const char *dst_store_id, int dst_version,
                                  const char *block_id);
int drov_block_manager_get_block_number(DrovBlockManager *mgr,
                                        const char *store_id, int version);
// TRUE when the block's bytes hash to its id. io_error is set when the
// block cannot be opened or read (not when it is merely altered).
gboolean drov_block_manager_verify_block(DrovBlockManager *mgr,
                                         const char *store_id, int version,
                                         const char *block_id,
                                         gboolean *io_error);
// Writes a whole block in one go (open, write, close, commit, free).
int drov_block_manager_store_block(DrovBlockManager *mgr, const char *store_id,
                                   int version, const char *block_id,
                                   const void *data, int len);
// The blocks of store_id written as one batch (obj-batch.h): each new
// block takes its name only where no whole block of its size is, so that
// a new block costs no look-up before it is written. NULL (logged) for an
// invalid store id or a folder that cannot be made or opened.
struct DrovObjBatch *drov_block_manager_open_batch(DrovBlockManager *mgr,
                                                   const char *store_id);
// The store's folder, opened once for many drov_block_manager_read_small
// (close it with close()); -1 when it cannot be (an invalid id, no block
// stored yet).
int drov_block_manager_open_store_dir(DrovBlockManager *mgr, const char *store_id);
// Reads a whole block shorter than cap by its name relative to dir_fd:
// an open, one read and a close, with no stat, path walk or handle, as
// an upload reads the blocks of small files. Its length, or -1 (errno
// set) when it cannot be opened or read, is empty (what a crash leaves)
// or holds cap bytes or more (EFBIG): the caller then opens it as usual.
int drov_block_manager_read_small(int dir_fd, const char *block_id, void *buf, int cap);
// Flushes written blocks to disk; called once per batch, before anything
// that names them is committed.
int drov_block_manager_sync(DrovBlockManager *mgr);
// Notes a block written (or found) for a commit in list, so that the
// commit's flush covers it; -1 for invalid ids.
int drov_block_manager_note_block(DrovBlockManager *mgr, const char *store_id,
                                  const char *block_id, DrovFlushList *list);
