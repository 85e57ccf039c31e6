#pragma once
// Blocks of a new version whose bytes the local file it replaces holds at
// the same offsets. A change written in place moves the content-defined
// cuts after it for a few blocks: those blocks get new ids although
// their bytes are still the local file's. Each is copied from there once
// the bytes it copies hash to its id, and fetched otherwise. Plain
// libraries only: an encrypted block's id hashes its ciphertext.
#include <glib.h>

struct DrovFsFile;
struct RepoInPlace;

// file: the new version, its block k sizes[k] bytes long (the sizes add
// up to its size); path: the local file it replaces.
RepoInPlace *repo_in_place_new(const char *path, DrovFsFile *file, const gint64 *sizes);
void repo_in_place_free(RepoInPlace *p);
// The index of the block of the new version that is block_id and starts
// at offset; -1 when there is none.
int repo_in_place_index(RepoInPlace *p, gint64 offset, const char *block_id);
gint64 repo_in_place_size(RepoInPlace *p, int k);
// Copies block k from the local file into fd at the block's offset, at
// most room bytes: TRUE when it is there, hashed as its id (copied now or
// before). Tried once per block: a block that did not match, or a local
// file too short for it, is left to a fetch. owner names the file being
// written (fd may be a copy of it): another one starts afresh.
gboolean repo_in_place_copy(RepoInPlace *p, int k, int owner, int fd, gint64 room);
// TRUE when block k is already in owner, copied by repo_in_place_copy.
gboolean repo_in_place_done(RepoInPlace *p, int k, int owner);
// Copies block k from the local file into fd at the block's offset,
// hashing what it copies: TRUE when the bytes there hash as its id. Keeps
// no verdict (any thread; see repo-block-prefill.h).
gboolean repo_in_place_try(RepoInPlace *p, int k, int fd);
// Block k's copy is no longer where it was put: it is tried again.
void repo_in_place_forget(RepoInPlace *p, int k);
