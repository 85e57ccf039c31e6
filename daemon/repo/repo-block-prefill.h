#pragma once
// The blocks of a large file's new version that its local file holds,
// copied into the temporary file on several threads before the checkout
// reaches them. Hashing a block read from the local file is most of the
// cost of copying it, and the blocks are independent: each goes to its
// own offset of the temporary file, its bytes hashed in the one read that
// copies them. The checkout thread takes the blocks in order, waiting for
// one still being copied (or copying it itself when no thread has taken
// it); a block whose bytes did not hash to its id is left to a fetch. Each
// copied block's pages start towards the disk at once, so that the flush
// before the index is saved finds little left to write.
#include <glib.h>

struct DrovFsFile;
struct RepoBlockShelf;
struct RepoInPlace;
struct RepoPrefill;

// What the prefill copies from: blocks by id from the replaced version
// (NULL: none), else from the same offset of the local file (NULL: none).
// offsets and sizes: where the new version's blocks go (n_blocks each).
struct RepoPrefillSource {
    RepoBlockShelf *replaced;
    RepoInPlace *in_place;
    DrovFsFile *file;
    const gint64 *offsets;
    const gint64 *sizes;
};

// Starts on the blocks from `from` on that the source may hold, writing
// into fd (not closed here; it must stay open until repo_prefill_free).
// A block whose id came earlier in the file is left out (first_use: block
// id -> the index of its first use): the checkout copies it from there.
// One thread of its own, and up to max_idle more, each taking a unit of
// *idle while it runs. stop: set when the checkout is called off. NULL
// when no block qualifies.
RepoPrefill *repo_prefill_start(const RepoPrefillSource *src, int from, GHashTable *first_use,
                                int fd, gint *idle, int max_idle, const gint *stop);
// Stops the threads (after the block each has in hand) and frees p.
void repo_prefill_free(RepoPrefill *p);
// Whether block k is the prefill's to copy.
gboolean repo_prefill_covers(RepoPrefill *p, int k);
// Whether block k is known not to be in place: its copy failed.
gboolean repo_prefill_failed(RepoPrefill *p, int k);
// Block k, once copied (here, when no thread took it yet): TRUE when its
// bytes are in the temporary file and hashed as its id.
gboolean repo_prefill_take(RepoPrefill *p, int k);
