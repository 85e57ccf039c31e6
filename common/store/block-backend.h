#pragma once
// File-system block backend: blocks under <data dir>/storage/blocks/<store>/
// <id[0..1]>/<id[2..39]>, written through uniquely named temporary files.
// It trusts its arguments; DrovBlockManager checks them first.
#include "common/utils/atomic-write.h"

#include <glib.h>
#include <stdint.h>

enum { BLOCK_READ = 0, BLOCK_WRITE = 1 };

struct BlockHandle {
    char *store;
    int version;
    char block_id[41];
    int rw_type;
    int descriptor;       // read handles
    DrovAtomicFile file;  // write handles: the temporary file, the block's path
};

struct BlockMetadata {
    char id[41];
    uint32_t size;
};

typedef gboolean (*DrovBlockFunc)(const char *store_id, int version,
                                  const char *block_id, void *user_data);

struct BlockBackend;

struct BlockBackendOps {
    BlockHandle *(*open_block)(BlockBackend *bend, const char *store_id,
                               int version, const char *block_id, int rw_type);
    int (*read_block)(BlockBackend *bend, BlockHandle *h, void *buf, int len);
    int (*write_block)(BlockBackend *bend, BlockHandle *h, const void *buf,
                       int len);
    int (*commit_block)(BlockBackend *bend, BlockHandle *h);
    int (*close_block)(BlockBackend *bend, BlockHandle *h);
    gboolean (*exists)(BlockBackend *bend, const char *store_id, int version,
                       const char *block_id);
    int (*remove_block)(BlockBackend *bend, const char *store_id, int version,
                        const char *block_id);
    BlockMetadata *(*stat_block)(BlockBackend *bend, const char *store_id,
                                 int version, const char *block_id);
    BlockMetadata *(*stat_block_by_handle)(BlockBackend *bend, BlockHandle *h);
    void (*block_handle_free)(BlockBackend *bend, BlockHandle *h);
    int (*foreach_block)(BlockBackend *bend, const char *store_id, int version,
                         DrovBlockFunc func, void *user_data);
    int (*copy_block)(BlockBackend *bend, const char *src_store_id,
                      int src_version, const char *dst_store_id,
                      int dst_version, const char *block_id);
    int (*remove_store)(BlockBackend *bend, const char *store_id);
    int (*rewind)(BlockBackend *bend, BlockHandle *h);
    // Drops the block's pages from the page cache where they are written
    // out (a hint: dirty ones stay).
    void (*drop_cached)(BlockBackend *bend, BlockHandle *h);
};

struct BlockBackend {
    const BlockBackendOps *ops;
    char *block_dir;
    char *tmp_dir;
};

// Creates both directories when missing; NULL (logged) when it cannot.
BlockBackend *block_backend_fs_new(const char *block_dir, const char *tmp_dir);
void block_backend_fs_free(BlockBackend *bend);
// Where the block lives (g_free); it trusts its arguments as the ops do.
char *block_backend_fs_path(BlockBackend *bend, const char *store_id,
                            const char *block_id);
