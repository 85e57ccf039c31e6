// Block fetches of a checkout, and resuming large files.
#include "repo-block-fetch.h"

#include <errno.h>
#include <openssl/evp.h>
#include <string.h>
#include <unistd.h>

#include "common/store/cdc.h"
#include "common/store/crypt.h"
#include "common/store/fs-file.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "common/worktree/wt-path.h"
#include "repo-block-in-place.h"
#include "repo-block-prefill.h"
#include "repo-block-shelf.h"
#include "repo-sync-errors.h"
#include "repo-threads.h"
#include "session.h"
#include "sync-error.h"
#include "platform/file-stream.h"

namespace {

// Blocks in flight for one file: the one the checkout waits for and the
// next ones.
#define FETCH_WINDOW 3

// One block's transfer.
struct Block {
    RepoBlockFetch *bf;
    const char *repo_id;
    const char *block_id;
    int fd;
    gint64 offset;     // where the bytes go; -1: at fd's position
    gint64 size;       // the size the block map gives; -1 unknown
    gint64 limit;      // the most bytes the reply may have
    gint64 received;
    const gint *stop;  // set when the fetches of the file are called off
    DrovSha1 *sha1;
    GByteArray *data;  // encrypted: the whole block, for decryption
    char *plain;       // encrypted: the decrypted block
    int plain_len;
    gint64 written;     // accepted: flushed and staged
    char *stage;        // curl hands over 16 KiB at a time: written in larger pieces
    size_t staged;
    gboolean too_long;  // more bytes came than the block can have
    gboolean wrong_size;
    int result;
};

gboolean block_stopped(Block *b)
{
    RepoCheckoutTask *task = b->bf->task;
    return repo_checkout_task_canceled(task) || g_atomic_int_get(task->abort_workers) ||
           (b->stop && g_atomic_int_get(b->stop));
}

// ret of a write into the file (-1 or the count); a failure's errno is kept for the checkout,
// which tells a full disk from a broken transfer by it.
int noted_write(Block *b, gssize ret)
{
    if (ret < 0) {
        int err = errno ? errno : EIO;
        __atomic_store_n(&b->bf->aux.write_errno, err, __ATOMIC_RELAXED);
        return -1;
    }
    return 0;
}

// Pieces of a block gathered before they are written.
#define STAGE_SIZE (256 * 1024)

// The stage holds no more than the block can have: a small file's block
// takes a buffer of its own size, not a fresh 256 KiB (whose pages the
// allocator gets from the kernel and gives back, block after block).
size_t stage_room(const Block *b)
{
    return (size_t)MIN((gint64)STAGE_SIZE, b->limit);
}

int flush_stage(Block *b)
{
    size_t n = b->staged;
    b->staged = 0;
    if (n == 0)
        return 0;
    gint64 at = b->written - (gint64)n;
    if (b->offset >= 0)
        return noted_write(b, drov_pwrite_full(b->fd, b->stage, n, b->offset + at));
    return noted_write(b, drov_write_full(b->fd, b->stage, n) == (gssize)n ? 0 : -1);
}

int receive(const char *buf, size_t len, void *data)
{
    Block *b = (Block *)data;
    RepoCheckoutTask *task = b->bf->task;
    if (block_stopped(b))
        return -1;
    __atomic_fetch_add(task->tx_bytes, (gint64)len, __ATOMIC_RELAXED);
    RepoServerOps *ops = &b->bf->mgr->server;
    if (ops->throttle_download)
        ops->throttle_download(ops->data, len);
    // Never into the next block's bytes, nor an endless reply into memory
    // or the file.
    b->received += (gint64)len;
    b->too_long = b->received > b->limit;
    if (b->too_long)
        return -1;
    drov_sha1_update(b->sha1, buf, len);
    if (b->data) {
        g_byte_array_append(b->data, (const guint8 *)buf, (guint)len);
        return 0;
    }
    if (b->staged + len > stage_room(b) && flush_stage(b) < 0)
        return -1;
    b->written += len;
    // Nothing is staged here: large pieces go straight to the file, and so
    // does a piece that brings the reply to the most it may have (a small
    // file's block, which curl hands over whole), as nothing can follow it.
    if (len >= STAGE_SIZE || (b->staged == 0 && b->received == b->limit)) {
        gint64 at = b->written - (gint64)len;
        if (b->offset >= 0)
            return noted_write(b, drov_pwrite_full(b->fd, buf, len, b->offset + at));
        return noted_write(b, drov_write_full(b->fd, buf, len) == (gssize)len ? 0 : -1);
    }
    if (!b->stage)
        b->stage = (char *)g_malloc(stage_room(b));
    memcpy(b->stage + b->staged, buf, len);
    b->staged += len;
    // A block of known size is in the file when its last byte arrives.
    return b->offset >= 0 && b->written == b->size ? flush_stage(b) : 0;
}

gboolean hash_checked(const RepoBlockFetch *bf)
{
    // With "disable_block_hash" block ids are not content hashes.
    return !(bf->mgr && bf->mgr->session->disable_block_hash);
}

char *device_name(RepoBlockFetch *bf, gboolean after_cutoff)
{
    g_autofree char *name = drovik_session_dup_client_name(bf->mgr->session);
    return after_cutoff ? g_strdup_printf("%s invalid", name ? name : "") : g_strdup(name);
}

// Decrypts a received block into b->plain, falling back to the all-zero
// key that some old clients wrote blocks with.
int decrypt_block(Block *b, const char *path)
{
    RepoBlockFetch *bf = b->bf;
    const char *cipher = (const char *)b->data->data;
    int cipher_len = (int)b->data->len;
    if (drovik_decrypt(&b->plain, &b->plain_len, cipher, cipher_len, bf->crypt) == 0)
        return 0;
    DrovRepoManager *mgr = bf->mgr;
    RepoCheckoutTask *task = bf->task;
    gboolean after = repo_created_after_cutoff(mgr, task->repo_id);
    g_autofree char *device = device_name(bf, after);
    g_warning("Decrypt block failed, try again to decrypt\n");
    gboolean recorded = FALSE;
    if (mgr->session->metadata_check_enabled && !after)
        recorded = save_file_sync_error(mgr, task->repo_id, bf->repo_name, bf->rel_path,
                                        SYNC_ERR_ENC_KEY_CORRUPTED) == 0;
    report_sync_error(mgr, b->block_id, path, task->repo_id, task->username, device, task->host);
    unsigned char zero_key[32] = {0}, zero_iv[16] = {0};
    DrovikCrypt *zero = drovik_crypt_new(bf->crypt->version, zero_key, zero_iv);
    int ret = drovik_decrypt(&b->plain, &b->plain_len, cipher, cipher_len, zero);
    drovik_crypt_free(zero);
    if (ret != 0) {
        g_warning("Decrypt block failed - 1.\n");
        report_sync_error(mgr, b->block_id, path, task->repo_id, task->username, device,
                          task->host);
        g_warning("Failed to fill block %s.\n", b->block_id);
        return -1;
    }
    if (recorded)
        drov_repo_manager_store_repo_property(mgr, task->repo_id, "empty-enc-key", "true");
    return 0;
}

// The most bytes a reply for a block may have when room bytes of the file
// are left: a block is never longer than the file's rest, nor than the
// largest chunk a client cuts; encrypted, it has the cipher's padding.
gint64 reply_limit(RepoBlockFetch *bf, gint64 room)
{
    gint64 plain = CLAMP(room, 0, (gint64)CDC_MAX_CHUNK_LIMIT);
    return bf->crypt ? drovik_encrypted_size(plain) : plain;
}

// Fetches, checks and (encrypted) decrypts one block; b->result.
void fetch_block(Block *b, const char *path)
{
    RepoBlockFetch *bf = b->bf;
    if (b->size >= 0)
        b->limit = MIN(b->limit, b->size);
    RepoServerOps *ops = &bf->mgr->server;
    b->sha1 = drov_sha1_new();
    b->data = bf->crypt ? g_byte_array_new() : NULL;
    int error = SYNC_ERR_NETWORK;
    // The bytes are hashed here as they are written, once: the source need
    // not hash them too.
    int ret = -1;
    if (ops->stream_block)
        ret = ops->stream_block(ops->data, &bf->server, b->repo_id, b->block_id, b->limit,
                                receive, b, &error);
    else if (ops->get_block)
        ret = ops->get_block(ops->data, &bf->server, b->repo_id, b->block_id, receive, b,
                             &error);
    if (ret == 0 && !b->data && flush_stage(b) < 0) {
        g_warning("Failed to write block %s: %s.\n", b->block_id, g_strerror(errno));
        error = SYNC_ERR_LOCAL_WRITE_FAILED;
        ret = -1;
    }
    g_free(b->stage);
    b->stage = NULL;
    b->staged = 0;
    b->wrong_size = b->too_long || (ret == 0 && b->offset >= 0 && b->written != b->size);
    if (b->wrong_size) {
        g_warning("Block %s from the server is longer than its file allows or not the size "
                  "its block map gives.\n", b->block_id);
        repo_checkout_task_set_error(bf->task, SYNC_ERR_SERVER);
        ret = -1;
    } else if (ret < 0) {
        // Fetches called off because an earlier block failed report nothing.
        if (!repo_checkout_task_canceled(bf->task) && !(b->stop && g_atomic_int_get(b->stop))) {
            repo_checkout_task_set_error(bf->task, error);
            g_warning("Failed to get block %s from server.\n", b->block_id);
        }
    } else if (hash_checked(bf) && !drov_sha1_is(b->sha1, b->block_id)) {
        g_warning("Block %s from the server does not match its id.\n", b->block_id);
        repo_checkout_task_set_error(bf->task, SYNC_ERR_SERVER);
        ret = -1;
    } else if (b->data) {
        ret = block_stopped(b) ? -1 : decrypt_block(b, path);
    }
    drov_sha1_free(b->sha1);
    b->sha1 = NULL;
    if (b->data)
        g_byte_array_unref(b->data);
    b->data = NULL;
    b->result = ret;
}

// Hands a fetched block to the checkout: a decrypted block is written at
// fd's position, and fd is left after the block either way.
int deliver_block(Block *b, int fd)
{
    int ret = b->result;
    if (ret == 0 && b->plain && b->plain_len > b->bf->aux.room) {
        g_warning("Block %s from the server is longer than its file allows.\n", b->block_id);
        repo_checkout_task_set_error(b->bf->task, SYNC_ERR_SERVER);
        ret = -1;
    } else if (ret == 0 && b->plain) {
        ret = noted_write(b, drov_write_full(fd, b->plain, b->plain_len) == b->plain_len ? 0 : -1);
        if (ret < 0)
            g_warning("Failed to fill block %s.\n", b->block_id);
        b->written = b->plain_len;
    } else if (ret == 0 && b->offset >= 0 &&
               lseek(fd, (off_t)(b->offset + b->written), SEEK_SET) < 0) {
        ret = -1;
    }
    if (ret == 0)
        __atomic_fetch_add(b->bf->task->bytes_done, b->written, __ATOMIC_RELAXED);
    g_free(b->plain);
    b->plain = NULL;
    return ret;
}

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

// A map the blocks themselves contradicted is asked for again next time.
void forget_block_map(DrovRepoManager *mgr, const char *file_id)
{
    g_rw_lock_writer_lock(&mgr->block_map_lock);
    if (g_hash_table_remove(mgr->block_map_cache, file_id)) {
        for (GList *l = mgr->block_map_order->head; l; l = l->next) {
            if (strcmp((const char *)l->data, file_id) == 0) {
                g_free(l->data);
                g_queue_delete_link(mgr->block_map_order, l);
                break;
            }
        }
    }
    g_rw_lock_writer_unlock(&mgr->block_map_lock);
}

// The file object bounds the server's sizes: each block holds something
// and no more than a chunk can, and together they make the file's size.
gboolean map_fits(const RepoBlockMap *map, DrovFsFile *file)
{
    gint64 at = 0;
    for (int i = 0; i < map->n_blocks; i++) {
        if (map->sizes[i] <= 0 || map->sizes[i] > CDC_MAX_CHUNK_LIMIT)
            return FALSE;
        at += map->sizes[i];
    }
    return at == file->file_size;
}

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
    if (map->n_blocks != (int)file->n_blocks) {
        g_warning("Block number return from server does not matchdrovik object. File-id is "
                  "%s.Returned %d, expect %d\n",
                  file->file_id, map->n_blocks, (int)file->n_blocks);
        repo_block_map_free(map);
        return NULL;
    }
    if (!map_fits(map, file)) {
        g_warning("The block sizes the server gives for %s do not add up to its size.\n",
                  file->file_id);
        repo_block_map_free(map);
        return NULL;
    }
    cache_block_map(bf->mgr, file->file_id, map);
    return map;
}

