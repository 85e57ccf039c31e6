// Block fetches of a checkout, and resuming large files.
#include "daemon/repo-block-fetch.h"

#include <errno.h>
#include <string.h>

#include "common/store/crypt.h"
#include "common/store/fs-file.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "common/worktree/wt-path.h"
#include "daemon/repo-sync-errors.h"
#include "daemon/repo-threads.h"
#include "daemon/session.h"
#include "daemon/sync-error.h"
#include "platform/file-stream.h"

namespace {

// State of one block's transfer. With data NULL the bytes go to fd as they arrive; otherwise the
// whole block is collected first, because fill_block decrypts it in one piece. written counts file
// content, so for an encrypted block it is the decrypted length.
struct BlockRecv {
    RepoBlockFetch *bf;
    int fd;
    DrovSha1 *sha1;
    GByteArray *data;  // the whole block, for decryption
    gint64 written;
};

// Takes the block piece by piece. Cancellation and abort_workers are looked at before each piece,
// so a large block need not arrive in full before the worker gives up.
int receive(const char *buf, size_t len, void *data)
{
    BlockRecv *r = (BlockRecv *)data;
    RepoCheckoutTask *task = r->bf->task;
    if (repo_checkout_task_canceled(task) || g_atomic_int_get(task->abort_workers))
        return -1;
    // Counts traffic, including blocks that fail later; finished content is counted in bytes_done
    // by repo_fetch_block.
    __atomic_fetch_add(task->tx_bytes, (gint64)len, __ATOMIC_RELAXED);
    RepoServerOps *ops = &r->bf->mgr->server;
    if (ops->throttle_download)
        ops->throttle_download(ops->data, len);
    // The hash covers the bytes as sent, before any decryption, so the id of an encrypted block is
    // checked without its key.
    drov_sha1_update(r->sha1, buf, len);
    if (r->data) {
        g_byte_array_append(r->data, (const guint8 *)buf, (guint)len);
        return 0;
    }
    if (drov_write_full(r->fd, buf, len) != (gssize)len)
        return -1;
    r->written += len;
    return 0;
}

gboolean hash_checked(void)
{
    // With "disable_block_hash" block ids are not content hashes.
    return !(drovik && drovik->disable_block_hash);
}

// The caller frees the result. With after_cutoff set, "PC" becomes "PC invalid"; without a client
// name the result is " invalid" or NULL.
char *device_name(RepoBlockFetch *bf, gboolean after_cutoff)
{
    g_autofree char *name = drovik_session_dup_client_name(bf->mgr->session);
    return after_cutoff ? g_strdup_printf("%s invalid", name ? name : "") : g_strdup(name);
}

// Decrypts and writes one block, falling back to the all-zero key that
// some old clients wrote blocks with.
int fill_block(BlockRecv *r, const char *block_id, const char *path)
{
    RepoBlockFetch *bf = r->bf;
    char *plain = NULL;
    int plain_len = 0;
    if (drovik_decrypt(&plain, &plain_len, (const char *)r->data->data, (int)r->data->len,
                       bf->crypt) != 0) {
        DrovRepoManager *mgr = bf->mgr;
        RepoCheckoutTask *task = bf->task;
        gboolean after = repo_created_after_cutoff(mgr, task->repo_id);
        g_autofree char *device = device_name(bf, after);
        g_warning("Decrypt block failed, try again to decrypt\n");
        gboolean recorded = FALSE;
        if (mgr->session->metadata_check_enabled && !after)
            recorded = save_file_sync_error(mgr, task->repo_id, bf->repo_name, bf->rel_path,
                                            SYNC_ERR_ENC_KEY_CORRUPTED) == 0;
        report_sync_error(mgr, block_id, path, task->repo_id, task->username, device,
                          task->host);
        unsigned char zero_key[32] = {0}, zero_iv[16] = {0};
        DrovikCrypt *zero = drovik_crypt_new(bf->crypt->version, zero_key, zero_iv);
        int ret = drovik_decrypt(&plain, &plain_len, (const char *)r->data->data,
                                 (int)r->data->len, zero);
        drovik_crypt_free(zero);
        if (ret != 0) {
            g_warning("Decrypt block failed - 1.\n");
            report_sync_error(mgr, block_id, path, task->repo_id, task->username, device,
                              task->host);
            return -1;
        }
        // Set only if the first failure was saved as a file error above, which takes
        // metadata_check_enabled, a library not created after the cutoff, and a successful save.
        if (recorded)
            drov_repo_manager_store_repo_property(mgr, task->repo_id, "empty-enc-key", "true");
    }
    int ret = drov_write_full(r->fd, plain, plain_len) == plain_len ? 0 : -1;
    r->written = plain_len;
    g_free(plain);
    if (ret < 0)
        g_warning("Failed to fill block %s.\n", block_id);
    return ret;
}

// Returns a copy for the caller to free, since another thread may evict or replace the cached
// entry once the lock is released.
RepoBlockMap *cached_block_map(DrovRepoManager *mgr, const char *file_id)
{
    g_rw_lock_reader_lock(&mgr->block_map_lock);
    RepoBlockMap *found = (RepoBlockMap *)g_hash_table_lookup(mgr->block_map_cache, file_id);
    RepoBlockMap *copy = NULL;
    if (found) {
        copy = g_new0(RepoBlockMap, 1);
        copy->n_blocks = found->n_blocks;
        copy->sizes = (gint64 *)g_memdup2(found->sizes, sizeof(gint64) * found->n_blocks);
    }
    g_rw_lock_reader_unlock(&mgr->block_map_lock);
    return copy;
}

// Two workers may fetch the same map at once; the second replaces the entry without queueing the
// id again, so block_map_order holds it once. Eviction goes by first insertion, not by last use.
void cache_block_map(DrovRepoManager *mgr, const char *file_id, const RepoBlockMap *map)
{
    RepoBlockMap *copy = g_new0(RepoBlockMap, 1);
    copy->n_blocks = map->n_blocks;
    copy->sizes = (gint64 *)g_memdup2(map->sizes, sizeof(gint64) * map->n_blocks);
    g_rw_lock_writer_lock(&mgr->block_map_lock);
    if (!g_hash_table_contains(mgr->block_map_cache, file_id))
        g_queue_push_tail(mgr->block_map_order, g_strdup(file_id));
    g_hash_table_replace(mgr->block_map_cache, g_strdup(file_id), copy);
    while (g_queue_get_length(mgr->block_map_order) > REPO_BLOCK_MAP_CACHE_MAX) {
        g_autofree char *old = (char *)g_queue_pop_head(mgr->block_map_order);
        g_hash_table_remove(mgr->block_map_cache, old);
    }
    g_rw_lock_writer_unlock(&mgr->block_map_lock);
}

// The caller frees the map, whether it came from the cache or the server. The server is asked
// without block_map_lock held, so a slow answer does not block other workers' lookups.
RepoBlockMap *get_block_map(RepoBlockFetch *bf, DrovFsFile *file)
{
    RepoBlockMap *map = cached_block_map(bf->mgr, file->file_id);
    if (map)
        return map;
    RepoServerOps *ops = &bf->mgr->server;
    map = g_new0(RepoBlockMap, 1);
    if (!ops->get_block_map ||
        ops->get_block_map(ops->data, &bf->server, bf->task->repo_id, file->file_id,
                           &map->sizes, &map->n_blocks) < 0) {
        repo_block_map_free(map);
        return NULL;
    }
    // repo_resume_point uses one index for map->sizes and file->blk_sha1s, so a larger count from
    // the server would read past the ids.
    if (map->n_blocks != (int)file->n_blocks) {
        g_warning("Block number return from server does not matchdrovik object. File-id is "
                  "%s.Returned %d, expect %d\n",
                  file->file_id, map->n_blocks, (int)file->n_blocks);
        repo_block_map_free(map);
        return NULL;
    }
    cache_block_map(bf->mgr, file->file_id, map);
    return map;
}

// TRUE when the next len bytes of fd hash to block_id.
gboolean block_matches(int fd, gint64 len, const char *block_id)
{
    // Reads from the current position, and a match leaves fd at the start of the next block, which
    // repo_resume_point relies on. A length of 150000 is read as 65536, 65536 and 18928 bytes; end
    // of file or a read error before that gives FALSE.
    DrovSha1 *sha1 = drov_sha1_new();
    char buf[65536];
    gboolean ok = TRUE;
    while (ok && len > 0) {
        gssize n = drov_fd_read_full(fd, buf, (size_t)MIN(len, (gint64)sizeof(buf)));
        ok = n > 0;
        if (ok) {
            drov_sha1_update(sha1, buf, (size_t)n);
            len -= n;
        }
    }
    ok = ok && drov_sha1_is(sha1, block_id);
    drov_sha1_free(sha1);
    return ok;
}

}  // namespace

