/*
 * Puts identifier checks in front of a table of backend operations, so that a bad store or block
 * id is turned away before a path is built from it. Calls that take a handle go straight to the
 * backend, since the handle came from an open that had passed the check. Counting, verifying and
 * storing whole blocks are built from these calls. Batches, small reads and flush notes bypass the
 * table and work with paths or a directory descriptor under block_dir.
 */
#include "common/store/block-mgr.h"

#include "common/store/flush-list.h"
#include "common/store/obj-batch.h"
#include "common/store/store-fanout.h"
#include "common/utils/ids.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <memory>
#include <string.h>
#include <unistd.h>

DrovBlockManager *drov_block_manager_new(const char *data_dir,
                                         const char *tmp_dir)
{
    g_autofree char *block_dir =
        g_build_filename(data_dir, "storage", "blocks", NULL);
    BlockBackend *bend = block_backend_fs_new(block_dir, tmp_dir);
    if (!bend) {
        g_warning("[Block mgr] Failed to load backend.\n");
        return NULL;
    }
    DrovBlockManager *mgr = g_new0(DrovBlockManager, 1);
    mgr->backend = bend;
    // The manager owns the string from here on; on the early return above, g_autofree releases it
    // instead.
    mgr->block_dir = g_steal_pointer(&block_dir);
    return mgr;
}

// Handles are closed and freed through the manager's backend, so they have to be gone before this
// runs.
void drov_block_manager_free(DrovBlockManager *mgr)
{
    if (!mgr)
        return;
    block_backend_fs_free(mgr->backend);
    g_free(mgr->block_dir);
    g_free(mgr);
}

// The backend splits the id into a two-character folder and a file name without looking at it,
// hence the check here. NULL stands for invalid ids as well as for a failed open. The version is
// passed on unchecked. A handle returned here is owed both a close and a block_handle_free.
BlockHandle *drov_block_manager_open_block(DrovBlockManager *mgr,
                                           const char *store_id, int version,
                                           const char *block_id, int rw_type)
{
    if (!store_ids_valid(store_id, block_id))
        return NULL;
    BlockBackend *b = mgr->backend;
    return b->ops->open_block(b, store_id, version, block_id, rw_type);
}

// The reading loop in verify_block relies on the result: positive is a byte count, 0 the end of
// the block, negative a failure.
int drov_block_manager_read_block(DrovBlockManager *mgr, BlockHandle *handle,
                                  void *buf, int len)
{
    return mgr->backend->ops->read_block(mgr->backend, handle, buf, len);
}

int drov_block_manager_write_block(DrovBlockManager *mgr, BlockHandle *handle,
                                   const void *buf, int len)
{
    return mgr->backend->ops->write_block(mgr->backend, handle, buf, len);
}

// Ends the I/O but leaves the handle allocated. A written block is closed first and then committed
// with the same handle.
int drov_block_manager_close_block(DrovBlockManager *mgr, BlockHandle *handle)
{
    return mgr->backend->ops->close_block(mgr->backend, handle);
}

int drov_block_manager_commit_block(DrovBlockManager *mgr, BlockHandle *handle)
{
    return mgr->backend->ops->commit_block(mgr->backend, handle);
}

void drov_block_manager_block_handle_free(DrovBlockManager *mgr,
                                          BlockHandle *handle)
{
    if (handle)
        mgr->backend->ops->block_handle_free(mgr->backend, handle);
}

int drov_block_manager_rewind_block(DrovBlockManager *mgr, BlockHandle *handle)
{
    return mgr->backend->ops->rewind(mgr->backend, handle);
}

void drov_block_manager_drop_cached(DrovBlockManager *mgr, BlockHandle *handle)
{
    mgr->backend->ops->drop_cached(mgr->backend, handle);
}

// Invalid ids also give FALSE, so the answer does not tell a malformed id from an absent block.
gboolean drov_block_manager_block_exists(DrovBlockManager *mgr,
                                         const char *store_id, int version,
                                         const char *block_id)
{
    if (!store_ids_valid(store_id, block_id))
        return FALSE;
    return mgr->backend->ops->exists(mgr->backend, store_id, version, block_id);
}

BlockMetadata *drov_block_manager_stat_block(DrovBlockManager *mgr,
                                             const char *store_id, int version,
                                             const char *block_id)
{
    if (!store_ids_valid(store_id, block_id))
        return NULL;
    return mgr->backend->ops->stat_block(mgr->backend, store_id, version,
                                         block_id);
}