// TRUE when the next len bytes of fd hash to block_id.
gboolean block_matches(int fd, gint64 len, const char *block_id)
{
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

// A block of the window: fetched on a thread of its own (holding one unit
// of the idle count) or by the checkout's thread.
struct Slot {
    gboolean started;
    GThread *thread;  // NULL: fetched by the checkout's thread
    Block block;
};

}  // namespace

struct RepoFetchAhead {
    DrovFsFile *file;
    GHashTable *first;  // block id -> the index of its first use
    gint64 *offsets;  // unencrypted: where each block starts; NULL encrypted
    gint64 *sizes;
    int caller_fd;    // the checkout's descriptor; -1 before the first block
    int fd;           // a copy of it for the fetch threads
    int next;         // the block the checkout asks for next
    char *path;
    gint stop;
    Slot slots[FETCH_WINDOW];  // block k in slots[k % FETCH_WINDOW]
    // The blocks the local file holds, copied into fd ahead; NULL none.
    RepoPrefill *prefill;
    dev_t dev;  // fd's file: the checkout's descriptor must still be it
    ino_t ino;
};

namespace {

gboolean take_idle(gint *idle)
{
    gint n = g_atomic_int_get(idle);
    while (n > 0) {
        if (g_atomic_int_compare_and_exchange(idle, n, n - 1))
            return TRUE;
        n = g_atomic_int_get(idle);
    }
    return FALSE;
}

gpointer fetch_thread(gpointer data)
{
    Block *b = (Block *)data;
    fetch_block(b, b->bf->ahead->path);
    return NULL;
}

Slot *slot_setup(RepoBlockFetch *bf, int k, const char *repo_id)
{
    RepoFetchAhead *a = bf->ahead;
    Slot *s = &a->slots[k % FETCH_WINDOW];
    memset(s, 0, sizeof(*s));
    s->started = TRUE;
    Block *b = &s->block;
    b->bf = bf;
    b->repo_id = repo_id;
    b->block_id = a->file->blk_sha1s[k];
    b->fd = a->fd;
    b->offset = a->offsets ? a->offsets[k] : -1;
    b->size = a->offsets ? a->sizes[k] : -1;
    // Later blocks of the file have no more room than the one it waits for.
    b->limit = reply_limit(bf, bf->aux.room);
    b->stop = &a->stop;
    return s;
}

void slot_join(RepoBlockFetch *bf, Slot *s)
{
    if (s->thread) {
        g_thread_join(s->thread);
        s->thread = NULL;
        g_atomic_int_inc(bf->idle);
    }
}

void slot_clear(RepoBlockFetch *bf, Slot *s)
{
    slot_join(bf, s);
    g_free(s->block.plain);
    memset(s, 0, sizeof(*s));
}

// Calls off every fetch still running and waits for them.
void stop_ahead(RepoBlockFetch *bf)
{
    RepoFetchAhead *a = bf->ahead;
    g_atomic_int_set(&a->stop, 1);
    for (Slot &s : a->slots)
        slot_clear(bf, &s);
}

void free_ahead(RepoBlockFetch *bf)
{
    RepoFetchAhead *a = bf->ahead;
    if (!a)
        return;
    stop_ahead(bf);
    repo_prefill_free(a->prefill);
    if (a->fd >= 0)
        close(a->fd);
    drov_fs_file_unref(a->file);
    g_hash_table_destroy(a->first);
    g_free(a->offsets);
    g_free(a->sizes);
    g_free(a->path);
    g_free(a);
    bf->ahead = NULL;
}

// The blocks the local file may hold, copied ahead on threads of their
// own; encrypted libraries have no block offsets (and no local blocks).
void start_prefill(RepoBlockFetch *bf)
{
    RepoFetchAhead *a = bf->ahead;
    struct stat st;
    if (!a->offsets || (!bf->replaced && !bf->in_place) || fstat(a->fd, &st) < 0)
        return;
    a->dev = st.st_dev;
    a->ino = st.st_ino;
    RepoPrefillSource src = {bf->replaced, bf->in_place, a->file, a->offsets, a->sizes};
    a->prefill = repo_prefill_start(&src, a->next, a->first, a->fd, bf->idle, FETCH_WINDOW - 1,
                                    &a->stop);
}

// The index of the block the checkout asks for; -1 when it is not the one
// expected.
int ahead_index(RepoBlockFetch *bf, const char *block_id, int fd, const char *path)
{
    RepoFetchAhead *a = bf->ahead;
    if (a->caller_fd < 0) {
        // The first block: where the checkout starts (0, or a resume point).
        off_t pos = lseek(fd, 0, SEEK_CUR);
        int k = -1;
        for (int i = 0; i < (int)a->file->n_blocks && k < 0 && pos >= 0; i++)
            if ((a->offsets ? a->offsets[i] : 0) == (gint64)pos)
                k = i;
        a->fd = k >= 0 ? dup(fd) : -1;
        if (a->fd < 0)
            return -1;
        a->caller_fd = fd;
        a->next = k;
        a->path = g_strdup(path);
        start_prefill(bf);
    }
    if (fd != a->caller_fd || a->next >= (int)a->file->n_blocks ||
        strcmp(a->file->blk_sha1s[a->next], block_id) != 0)
        return -1;
    return a->next;
}

gboolean is_repeat(RepoFetchAhead *a, int k)
{
    return GPOINTER_TO_INT(g_hash_table_lookup(a->first, a->file->blk_sha1s[k])) < k;
}

// Notes the block of len bytes just written into fd at start. Its bytes
// were checked against the block id, which is their hash in a plain
// library: only decrypted blocks are hashed again.
void remember_written(RepoBlockFetch *bf, const char *block_id, int fd, gint64 start,
                      gint64 len)
{
    if (bf->written && bf->written_fd != fd)
        g_clear_pointer(&bf->written, g_hash_table_destroy);
    if (!bf->written) {
        bf->written = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        bf->written_fd = fd;
    }
    RepoBlockSpot w = {start, len, {0}};
    if (start < 0 || len < 0 || g_hash_table_contains(bf->written, block_id))
        return;
    gboolean known = !bf->crypt && hash_checked(bf) && drov_hex_to_bytes(block_id, w.sha1, 20) == 0;
    if (!known && !repo_range_sha1(fd, w.offset, w.len, w.sha1))
        return;
    g_hash_table_insert(bf->written, g_strdup(block_id), g_memdup2(&w, sizeof(w)));
}

// Copies a block already written into fd to `to`, fd's position: its
// length, or -1 when it is not there (or no longer what was written: it is
// fetched then).
gint64 copy_written(RepoBlockFetch *bf, const char *block_id, int fd, gint64 to)
{
    RepoBlockSpot *w = bf->written && bf->written_fd == fd
                           ? (RepoBlockSpot *)g_hash_table_lookup(bf->written, block_id)
                           : NULL;
    if (!w || to < 0 || w->len > bf->aux.room || repo_copy_spot(fd, w, fd, to) < 0)
        return -1;
    lseek(fd, to + (off_t)w->len, SEEK_SET);
    __atomic_fetch_add(bf->task->bytes_done, w->len, __ATOMIC_RELAXED);
    return w->len;
}

// Copies a block the shelf holds: its length, or -1. Not when the block is
// already on its way here.
gint64 copy_from_shelf(RepoBlockFetch *bf, RepoBlockShelf *shelf, const char *block_id,
                       int fd, int i)
{
    if (!shelf || (i >= 0 && bf->ahead->slots[i % FETCH_WINDOW].started))
        return -1;
    gint64 len = repo_block_shelf_copy(shelf, block_id, fd, bf->aux.room);
    if (len >= 0)
        __atomic_fetch_add(bf->task->bytes_done, len, __ATOMIC_RELAXED);
    return len;
}

// A block the checkout copies by its id when its turn comes.
gboolean copied_by_id(RepoBlockFetch *bf, const char *block_id)
{
    return repo_block_shelf_has(bf->replaced, block_id) || repo_block_shelf_has(bf->shelf, block_id);
}

// A block the checkout will copy rather than fetch when its turn comes.
// One the local file holds at the same offset is copied now, into its
// place ahead of the checkout: only then is it known to match, and a block
// fetched ahead is never one the checkout then copies.
gboolean copied_later(RepoBlockFetch *bf, int k)
{
    RepoFetchAhead *a = bf->ahead;
    if (repo_prefill_covers(a->prefill, k))
        return !repo_prefill_failed(a->prefill, k);
    const char *id = a->file->blk_sha1s[k];
    return is_repeat(a, k) || copied_by_id(bf, id) ||
           repo_in_place_copy(bf->in_place, k, a->caller_fd, a->fd, bf->aux.room);
}

// Block k of the file, copied from the local file's same offset: by
// copied_later already (placed), or now. Its length, or -1 (fetch it then).
// Not when the block is already on its way, nor for a block copied by id
// (its bytes were read for that: once is enough).
gint64 copy_in_place(RepoBlockFetch *bf, int k, const char *block_id, int fd, gint64 start,
                     gboolean placed)
{
    if (!bf->in_place || k < 0)
        return -1;
    gboolean on_its_way = bf->ahead && bf->ahead->caller_fd == fd &&
                          bf->ahead->slots[k % FETCH_WINDOW].started;
    gint64 len = repo_in_place_size(bf->in_place, k);
    if (placed && !repo_in_place_done(bf->in_place, k, fd))
        return -1;
    // Placed ahead into the file of this descriptor's number: a checkout
    // written again into a new temporary file reuses the number, so the
    // bytes there must still be the block's (else it is copied again).
    if (placed && !block_matches(fd, len, block_id)) {
        repo_in_place_forget(bf->in_place, k);
        lseek(fd, (off_t)start, SEEK_SET);
        return -1;
    }
    if (!placed && (on_its_way || copied_by_id(bf, block_id) ||
                    !repo_in_place_copy(bf->in_place, k, fd, fd, bf->aux.room)))
        return -1;
    if (lseek(fd, (off_t)(start + len), SEEK_SET) < 0)
        return -1;
    __atomic_fetch_add(bf->task->bytes_done, len, __ATOMIC_RELAXED);
    return len;
}

// Block i for the checkout, with the next ones under way: on threads of
// their own while idle workers allow; this thread fetches one of them too
// while it would otherwise wait. *len: the bytes the block gave.
int fetch_ahead(RepoBlockFetch *bf, int i, const char *repo_id, int fd, gint64 *len)
{
    RepoFetchAhead *a = bf->ahead;
    int end = MIN(i + FETCH_WINDOW, (int)a->file->n_blocks);
    for (int k = i + 1; k < end; k++) {
        // A block used before in the file is copied when its turn comes.
        if (a->slots[k % FETCH_WINDOW].started || copied_later(bf, k) || !take_idle(bf->idle))
            continue;
        Slot *s = slot_setup(bf, k, repo_id);
        s->thread = g_thread_try_new("block-fetch", fetch_thread, &s->block, NULL);
        if (!s->thread) {
            g_atomic_int_inc(bf->idle);
            s->started = FALSE;
        }
    }
    Slot *mine = &a->slots[i % FETCH_WINDOW];
    if (!mine->started) {
        fetch_block(&slot_setup(bf, i, repo_id)->block, a->path);
    } else if (mine->thread) {
        for (int k = i + 1; k < end; k++) {
            if (!a->slots[k % FETCH_WINDOW].started && !copied_later(bf, k)) {
                fetch_block(&slot_setup(bf, k, repo_id)->block, a->path);
                break;
            }
        }
        slot_join(bf, mine);
    }
    int ret = deliver_block(&mine->block, fd);
    *len = mine->block.written;
    if (mine->block.wrong_size)
        forget_block_map(bf->mgr, a->file->file_id);
    slot_clear(bf, mine);
    a->next = i + 1;
    if (ret != 0)
        stop_ahead(bf);  // the checkout closes fd when this returns
    return ret;
}

// The descriptor the checkout writes with is still the file the prefill
// writes into (a checkout written again into a new temporary file may get
// the same number).
gboolean same_file(RepoFetchAhead *a, int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_dev == a->dev && st.st_ino == a->ino;
}

// Block i, which the prefill covers: 0 when it is in place (*len its
// bytes) or fetched, -1 when its fetch failed, 1 when fd is another file
// than the prefill's (the fetch ahead is dropped then).
int take_prefilled(RepoBlockFetch *bf, int i, const char *repo_id, int fd, gint64 start,
                   gint64 *len)
{
    RepoFetchAhead *a = bf->ahead;
    if (!same_file(a, fd) || a->offsets[i] != start) {
        free_ahead(bf);
        return 1;
    }
    if (!repo_prefill_take(a->prefill, i))
        return fetch_ahead(bf, i, repo_id, fd, len);
    *len = a->sizes[i];
    if (lseek(fd, (off_t)(start + *len), SEEK_SET) < 0)
        return -1;
    __atomic_fetch_add(bf->task->bytes_done, *len, __ATOMIC_RELAXED);
    a->next = i + 1;
    return 0;
}

}  // namespace