void repo_block_map_free(RepoBlockMap *map)
{
    if (!map)
        return;
    g_free(map->sizes);
    g_free(map);
}

// Duplicates no string, so task, crypt and rel_path have to outlive bf. A NULL crypt makes
// repo_fetch_block write the bytes as received.
void repo_block_fetch_init(RepoBlockFetch *bf, DrovRepoManager *mgr, RepoCheckoutTask *task,
                           DrovikCrypt *crypt, const char *rel_path)
{
    memset(bf, 0, sizeof(*bf));
    bf->mgr = mgr;
    bf->task = task;
    bf->server = {task->host, task->token, task->use_fileserver_port};
    bf->crypt = crypt;
    bf->rel_path = rel_path;
    bf->repo_name = task->repo_name;
}

// aux must point to a RepoBlockFetch, whose crypt is used in place of the unnamed argument. On -1
// fd may already hold part or all of the block, since unencrypted bytes are written before the
// hash is known.
int repo_fetch_block(const char *repo_id, const char *block_id, int fd, DrovikCrypt *,
                     CheckoutBlockAux *aux, const char *path)
{
    RepoBlockFetch *bf = (RepoBlockFetch *)aux;
    RepoServerOps *ops = &bf->mgr->server;
    BlockRecv r = {bf, fd, drov_sha1_new(),
                   bf->crypt ? g_byte_array_new() : NULL, 0};
    int error = SYNC_ERR_NETWORK;
    int ret = ops->get_block ? ops->get_block(ops->data, &bf->server, repo_id, block_id, receive,
                                              &r, &error)
                             : -1;
    if (ret < 0) {
        // After a cancel the failure is expected, so no error is recorded.
        if (!repo_checkout_task_canceled(bf->task)) {
            repo_checkout_task_set_error(bf->task, error);
            g_warning("Failed to get block %s from server.\n", block_id);
        }
    } else if (hash_checked() && !drov_sha1_is(r.sha1, block_id)) {
        g_warning("Block %s from the server does not match its id.\n", block_id);
        repo_checkout_task_set_error(bf->task, SYNC_ERR_SERVER);
        ret = -1;
    } else if (r.data) {
        ret = fill_block(&r, block_id, path);
    }
    if (ret == 0)
        __atomic_fetch_add(bf->task->bytes_done, r.written, __ATOMIC_RELAXED);
    drov_sha1_free(r.sha1);
    if (r.data)
        g_byte_array_unref(r.data);
    return ret;
}

