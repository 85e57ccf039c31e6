#pragma once
// Blocks fetched from the server while a checkout writes a file: each is
// hashed as it streams, decrypted for encrypted libraries, and written;
// the blocks of a large file fetched a few at a time; and the resume point
// of a large file's temporary file.
#include <glib.h>

#include "common/worktree/checkout.h"
#include "daemon/repo-checkout.h"

struct DrovFsFile;
struct RepoFetchAhead;
struct RepoBlockQueue;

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
    // A checkout's fetches count against the early fetches of queue.
    RepoBlockQueue *queue;
    // The block early_id, fetched and checked already (freed by finish
    // when the checkout does not ask for it).
    GByteArray *early;
    char early_id[41];
};

void repo_block_fetch_init(RepoBlockFetch *bf, DrovRepoManager *mgr, RepoCheckoutTask *task,
                           DrovikCrypt *crypt, const char *rel_path);
// The CheckoutBlockFunc of a checkout.
int repo_fetch_block(const char *repo_id, const char *block_id, int fd, DrovikCrypt *crypt,
                     CheckoutBlockAux *aux, const char *path);

// Fetches a block of `size` bytes into memory and checks it against its
// id; 0 and *data, or -1 with nothing reported (whoever needs the block
// fetches it again and reports the failure). stop calls it off.
int repo_fetch_block_early(RepoBlockFetch *bf, const char *block_id, gint64 size,
                           const gint *stop, GByteArray **data);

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

// Files larger than this resume from their temporary file.
#define REPO_RESUME_MIN_SIZE ((gint64)16 * 1024 * 1024)

// The offset and block index to continue the temporary file of target
// at; both 0 to start afresh. Only blocks whose bytes in the temporary
// file still hash to their ids count.
void repo_resume_point(RepoBlockFetch *bf, DrovFsFile *file, const char *target,
                       gint64 *offset, int *block);