void repo_block_map_free(RepoBlockMap *map)
{
    if (!map)
        return;
    g_free(map->sizes);
    g_free(map);
}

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
    bf->own_idle = FETCH_WINDOW - 1;
    bf->idle = &bf->own_idle;
}

void repo_block_fetch_ahead(RepoBlockFetch *bf, DrovFsFile *file)
{
    if (bf->ahead || file->n_blocks < 2)
        return;
    gint64 *offsets = NULL, *sizes = NULL;
    if (!bf->crypt) {
        // Written in place, a block beyond one still missing must not pass
        // for written when the download resumes: only hashes tell.
        if (!hash_checked(bf))
            return;
        RepoBlockMap *map = get_block_map(bf, file);
        if (!map)
            return;
        offsets = g_new0(gint64, map->n_blocks);
        for (int i = 1; i < map->n_blocks; i++)
            offsets[i] = offsets[i - 1] + map->sizes[i - 1];
        sizes = map->sizes;
        map->sizes = NULL;
        repo_block_map_free(map);
    }
    RepoFetchAhead *a = g_new0(RepoFetchAhead, 1);
    drov_fs_file_ref(file);
    a->file = file;
    a->first = g_hash_table_new(g_str_hash, g_str_equal);
    for (int i = (int)file->n_blocks - 1; i >= 0; i--)
        g_hash_table_insert(a->first, file->blk_sha1s[i], GINT_TO_POINTER(i));
    a->offsets = offsets;
    a->sizes = sizes;
    a->caller_fd = a->fd = -1;
    bf->ahead = a;
}

