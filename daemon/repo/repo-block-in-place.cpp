// Blocks copied from the local file's same offsets.
#include "repo-block-in-place.h"

#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/store/fs-file.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "repo-block-shelf.h"

namespace {

// Takes blocks of a file's new version from bytes already on this machine, either the local file
// at path or the in-memory stage, and accepts a block only when its bytes hash to its id. Offsets
// summed from the block sizes place each block in source and destination alike. repo_in_place_copy
// records a verdict per block, which counts only for the current owner; repo_in_place_try and
// repo_in_place_holds leave the verdicts alone. Once repo_in_place_staged has marked a block,
// copies of it read the stage instead of the local file.
enum State : guint8 { kUntried, kCopied, kFailed };

}  // namespace

struct RepoInPlace {
    char *path;
    DrovFsFile *file;
    gint64 *offsets;  // n_blocks + 1: block k is [offsets[k], offsets[k + 1])
    guint8 *states;
    int owner;  // the file the copies went into; -1 none yet
    int stage;  // -1: none yet
    guint8 *staged;
};

RepoInPlace *repo_in_place_new(const char *path, DrovFsFile *file, const gint64 *sizes)
{
    RepoInPlace *p = g_new0(RepoInPlace, 1);
    p->path = g_strdup(path);
    drov_fs_file_ref(file);
    p->file = file;
    p->offsets = g_new0(gint64, file->n_blocks + 1);
    // Running sums: sizes 4, 6, 5 give offsets 0, 4, 10, 15. The extra last entry is the file's
    // size, so the last block's length needs no special case.
    for (guint32 k = 0; k < file->n_blocks; k++)
        p->offsets[k + 1] = p->offsets[k] + sizes[k];
    p->states = g_new0(guint8, file->n_blocks);
    p->staged = g_new0(guint8, file->n_blocks);
    p->owner = -1;
    // Zero is a valid descriptor, which repo_in_place_free would close.
    p->stage = -1;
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
    g_free(p->staged);
    if (p->stage >= 0)
        close(p->stage);
    g_free(p);
}

int repo_in_place_index(RepoInPlace *p, gint64 offset, const char *block_id)
{
    int lo = 0, hi = (int)p->file->n_blocks;
    // Finds the first block starting at or after offset. With offsets 0, 4, 10, 15, offset 4 ends
    // at block 1, while 5 ends at block 2, whose start of 10 differs, so the result is -1.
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
    // The staged marks stay: they describe the stage, not the file written.
    memset(p->states, kUntried, p->file->n_blocks);
    p->owner = owner;
}

gboolean valid(RepoInPlace *p, int k)
{
    // Also turns away the -1 of repo_in_place_index.
    return p && k >= 0 && k < (int)p->file->n_blocks;
}

// The bytes are hashed as they are copied, in one read: what the user
// writes into the local file meanwhile cannot slip past the check.
gboolean copy_block(RepoInPlace *p, int k, int fd)
{
    RepoBlockSpot spot = {p->offsets[k], repo_in_place_size(p, k), {0}};
    if (drov_hex_to_bytes(p->file->blk_sha1s[k], spot.sha1, 20) < 0)
        return FALSE;
    if (p->staged[k])  // any thread: the stage is only read from here on
        return repo_copy_spot(p->stage, &spot, fd, spot.offset) == 0;
    // Opened anew for each copy, so threads share no file position and no descriptor lingers to
    // block a write lease.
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
    if (!valid(p, k))
        return FALSE;
    own(p, owner);
    // A block larger than room counts as failed too, without a read, until the owner changes or
    // the block is forgotten.
    if (p->states[k] == kUntried)
        p->states[k] = repo_in_place_size(p, k) <= room && copy_block(p, k, fd) ? kCopied : kFailed;
    return p->states[k] == kCopied;
}

gboolean repo_in_place_try(RepoInPlace *p, int k, int fd)
{
    return valid(p, k) && copy_block(p, k, fd);
}

gboolean repo_in_place_done(RepoInPlace *p, int k, int owner)
{
    return valid(p, k) && p->owner == owner && p->states[k] == kCopied;
}

void repo_in_place_forget(RepoInPlace *p, int k)
{
    if (valid(p, k))
        p->states[k] = kUntried;
}

gboolean repo_in_place_holds(RepoInPlace *p, int k)
{
    guint8 want[20], now[20];
    // Reads the local file even for a staged block, since the question is what that file itself
    // holds.
    int from = valid(p, k) && drov_hex_to_bytes(p->file->blk_sha1s[k], want, 20) == 0
                   ? drov_open_existing(p->path, 0)
                   : -1;
    if (from < 0)
        return FALSE;
    struct stat st;
    gint64 len = repo_in_place_size(p, k);
    gboolean ok = drov_fstat(from, &st) == 0 && S_ISREG(st.st_mode) &&
                  (gint64)st.st_size >= p->offsets[k] + len &&
                  repo_range_sha1(from, p->offsets[k], len, now) && memcmp(now, want, 20) == 0;
    drov_close(from);
    return ok;
}

int repo_in_place_count(RepoInPlace *p)
{
    return p ? (int)p->file->n_blocks : 0;
}

gint64 repo_in_place_offset(RepoInPlace *p, int k)
{
    return p->offsets[k];
}

const char *repo_in_place_id(RepoInPlace *p, int k)
{
    return p->file->blk_sha1s[k];
}

int repo_in_place_stage_fd(RepoInPlace *p)
{
    // After a failure stage is still -1, so the next call tries again.
    if (p && p->stage < 0)
        p->stage = memfd_create("block-stage", MFD_CLOEXEC);
    return p ? p->stage : -1;
}

void repo_in_place_staged(RepoInPlace *p, int k)
{
    // Call only after the bytes are in the stage: from then on copy_block no longer turns to the
    // local file for this block.
    if (valid(p, k) && p->stage >= 0)
        p->staged[k] = 1;
}

gboolean repo_in_place_is_staged(RepoInPlace *p, int k)
{
    return valid(p, k) && p->staged[k];
}
