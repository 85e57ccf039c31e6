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

// Whether the local file's bytes at block k's offset hash to its id, read
// without a copy. Keeps no verdict (any thread).
gboolean repo_in_place_holds(RepoInPlace *p, int k);
int repo_in_place_count(RepoInPlace *p);
gint64 repo_in_place_offset(RepoInPlace *p, int k);
const char *repo_in_place_id(RepoInPlace *p, int k);
// A file in memory (made on the first call; -1 when it cannot be) holding
// blocks fetched for an update of the local file in place, each at its
// offset. A staged block is copied from there, not from the local file:
// an update that falls back to a temporary file does not fetch it again.
int repo_in_place_stage_fd(RepoInPlace *p);
// Block k is at its offset of the stage, checked against its id.
void repo_in_place_staged(RepoInPlace *p, int k);
gboolean repo_in_place_is_staged(RepoInPlace *p, int k);
