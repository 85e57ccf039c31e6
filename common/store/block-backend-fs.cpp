#include "common/store/block-backend.h"

#include "common/store/store-fanout.h"
#include "common/utils/utils.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    g_return_val_if_fail(strlen(block_id) == 40, NULL);
    g_return_val_if_fail(rw_type == BLOCK_READ || rw_type == BLOCK_WRITE, NULL);

    int fd;
    char *temp_path = NULL;
    if (rw_type == BLOCK_WRITE) {
        temp_path = g_strdup_printf("%s/%s.XXXXXX", bend->tmp_dir, block_id);
        fd = g_mkstemp_full(temp_path, O_RDWR | O_CLOEXEC, 0644);
        if (fd < 0) {
            g_warning("[block bend] failed to open block %s for write: %s\n",
                      block_id, g_strerror(errno));
            g_free(temp_path);
            return NULL;
        }
    } else {
        g_autofree char *path = block_path(bend, store_id, block_id);
        fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            g_warning("[block bend] failed to open block %s for read: %s\n",
                      block_id, g_strerror(errno));
            return NULL;
        }
    }
    BlockHandle *h = g_new0(BlockHandle, 1);
    h->store = g_strdup(store_id);
    h->version = version;
    memcpy(h->block_id, block_id, 40);
    h->descriptor = fd;
    h->rw_type = rw_type;
    h->temp_path = temp_path;
    return h;
}

int read_block(BlockBackend *, BlockHandle *h, void *buf, int len)
{
    return (int)drov_fd_read_full(h->descriptor, buf, len);
}

int write_block(BlockBackend *, BlockHandle *h, const void *buf, int len)
{
    return (int)drov_write_full(h->descriptor, buf, len);
}

int close_block(BlockBackend *, BlockHandle *h)
{
    if (h->descriptor < 0)
        return 0;
    int ret = close(h->descriptor);
    h->descriptor = -1;
    return ret;
}

int commit_block(BlockBackend *bend, BlockHandle *h)
{
    g_return_val_if_fail(h->rw_type == BLOCK_WRITE, -1);
    g_autofree char *path = block_path(bend, h->store, h->block_id);
    if (store_rename_into_place(h->temp_path, path) < 0) {
        g_warning("[block bend] failed to commit block %s:%s: %s\n", h->store,
                  h->block_id, g_strerror(errno));
        return -1;
    }
    g_clear_pointer(&h->temp_path, g_free);
    return 0;
}

// A crash between rename and data flush can leave an empty file under a
// valid id; no chunk is empty, so such a file counts as missing.
gboolean exists(BlockBackend *bend, const char *store_id, int,
                const char *block_id)
{
    g_autofree char *path = block_path(bend, store_id, block_id);
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

int remove_block(BlockBackend *bend, const char *store_id, int,
                 const char *block_id)
{
    g_autofree char *path = block_path(bend, store_id, block_id);
    return unlink(path) < 0 ? -1 : 0;
}

BlockMetadata *metadata_new(const char *block_id, const struct stat &st)
{
    BlockMetadata *md = g_new0(BlockMetadata, 1);
    memcpy(md->id, block_id, 40);
    md->size = (uint32_t)st.st_size;
    return md;
}

BlockMetadata *stat_block(BlockBackend *bend, const char *store_id, int,
                          const char *block_id)
{
    g_autofree char *path = block_path(bend, store_id, block_id);
    struct stat st;
    if (stat(path, &st) < 0) {
        g_warning("[block bend] Failed to stat block %s:%s at %s: %s.\n",
                  store_id, block_id, path, g_strerror(errno));
        return NULL;
    }
    return metadata_new(block_id, st);
}

BlockMetadata *stat_block_by_handle(BlockBackend *, BlockHandle *h)
{
    struct stat st;
    if (fstat(h->descriptor, &st) < 0) {
        g_warning("[block bend] Failed to stat block %s:%s.\n", h->store,
                  h->block_id);
        return NULL;
    }
    return metadata_new(h->block_id, st);
}

void block_handle_free(BlockBackend *, BlockHandle *h)
{
    if (h->descriptor >= 0)
        close(h->descriptor);
    if (h->temp_path)
        unlink(h->temp_path);
    g_free(h->temp_path);
    g_free(h->store);
    g_free(h);
}

struct ForeachCtx {
    const char *store_id;
    int version;
    DrovBlockFunc func;
    void *user_data;
};

gboolean foreach_one(const char *id, void *data)
{
    auto *ctx = static_cast<ForeachCtx *>(data);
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
    return lseek(h->descriptor, 0, SEEK_SET) < 0 ? -1 : 0;
}

const BlockBackendOps fs_ops = {
    open_block,   read_block,  write_block,          commit_block,
    close_block,  exists,      remove_block,         stat_block,
    stat_block_by_handle,      block_handle_free,    foreach_block,
    copy_block,   remove_store, rewind_block,
};

}  // namespace

BlockBackend *block_backend_fs_new(const char *block_dir, const char *tmp_dir)
{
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
    g_free(bend->block_dir);
    g_free(bend->tmp_dir);
    g_free(bend);
}