void repo_block_fetch_finish(RepoBlockFetch *bf)
{
    free_ahead(bf);
    g_clear_pointer(&bf->written, g_hash_table_destroy);
    g_clear_pointer(&bf->replaced, repo_block_shelf_free);
    g_clear_pointer(&bf->in_place, repo_in_place_free);
}

namespace {

// The blocks of old by id, where the worktree file at full holds them.
void shelve_replaced(RepoBlockFetch *bf, DrovFsFile *old, const char *full)
{
    RepoBlockMap *map = get_block_map(bf, old);
    if (!map)
        return;
    GHashTable *spots = g_hash_table_new_full(g_str_hash, g_str_equal, NULL, g_free);
    gint64 at = 0;
    for (int i = 0; i < map->n_blocks; i++) {
        RepoBlockSpot *spot = g_new0(RepoBlockSpot, 1);
        spot->offset = at;
        spot->len = map->sizes[i];
        at += spot->len;
        if (g_hash_table_contains(spots, old->blk_sha1s[i]) ||
            drov_hex_to_bytes(old->blk_sha1s[i], spot->sha1, 20) < 0)
            g_free(spot);
        else
            g_hash_table_insert(spots, old->blk_sha1s[i], spot);
    }
    repo_block_map_free(map);
    bf->replaced = repo_block_shelf_new();
    repo_block_shelf_add(bf->replaced, full, spots);
    g_hash_table_destroy(spots);
}

}  // namespace