// Finds how much of an earlier partial download can be kept: offset is the total size of the
// leading blocks that are good, and block is the index to continue with. If a check fails before
// the comparison, both stay 0 and the file starts over.
void repo_resume_point(RepoBlockFetch *bf, DrovFsFile *file, const char *target,
                       gint64 *offset, int *block)
{
    *offset = 0;
    *block = 0;
    if (bf->crypt || file->file_size <= REPO_RESUME_MIN_SIZE)
        return;
    g_autofree char *tmp = g_strconcat(target, "~", NULL);
    char mark[41] = {0};
    // The temporary file carries the id of the file object it was written for; under another id
    // its content belongs to a different version.
    if (drov_read_file_stream(tmp, CHECKOUT_FILE_ID_STREAM, mark, 40) != 40 ||
        memcmp(mark, file->file_id, 40) != 0)
        return;
    struct stat st;
    if (drov_stat(tmp, &st) < 0 || !S_ISREG(st.st_mode))
        return;
    RepoBlockMap *map = get_block_map(bf, file);
    if (!map)
        return;
    int fd = drov_open_existing(tmp, 0);
    if (fd >= 0) {
        gint64 done = 0;
        int n = 0;
        // Keeps whole blocks and stops at the first that is incomplete or does not match. With
        // sizes of 8, 8 and 4 MiB and a temporary file of 18 MiB, 8 and 16 fit but 20 does not,
        // giving offset 16 MiB and block 2. Without hash checks the sizes alone decide.
        while (n < map->n_blocks && done + map->sizes[n] <= (gint64)st.st_size &&
               (!hash_checked() || block_matches(fd, map->sizes[n], file->blk_sha1s[n]))) {
            done += map->sizes[n];
            n++;
        }
        drov_close(fd);
        *offset = done;
        *block = n;
    }
    repo_block_map_free(map);
}
