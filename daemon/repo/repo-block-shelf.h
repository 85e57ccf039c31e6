#pragma once
// The blocks that files one checkout completed hold: a block another file
// of the same checkout needs again is copied from the file that has it,
// once its bytes there still hash as they did when written, instead of
// being fetched again. Shared by the checkout's workers.
#include <glib.h>

// A block's place in a file, and the SHA-1 of the bytes written there.
struct RepoBlockSpot {
    gint64 offset, len;
    guint8 sha1[20];
};

// The SHA-1 of len bytes of fd at offset; FALSE when they cannot be read.
gboolean repo_range_sha1(int fd, gint64 offset, gint64 len, guint8 out[20]);
// Copies the spot's bytes of `from` to `to` at `at`, hashing what it
// copies: 0 when they hash as recorded, else -1 (the range at `at` then
// holds no block: the caller fetches it there).
int repo_copy_spot(int from, const RepoBlockSpot *spot, int to, gint64 at);

struct RepoBlockShelf;

RepoBlockShelf *repo_block_shelf_new(void);
void repo_block_shelf_free(RepoBlockShelf *shelf);
// Notes the blocks of the file now complete at path; spots maps block ids
// to RepoBlockSpot. Past a bound on the blocks noted, the rest are not.
void repo_block_shelf_add(RepoBlockShelf *shelf, const char *path, GHashTable *spots);
gboolean repo_block_shelf_has(RepoBlockShelf *shelf, const char *block_id);
// Where the block was noted; FALSE when it was not.
gboolean repo_block_shelf_spot(RepoBlockShelf *shelf, const char *block_id, RepoBlockSpot *out);
// Copies the block to fd's position, at most room bytes, and moves the
// position past it: its length, or -1 (fetch it then).
gint64 repo_block_shelf_copy(RepoBlockShelf *shelf, const char *block_id, int fd, gint64 room);
// Copies the block into fd at `at` when it is len bytes long, leaving fd's
// position alone (any thread): TRUE when the bytes copied hash as recorded.
gboolean repo_block_shelf_copy_at(RepoBlockShelf *shelf, const char *block_id, int fd, gint64 at,
                                  gint64 len);
