// Blocks copied from the local file's same offsets.
#include "repo-block-in-place.h"

#include <string.h>
#include <sys/stat.h>

#include "common/store/fs-file.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "repo-block-shelf.h"

namespace {

enum State : guint8 { kUntried, kCopied, kFailed };

}  // namespace

struct RepoInPlace {
    char *path;
    DrovFsFile *file;
    gint64 *offsets;  // n_blocks + 1: block k is [offsets[k], offsets[k + 1])
    guint8 *states;
    int owner;  // the file the copies went into; -1 none yet
};

RepoInPlace *repo_in_place_new(const char *path, DrovFsFile *file, const gint64 *sizes)
{
    RepoInPlace *p = g_new0(RepoInPlace, 1);
    p->path = g_strdup(path);
    drov_fs_file_ref(file);
    p->file = file;
    p->offsets = g_new0(gint64, file->n_blocks + 1);
    for (guint32 k = 0; k < file->n_blocks; k++)
        p->offsets[k + 1] = p->offsets[k] + sizes[k];
    p->states = g_new0(guint8, file->n_blocks);
    p->owner = -1;
    return p;
}

void repo_in_place_free(RepoInPlace *p)
{
    if (!p)
        return;
    g_free(p->path);
    drov_fs_file_unref(p->file);
    g_free(p->offsets);
    g_free(p->states);
    g_free(p);
}

int repo_in_place_index(RepoInPlace *p, gint64 offset, const char *block_id)
{
    int lo = 0, hi = (int)p->file->n_blocks;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (p->offsets[mid] < offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo >= (int)p->file->n_blocks || p->offsets[lo] != offset ||
        strcmp(p->file->blk_sha1s[lo], block_id) != 0)
        return -1;
    return lo;
}

gint64 repo_in_place_size(RepoInPlace *p, int k)
{
    return p->offsets[k + 1] - p->offsets[k];
}

namespace {

// The verdicts were for another file: none holds for owner.
void own(RepoInPlace *p, int owner)
{
    if (p->owner == owner)
        return;
    memset(p->states, kUntried, p->file->n_blocks);
    p->owner = owner;
}

// The bytes are hashed as they are copied, in one read: what the user
// writes into the local file meanwhile cannot slip past the check.
gboolean copy_block(RepoInPlace *p, int k, int fd)
{
    RepoBlockSpot spot = {p->offsets[k], repo_in_place_size(p, k), {0}};
    if (drov_hex_to_bytes(p->file->blk_sha1s[k], spot.sha1, 20) < 0)
        return FALSE;
    int from = drov_open_existing(p->path, 0);
    if (from < 0)
        return FALSE;
    struct stat st;
    gboolean ok = drov_fstat(from, &st) == 0 && S_ISREG(st.st_mode) &&
                  (gint64)st.st_size >= spot.offset + spot.len &&
                  repo_copy_spot(from, &spot, fd, spot.offset) == 0;
    drov_close(from);
    return ok;
}

}  // namespace

gboolean repo_in_place_copy(RepoInPlace *p, int k, int owner, int fd, gint64 room)
{
    if (!p || k < 0 || k >= (int)p->file->n_blocks)
        return FALSE;
    own(p, owner);
    if (p->states[k] == kUntried)
        p->states[k] = repo_in_place_size(p, k) <= room && copy_block(p, k, fd) ? kCopied : kFailed;
    return p->states[k] == kCopied;
}

gboolean repo_in_place_try(RepoInPlace *p, int k, int fd)
{
    return p && k >= 0 && k < (int)p->file->n_blocks && copy_block(p, k, fd);
}

gboolean repo_in_place_done(RepoInPlace *p, int k, int owner)
{
    return p && k >= 0 && k < (int)p->file->n_blocks && p->owner == owner && p->states[k] == kCopied;
}

void repo_in_place_forget(RepoInPlace *p, int k)
{
    if (p && k >= 0 && k < (int)p->file->n_blocks)
        p->states[k] = kUntried;
}