BlockMetadata *drov_block_manager_stat_block_by_handle(DrovBlockManager *mgr,
                                                       BlockHandle *handle)
{
    return mgr->backend->ops->stat_block_by_handle(mgr->backend, handle);
}

int drov_block_manager_remove_block(DrovBlockManager *mgr,
                                    const char *store_id, int version,
                                    const char *block_id)
{
    if (!store_ids_valid(store_id, block_id))
        return -1;
    return mgr->backend->ops->remove_block(mgr->backend, store_id, version,
                                           block_id);
}

// Only the store id is checked, as the block ids come from the walk itself and not from the
// caller.
int drov_block_manager_foreach_block(DrovBlockManager *mgr,
                                     const char *store_id, int version,
                                     DrovBlockFunc func, void *user_data)
{
    if (!is_uuid_valid(store_id))
        return -1;
    return mgr->backend->ops->foreach_block(mgr->backend, store_id, version,
                                            func, user_data);
}

// The id names a folder to be deleted, so something like an empty string or ".." must not get as
// far as the path.
int drov_block_manager_remove_store(DrovBlockManager *mgr, const char *store_id)
{
    if (!is_uuid_valid(store_id))
        return -1;
    return mgr->backend->ops->remove_store(mgr->backend, store_id);
}

int drov_block_manager_copy_block(DrovBlockManager *mgr,
                                  const char *src_store_id, int src_version,
                                  const char *dst_store_id, int dst_version,
                                  const char *block_id)
{
    // Tested before the ids are checked, so this id gives 0 even when a store id is invalid.
    if (g_strcmp0(block_id, DROV_EMPTY_OBJECT_ID) == 0)
        return 0;
    // Both sides use the same block id, so it is checked once, along with the source store.
    if (!store_ids_valid(src_store_id, block_id) ||
        !is_uuid_valid(dst_store_id))
        return -1;
    return mgr->backend->ops->copy_block(mgr->backend, src_store_id,
                                         src_version, dst_store_id,
                                         dst_version, block_id);
}

static gboolean count_one(const char *, int, const char *, void *data)
{
    ++*static_cast<int *>(data);
    return TRUE;
}

// Walks the whole store, so the cost grows with the number of blocks. A walk that fails gives -1,
// not the count reached so far.
int drov_block_manager_get_block_number(DrovBlockManager *mgr,
                                        const char *store_id, int version)
{
    int count = 0;
    if (drov_block_manager_foreach_block(mgr, store_id, version, count_one,
                                         &count) < 0)
        return -1;
    return count;
}

namespace {

// Closes and then frees the handle on whichever return is taken; a NULL handle is skipped. After
// store_block's own close, the backend's close_block is called a second time on that handle. Don't
// copy this struct: each copy would free the same handle.
struct HandleCloser {
    DrovBlockManager *mgr;
    BlockHandle *h;
    ~HandleCloser()
    {
        if (!h)
            return;
        drov_block_manager_close_block(mgr, h);
        drov_block_manager_block_handle_free(mgr, h);
    }
};

using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

}  // namespace

gboolean drov_block_manager_verify_block(DrovBlockManager *mgr,
                                         const char *store_id, int version,
                                         const char *block_id,
                                         gboolean *io_error)
{
    *io_error = FALSE;
    // Invalid ids come back as a NULL handle too, and so are reported through io_error.
    HandleCloser hc{mgr, drov_block_manager_open_block(mgr, store_id, version,
                                                       block_id, BLOCK_READ)};
    if (!hc.h) {
        g_warning("Failed to open block %s:%.8s.\n", store_id, block_id);
        *io_error = TRUE;
        return FALSE;
    }
    MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha1(), NULL);
    char buf[10240];
    int n;
    // Hashing in pieces keeps memory use fixed whatever the block's size. The loop ends on 0 or on
    // a negative result, which is why n is tested again below.
    while ((n = drov_block_manager_read_block(mgr, hc.h, buf, sizeof(buf))) > 0)
        EVP_DigestUpdate(ctx.get(), buf, n);
    if (n < 0) {
        g_warning("Failed to read block %s:%.8s.\n", store_id, block_id);
        *io_error = TRUE;
        return FALSE;
    }
    unsigned char sha1[DROV_SHA1_LEN];
    EVP_DigestFinal_ex(ctx.get(), sha1, NULL);
    // Twenty digest bytes make 40 hex digits, and the last place holds the terminator that strcmp
    // needs.
    char hex[41];
    drov_bytes_to_hex(sha1, DROV_SHA1_LEN, hex);
    return strcmp(hex, block_id) == 0;
}