void repo_block_fetch_reuse(RepoBlockFetch *bf, DrovFsFile *file, DrovFsFile *old,
                            const char *full)
{
    // Encrypted, a block id hashes the ciphertext: plaintext on disk
    // cannot be checked against it.
    if (bf->crypt || !hash_checked(bf))
        return;
    if (!bf->replaced && old->n_blocks >= 2)
        shelve_replaced(bf, old, full);
    if (bf->in_place || file->n_blocks < 2)
        return;
    RepoBlockMap *map = get_block_map(bf, file);
    if (map)
        bf->in_place = repo_in_place_new(full, file, map->sizes);
    repo_block_map_free(map);
}

int repo_fetch_block(const char *repo_id, const char *block_id, int fd, DrovikCrypt *,
                     CheckoutBlockAux *aux, const char *path)
{
    RepoBlockFetch *bf = (RepoBlockFetch *)aux;
    gint64 start = aux->at;
    int i = bf->ahead ? ahead_index(bf, block_id, fd, path) : -1;
    if (i >= 0 && repo_prefill_covers(bf->ahead->prefill, i)) {
        gint64 len = 0;
        int ret = take_prefilled(bf, i, repo_id, fd, start, &len);
        if (ret <= 0) {
            if (ret == 0)
                remember_written(bf, block_id, fd, start, len);
            return ret;
        }
        i = -1;  // not the file the prefill wrote: one block at a time from here
    }
    int k = bf->in_place && start >= 0 ? repo_in_place_index(bf->in_place, start, block_id) : -1;
    gint64 copied = copy_in_place(bf, k, block_id, fd, start, TRUE);
    if (copied < 0)
        copied = copy_written(bf, block_id, fd, start);
    if (copied < 0)
        copied = copy_from_shelf(bf, bf->replaced, block_id, fd, i);
    if (copied < 0)
        copied = copy_from_shelf(bf, bf->shelf, block_id, fd, i);
    if (copied < 0)
        copied = copy_in_place(bf, k, block_id, fd, start, FALSE);
    if (copied >= 0) {
        if (i >= 0)
            bf->ahead->next = i + 1;
        remember_written(bf, block_id, fd, start, copied);
        return 0;
    }
    if (bf->ahead) {
        if (i < 0) {
            free_ahead(bf);  // one block at a time from here on
        } else {
            int ret = fetch_ahead(bf, i, repo_id, fd, &copied);
            if (ret == 0)
                remember_written(bf, block_id, fd, start, copied);
            return ret;
        }
    }
    Block b = {};
    b.bf = bf;
    b.repo_id = repo_id;
    b.block_id = block_id;
    b.fd = fd;
    b.offset = b.size = -1;
    b.limit = reply_limit(bf, bf->aux.room);
    fetch_block(&b, path);
    int ret = deliver_block(&b, fd);
    if (ret == 0)
        remember_written(bf, block_id, fd, start, b.written);
    return ret;
}

void repo_resume_point(RepoBlockFetch *bf, DrovFsFile *file, const char *target,
                       gint64 *offset, int *block)
{
    *offset = 0;
    *block = 0;
    if (bf->crypt || file->file_size <= REPO_RESUME_MIN_SIZE)
        return;
    g_autofree char *tmp = checkout_temp_path(target);
    char mark[41] = {0};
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
        while (n < map->n_blocks && done + map->sizes[n] <= (gint64)st.st_size &&
               (!hash_checked(bf) || block_matches(fd, map->sizes[n], file->blk_sha1s[n]))) {
            done += map->sizes[n];
            n++;
        }
        drov_close(fd);
        *offset = done;
        *block = n;
    }
    repo_block_map_free(map);
}
