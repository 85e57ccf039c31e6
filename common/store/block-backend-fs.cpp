/*
 * Keeps each block as a file of its own, grouped by store and then by the first two characters of
 * its id. Callers reach the functions through the fs_ops table of the backend made by
 * block_backend_fs_new. For writing, open_block gives a handle on a temporary file, write_block
 * fills it and commit_block puts it under its final path; for reading, the handle holds a plain
 * descriptor on the finished file. Either kind ends in block_handle_free. The store version never
 * affects a path: it is only stored in handles and handed to walk callbacks.
 */
#include "common/store/block-backend.h"

#include "common/store/store-fanout.h"
#include "common/utils/file-access.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

namespace {

// An id starting "ab12" in store S maps to block_dir/S/ab/12 followed by the rest of the id. The
// id must have at least two characters, since the name starts at its third. The caller frees the
// result.
char *block_path(BlockBackend *bend, const char *store_id,
                 const char *block_id)
{
    return g_strdup_printf("%s/%s/%.2s/%s", bend->block_dir, store_id,
                           block_id, block_id + 2);
}

BlockHandle *open_block(BlockBackend *bend, const char *store_id, int version,
                        const char *block_id, int rw_type)
{
    g_return_val_if_fail(block_id != NULL, NULL);
    // The later copies into handles and metadata take exactly 40 bytes, so a shorter id would be
    // read past its end.
    g_return_val_if_fail(strlen(block_id) == 40, NULL);
    g_return_val_if_fail(rw_type == BLOCK_READ || rw_type == BLOCK_WRITE, NULL);

    g_autofree char *path = block_path(bend, store_id, block_id);
    BlockHandle *h = g_new0(BlockHandle, 1);
    // Zero is a valid descriptor, so the zero-filled handle needs -1 to mean "not open"; otherwise
    // freeing a write handle would close descriptor 0.
    h->descriptor = -1;
    h->file.fd = -1;
    if (rw_type == BLOCK_WRITE) {
        // The XXXXXX part makes the name unique, so two writers of the same block don't share a
        // temporary file.
        g_autofree char *tmp =
            g_strdup_printf("%s/%s.XXXXXX", bend->tmp_dir, block_id);
        if (drov_atomic_open(&h->file, path, tmp, 0644,
                             DROV_ATOMIC_MAKE_PARENT) < 0) {
            g_warning("[block bend] failed to open block %s for write: %s\n",
                      block_id, g_strerror(errno));
            // Nothing else in the handle is allocated yet, so freeing the structure is enough.
            g_free(h);
            return NULL;
        }
    } else {
        h->descriptor = drov_open(path, O_RDONLY, 0);
        if (h->descriptor < 0) {
            g_warning("[block bend] failed to open block %s for read: %s\n",
                      block_id, g_strerror(errno));
            g_free(h);
            return NULL;
        }
    }
    h->store = g_strdup(store_id);
    h->version = version;
    memcpy(h->block_id, block_id, 40);
    h->rw_type = rw_type;
    return h;
}

int handle_fd(const BlockHandle *h)
{
    // A handle uses one of its two descriptors, depending on its mode; going through here lets
    // reading, stat, rewind and cache dropping work on either kind.
    return h->rw_type == BLOCK_WRITE ? h->file.fd : h->descriptor;
}

int read_block(BlockBackend *, BlockHandle *h, void *buf, int len)
{
    return (int)drov_fd_read_full(handle_fd(h), buf, len);
}

int write_block(BlockBackend *, BlockHandle *h, const void *buf, int len)
{
    int n = (int)drov_write_full(handle_fd(h), buf, len);
    // Starting to write out large pieces early leaves less for the later flush of the store. It
    // doesn't make the block durable and doesn't change the returned count.
    if (n >= DROV_WRITEBACK_MIN)
        drov_start_writeback(handle_fd(h));
    return n;
}

int close_block(BlockBackend *, BlockHandle *h)
{
    if (h->rw_type == BLOCK_WRITE)
        return drov_atomic_close(&h->file);
    if (h->descriptor < 0)
        return 0;
    int ret = drov_close(h->descriptor);
    // Makes a second close return 0 and keeps block_handle_free from closing a descriptor number
    // that may already belong to another file.
    h->descriptor = -1;
    return ret;
}

// No flush per block: the store is flushed once before a commit names it.
int commit_block(BlockBackend *, BlockHandle *h)
{
    // A read handle has no temporary file to commit.
    g_return_val_if_fail(h->rw_type == BLOCK_WRITE, -1);
    if (drov_atomic_commit(&h->file) < 0) {
        g_warning("[block bend] failed to commit block %s:%s: %s\n", h->store,
                  h->block_id, g_strerror(errno));
        return -1;
    }
    return 0;
}

// A crash between rename and data flush can leave an empty file under a
// valid id; no chunk is empty, so such a file counts as missing.
gboolean exists(BlockBackend *bend, const char *store_id, int,
                const char *block_id)
{
    g_autofree char *path = block_path(bend, store_id, block_id);
    struct stat st;
    return drov_stat_follow(path, &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_size > 0;
}

int remove_block(BlockBackend *bend, const char *store_id, int,
                 const char *block_id)
{
    g_autofree char *path = block_path(bend, store_id, block_id);
    // A block that is already missing also gives -1.
    return drov_unlink(path) < 0 ? -1 : 0;
}

BlockMetadata *metadata_new(const char *block_id, const struct stat &st)
{
    BlockMetadata *md = g_new0(BlockMetadata, 1);
    memcpy(md->id, block_id, 40);
    // The size is narrowed to 32 bits, so it is exact only for files below 4 GiB.
    md->size = (uint32_t)st.st_size;
    return md;
}

BlockMetadata *stat_block(BlockBackend *bend, const char *store_id, int,
                          const char *block_id)
{
    g_autofree char *path = block_path(bend, store_id, block_id);
    struct stat st;
    // Unlike exists, this accepts an empty file and reports size 0, so success here doesn't mean
    // that the block is usable.
    if (drov_stat_follow(path, &st) < 0) {
        g_warning("[block bend] Failed to stat block %s:%s at %s: %s.\n",
                  store_id, block_id, path, g_strerror(errno));
        return NULL;
    }
    return metadata_new(block_id, st);
}

BlockMetadata *stat_block_by_handle(BlockBackend *, BlockHandle *h)
{
    struct stat st;
    // On a write handle this gives the size written so far, before the block has its final path.
    if (drov_fstat(handle_fd(h), &st) < 0) {
        g_warning("[block bend] Failed to stat block %s:%s.\n", h->store,
                  h->block_id);
        return NULL;
    }
    return metadata_new(h->block_id, st);
}

void block_handle_free(BlockBackend *, BlockHandle *h)
{
    if (h->descriptor >= 0)
        drov_close(h->descriptor);
    drov_atomic_clear(&h->file);  // a block never committed goes
    g_free(h->store);
    g_free(h);
}

// Carries the store's id and version through the walk, whose callback receives only a block id and
// one pointer. It lives on foreach_block's stack, so it is valid only during that call.
struct ForeachCtx {
    const char *store_id;
    int version;
    DrovBlockFunc func;
    void *user_data;
};

gboolean foreach_one(const char *id, void *data)
{
    auto *ctx = static_cast<ForeachCtx *>(data);
    // The result of the caller's function goes back to the walk unchanged.
    return ctx->func(ctx->store_id, ctx->version, id, ctx->user_data);
}

int foreach_block(BlockBackend *bend, const char *store_id, int version,
                  DrovBlockFunc func, void *user_data)
{
    g_autofree char *dir = g_build_filename(bend->block_dir, store_id, NULL);
    ForeachCtx ctx{store_id, version, func, user_data};
    return store_fanout_foreach(dir, foreach_one, &ctx);
}

int copy_block(BlockBackend *bend, const char *src_store_id, int,
               const char *dst_store_id, int, const char *block_id)
{
    // Source and destination differ only in the store directory, because the id alone decides the
    // rest of the path.
    g_autofree char *src = block_path(bend, src_store_id, block_id);
    g_autofree char *dst = block_path(bend, dst_store_id, block_id);
    g_autofree char *what = g_strdup_printf("block %s", block_id);
    return store_link_file(src, dst, what);
}

int remove_store(BlockBackend *bend, const char *store_id)
{
    g_autofree char *dir = g_build_filename(bend->block_dir, store_id, NULL);
    return store_fanout_remove(dir);
}

int rewind_block(BlockBackend *, BlockHandle *h)
{
    // Reduces the resulting offset to the 0 or -1 that callers of the table get.
    return drov_seek(handle_fd(h), 0, SEEK_SET) < 0 ? -1 : 0;
}

void drop_cached(BlockBackend *, BlockHandle *h)
{
    // A length of 0 means up to the end of the file. The kernel drops only clean pages, so data
    // not yet written out stays cached; as this is only advice, the result is ignored.
    posix_fadvise(handle_fd(h), 0, 0, POSIX_FADV_DONTNEED);
}

// Filled by position, so the order must match the fields of BlockBackendOps. The compiler can't
// catch every slip: commit_block, close_block and rewind_block have the same signature and could
// be swapped unnoticed.
const BlockBackendOps fs_ops = {
    open_block,   read_block,  write_block,          commit_block,
    close_block,  exists,      remove_block,         stat_block,
    stat_block_by_handle,      block_handle_free,    foreach_block,
    copy_block,   remove_store, rewind_block,         drop_cached,
};

}  // namespace

BlockBackend *block_backend_fs_new(const char *block_dir, const char *tmp_dir)
{
    // Both directories are made before anything is allocated, so the early returns have nothing to
    // free.
    if (drov_mkdir_with_parents(block_dir) < 0) {
        g_warning("Block dir %s does not exist and is unable to create\n",
                  block_dir);
        return NULL;
    }
    if (drov_mkdir_with_parents(tmp_dir) < 0) {
        g_warning("Blocks tmp dir %s does not exist and is unable to create\n",
                  tmp_dir);
        return NULL;
    }
    BlockBackend *bend = g_new0(BlockBackend, 1);
    bend->ops = &fs_ops;
    bend->block_dir = g_strdup(block_dir);
    bend->tmp_dir = g_strdup(tmp_dir);
    return bend;
}

void block_backend_fs_free(BlockBackend *bend)
{
    if (!bend)
        return;
    // Only the two path copies belong to the backend; the ops table is static and must not be
    // freed.
    g_free(bend->block_dir);
    g_free(bend->tmp_dir);
    g_free(bend);
}

char *block_backend_fs_path(BlockBackend *bend, const char *store_id,
                            const char *block_id)
{
    // Only composes the path, without checking that the block exists; the caller frees the string.
    return block_path(bend, store_id, block_id);
}