// The block gets its name only at the commit, so a return before that leaves no partly written
// block under the id.
int drov_block_manager_store_block(DrovBlockManager *mgr, const char *store_id,
                                   int version, const char *block_id,
                                   const void *data, int len)
{
    HandleCloser hc{mgr, drov_block_manager_open_block(mgr, store_id, version,
                                                       block_id, BLOCK_WRITE)};
    if (!hc.h) {
        g_warning("Failed to open block %s.\n", block_id);
        return -1;
    }
    // A short write counts as a failure: 4096 bytes taken out of 8192 gives -1.
    if (drov_block_manager_write_block(mgr, hc.h, data, len) != len) {
        g_warning("Failed to write chunk %s.\n", block_id);
        return -1;
    }
    // Closing comes before the commit so that an error reported only at close still keeps the
    // block from being named.
    if (drov_block_manager_close_block(mgr, hc.h) < 0) {
        g_warning("failed to close block %s.\n", block_id);
        return -1;
    }
    if (drov_block_manager_commit_block(mgr, hc.h) < 0) {
        g_warning("failed to commit chunk %s.\n", block_id);
        return -1;
    }
    return 0;
}

DrovObjBatch *drov_block_manager_open_batch(DrovBlockManager *mgr,
                                            const char *store_id)
{
    if (!is_uuid_valid(store_id))
        return NULL;
    g_autofree char *dir = g_build_filename(mgr->block_dir, store_id, NULL);
    return drov_obj_batch_open_blocks(dir, mgr->backend->tmp_dir);
}

int drov_block_manager_open_store_dir(DrovBlockManager *mgr, const char *store_id)
{
    if (!is_uuid_valid(store_id))
        return -1;
    g_autofree char *dir = g_build_filename(mgr->block_dir, store_id, NULL);
    // An O_PATH descriptor can serve as the base for openat but cannot be read or listed. For an
    // invalid id the return above sets no errno.
    return open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int drov_block_manager_read_small(int dir_fd, const char *block_id, void *buf, int cap)
{
    // A negative cap would turn into a huge size_t in the read below, and the name is built from
    // block_id + 2, which needs a full id.
    if (!is_object_id_valid(block_id) || cap <= 0) {
        errno = EINVAL;
        return -1;
    }
    char name[64];
    // Has to match the backend's folder layout: "ab12..." becomes "ab/12...", 41 characters and a
    // terminator, well within 64.
    g_snprintf(name, sizeof(name), "%.2s/%s", block_id, block_id + 2);
    // O_NOFOLLOW refuses a symbolic link in the file's place; it does not cover the two-character
    // folder before it.
    int fd = openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // A read of a regular file returns less than asked for only at its end,
    // so a short read is the whole block: no stat, no read of the end.
    gssize n;
    do {
        n = read(fd, buf, (size_t)cap);
    } while (n < 0 && errno == EINTR);
    // Saved because close may overwrite errno.
    int err = errno;
    close(fd);
    // With n equal to cap there may be more bytes unread, so a full buffer is refused. With a cap
    // of 4096, a block of 4095 bytes is returned and one of 4096 gives EFBIG.
    if (n <= 0 || n >= cap) {
        errno = n < 0 ? err : n == 0 ? ENODATA : EFBIG;
        return -1;
    }
    return (int)n;
}

int drov_block_manager_sync(DrovBlockManager *mgr)
{
    return store_sync_filesystem(mgr->block_dir);
}

int drov_block_manager_note_block(DrovBlockManager *mgr, const char *store_id,
                                  const char *block_id, DrovFlushList *list)
{
    if (!store_ids_valid(store_id, block_id))
        return -1;
    // The path is taken from the backend, so the layout is not repeated here. Nothing in this
    // function tests that the block exists.
    g_autofree char *path =
        block_backend_fs_path(mgr->backend, store_id, block_id);
    drov_flush_list_add(list, path, mgr->block_dir);
    return 0;
}
