#pragma once
// Blocks fetched from the server while a checkout writes a file: each is
// hashed as it streams, decrypted for encrypted libraries, and written;
// and the resume point of a large file's temporary file.
#include <glib.h>

#include "common/worktree/checkout.h"
#include "daemon/repo-checkout.h"

struct DrovFsFile;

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
};

void repo_block_fetch_init(RepoBlockFetch *bf, DrovRepoManager *mgr, RepoCheckoutTask *task,
                           DrovikCrypt *crypt, const char *rel_path);
// The CheckoutBlockFunc of a checkout.
int repo_fetch_block(const char *repo_id, const char *block_id, int fd, DrovikCrypt *crypt,
                     CheckoutBlockAux *aux, const char *path);

// Files larger than this resume from their temporary file.
#define REPO_RESUME_MIN_SIZE ((gint64)16 * 1024 * 1024)

// The offset and block index to continue the temporary file of target
// at; both 0 to start afresh. Only blocks whose bytes in the temporary
// file still hash to their ids count.
void repo_resume_point(RepoBlockFetch *bf, DrovFsFile *file, const char *target,
                       gint64 *offset, int *block);
