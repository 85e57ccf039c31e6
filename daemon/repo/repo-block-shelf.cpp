// Blocks shared between the files of one checkout.
#include "repo-block-shelf.h"

#include <openssl/evp.h>
#include <string.h>
#include <unistd.h>

#include "common/utils/file-access.h"
#include "common/utils/ids.h"

namespace {

// About 150 bytes a block: a checkout of millions of small files keeps a
// few MiB of notes at most.
const guint kMaxSpots = 1 << 15;

struct ShelfSpot {
    RepoBlockSpot spot;
    const char *path;  // owned by the shelf's paths
};

}  // namespace

struct RepoBlockShelf {
    GMutex lock;
    GHashTable *spots;  // block id -> ShelfSpot
    GPtrArray *paths;
};

gboolean repo_range_sha1(int fd, gint64 offset, gint64 len, guint8 out[20])
{
    DrovSha1 *sha1 = drov_sha1_new();
    char buf[65536];
    gboolean ok = TRUE;
    for (gint64 at = 0; ok && at < len;) {
        gssize n = pread(fd, buf, (size_t)MIN(len - at, (gint64)sizeof(buf)), (off_t)(offset + at));
        ok = n > 0;
        if (ok) {
            drov_sha1_update(sha1, buf, (size_t)n);
            at += n;
        }
    }
    ok = EVP_DigestFinal_ex(sha1, out, NULL) == 1 && ok;
    drov_sha1_free(sha1);
    return ok;
}

int repo_copy_spot(int from, const RepoBlockSpot *spot, int to, gint64 at)
{
    // One read: the bytes written are the bytes hashed, whatever changes the
    // source meanwhile. On a mismatch the caller fetches the block, which
    // overwrites what was copied.
    // A MiB a read: each write of the new file is a system call and an
    // event for the folder watchers (16,000 for a GiB in 64 KiB pieces).
    const gint64 piece = 1 << 20;
    if (spot->len < 0)
        return -1;
    DrovSha1 *sha1 = drov_sha1_new();
    g_autofree char *buf = (char *)g_malloc((gsize)MIN(spot->len, piece));
    gboolean ok = sha1 != NULL;
    for (gint64 done = 0; ok && done < spot->len;) {
        size_t n = (size_t)MIN(spot->len - done, piece);
        ok = pread(from, buf, n, (off_t)(spot->offset + done)) == (gssize)n &&
             drov_pwrite_full(to, buf, n, at + done) >= 0;
        if (ok)
            drov_sha1_update(sha1, buf, n);
        done += (gint64)n;
    }
    guint8 now[20];
    ok = ok && EVP_DigestFinal_ex(sha1, now, NULL) == 1 && memcmp(now, spot->sha1, 20) == 0;
    drov_sha1_free(sha1);
    return ok ? 0 : -1;
}

RepoBlockShelf *repo_block_shelf_new(void)
{
    RepoBlockShelf *shelf = g_new0(RepoBlockShelf, 1);
    g_mutex_init(&shelf->lock);
    shelf->spots = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    shelf->paths = g_ptr_array_new_with_free_func(g_free);
    return shelf;
}

void repo_block_shelf_free(RepoBlockShelf *shelf)
{
    if (!shelf)
        return;
    g_hash_table_destroy(shelf->spots);
    g_ptr_array_free(shelf->paths, TRUE);
    g_mutex_clear(&shelf->lock);
    g_free(shelf);
}

void repo_block_shelf_add(RepoBlockShelf *shelf, const char *path, GHashTable *spots)
{
    if (!shelf || !spots || g_hash_table_size(spots) == 0)
        return;
    g_mutex_lock(&shelf->lock);
    const char *kept = NULL;
    GHashTableIter iter;
    gpointer id, value;
    g_hash_table_iter_init(&iter, spots);
    while (g_hash_table_size(shelf->spots) < kMaxSpots && g_hash_table_iter_next(&iter, &id, &value)) {
        if (g_hash_table_contains(shelf->spots, id))
            continue;
        if (!kept) {
            kept = g_strdup(path);
            g_ptr_array_add(shelf->paths, (gpointer)kept);
        }
        ShelfSpot *s = g_new(ShelfSpot, 1);
        s->spot = *(RepoBlockSpot *)value;
        s->path = kept;
        g_hash_table_insert(shelf->spots, g_strdup((const char *)id), s);
    }
    g_mutex_unlock(&shelf->lock);
}

gboolean repo_block_shelf_has(RepoBlockShelf *shelf, const char *block_id)
{
    if (!shelf)
        return FALSE;
    g_mutex_lock(&shelf->lock);
    gboolean has = g_hash_table_contains(shelf->spots, block_id);
    g_mutex_unlock(&shelf->lock);
    return has;
}

namespace {

// The spot noted for block_id; FALSE when there is none.
gboolean find_spot(RepoBlockShelf *shelf, const char *block_id, ShelfSpot *out)
{
    if (!shelf)
        return FALSE;
    g_mutex_lock(&shelf->lock);
    ShelfSpot *found = (ShelfSpot *)g_hash_table_lookup(shelf->spots, block_id);
    if (found)
        *out = *found;
    g_mutex_unlock(&shelf->lock);  // paths live as long as the shelf
    return found != NULL;
}

// The file may have changed since: the user's, or another checkout's.
int copy_from_path(const ShelfSpot *s, int fd, gint64 at)
{
    int from = drov_open_existing(s->path, 0);
    if (from < 0)
        return -1;
    int ret = repo_copy_spot(from, &s->spot, fd, at);
    drov_close(from);
    return ret;
}

}  // namespace

gboolean repo_block_shelf_spot(RepoBlockShelf *shelf, const char *block_id, RepoBlockSpot *out)
{
    ShelfSpot s;
    if (!find_spot(shelf, block_id, &s))
        return FALSE;
    *out = s.spot;
    return TRUE;
}

gint64 repo_block_shelf_copy(RepoBlockShelf *shelf, const char *block_id, int fd, gint64 room)
{
    ShelfSpot s;
    if (!find_spot(shelf, block_id, &s) || s.spot.len > room)
        return -1;
    off_t to = lseek(fd, 0, SEEK_CUR);
    if (to < 0 || copy_from_path(&s, fd, (gint64)to) < 0 ||
        lseek(fd, to + (off_t)s.spot.len, SEEK_SET) < 0)
        return -1;
    return s.spot.len;
}

gboolean repo_block_shelf_copy_at(RepoBlockShelf *shelf, const char *block_id, int fd, gint64 at,
                                  gint64 len)
{
    ShelfSpot s;
    return find_spot(shelf, block_id, &s) && s.spot.len == len && copy_from_path(&s, fd, at) == 0;
}
