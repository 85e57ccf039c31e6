#pragma once
// Blocks fetched from the server while a checkout writes a file: each is
// hashed as it streams, decrypted for encrypted libraries, and written;
// the blocks of a large file fetched a few at a time; and the resume point
// of a large file's temporary file.
#include <glib.h>

#include "common/worktree/checkout.h"
#include "repo-checkout.h"

struct DrovFsFile;
struct RepoFetchAhead;
struct RepoBlockShelf;
struct RepoInPlace;

// The sizes of a file's blocks as the server reports them.
struct RepoBlockMap {
    int n_blocks;
    gint64 *sizes;
};
void repo_block_map_free(RepoBlockMap *map);

// Handed to the file checkout as its auxiliary record: the record it
// expects comes first.
struct RepoBlockFetch {
    CheckoutBlockAux aux;
    DrovRepoManager *mgr;
    RepoCheckoutTask *task;
    RepoServer server;
    DrovikCrypt *crypt;       // the library's key, NULL when not encrypted
    const char *rel_path;     // for error reports
    const char *repo_name;
    // Fetches beyond the one the checkout waits for run on threads of
    // their own, each taking one unit of *idle (the checkout's idle
    // workers); own_idle serves a checkout of a single file.
    gint *idle;
    gint own_idle;
    RepoFetchAhead *ahead;  // NULL: one block at a time
    // The blocks already in the file being written (fd written_fd), by id:
    // a block that comes again is copied from there, not fetched again.
    GHashTable *written;  // block id -> RepoBlockSpot
    int written_fd;
    // Blocks of the checkout's other files; NULL: none.
    RepoBlockShelf *shelf;
    // Blocks of the version the file replaces, in the worktree file; NULL:
    // none (see repo_block_fetch_reuse).
    RepoBlockShelf *replaced;
    // The blocks of the new version that the worktree file may hold at the
    // same offsets; NULL: none (see repo_block_fetch_reuse).
    RepoInPlace *in_place;
};

void repo_block_fetch_init(RepoBlockFetch *bf, DrovRepoManager *mgr, RepoCheckoutTask *task,
                           DrovikCrypt *crypt, const char *rel_path);
// The CheckoutBlockFunc of a checkout.
int repo_fetch_block(const char *repo_id, const char *block_id, int fd, DrovikCrypt *crypt,
                     CheckoutBlockAux *aux, const char *path);

// Lets the fetches of file's blocks run ahead of the checkout, up to three
// blocks at once. Unencrypted blocks are written where the server's block
// map puts them (each must be the size the map gives); decrypted blocks
// wait in memory for their turn. Nothing changes when the block map is
// missing or inconsistent, or when block ids are not content hashes (a
// block written beyond a gap would then pass for one on resume).
void repo_block_fetch_ahead(RepoBlockFetch *bf, DrovFsFile *file);
// Stops and waits for the fetches still running; call once the checkout
// that used bf returned.
void repo_block_fetch_finish(RepoBlockFetch *bf);

// The file at full holds old, the version the checkout replaces with
// file: each block file shares with it is copied from there (where the
// server's block sizes for old put it, which must add up to its size), its
// bytes hashed on the way, and fetched when they no longer match its id.
// A block of a new id is copied from the same offset of full when those
// bytes hash to it (a change written in place leaves most of them), at
// most once per block. Nothing for encrypted libraries, whose block ids
// hash the ciphertext.
void repo_block_fetch_reuse(RepoBlockFetch *bf, DrovFsFile *file, DrovFsFile *old,
                            const char *full);

// Files larger than this resume from their temporary file.
#define REPO_RESUME_MIN_SIZE ((gint64)16 * 1024 * 1024)

// The offset and block index to continue the temporary file of target
// at; both 0 to start afresh. Only blocks whose bytes in the temporary
// file still hash to their ids count.
void repo_resume_point(RepoBlockFetch *bf, DrovFsFile *file, const char *target,
                       gint64 *offset, int *block);
