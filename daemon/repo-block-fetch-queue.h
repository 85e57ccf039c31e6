#pragma once
// The blocks of small new files fetched ahead of a checkout's workers, in
// the order the workers take the files, so that the server has the next
// request while the workers write files. A file counts when it has one
// block of at most REPO_QUEUE_MAX_FILE bytes and nothing is at its path
// yet; its block waits in memory, checked against its id, until its
// worker writes it. Whatever is not there when asked for (not fetched
// yet, failed, a file at the path) the worker fetches itself, as without
// the queue, and reports its failures itself.
//
// Requests in flight stay at most three: the early fetches give way to
// the fetches the workers make themselves (repo_block_queue_hold).
#include <glib.h>

#include "daemon/repo-checkout.h"

struct DrovFsFile;
struct RepoBlockQueue;
struct RepoQueuedBlock;

#define REPO_QUEUE_MAX_FILE ((gint64)1 << 20)

// Unencrypted libraries only: the fetches run without a key.
RepoBlockQueue *repo_block_queue_new(DrovRepoManager *mgr, RepoCheckoutTask *task, int version,
                                     const char *worktree);
// Adds a file in the order the workers take them; the entry belongs to the
// queue (valid until repo_block_queue_free).
RepoQueuedBlock *repo_block_queue_add(RepoBlockQueue *q, const char *rel_path,
                                      const char *file_id, gint64 size);
// No more files: the fetching threads end once they are through.
void repo_block_queue_close(RepoBlockQueue *q);
// The block of entry when it was fetched, with the file object it was
// fetched for in *file (the caller unrefs both); waits while it is being
// fetched. NULL: fetch it yourself.
GByteArray *repo_block_queue_take(RepoBlockQueue *q, RepoQueuedBlock *entry, DrovFsFile **file);
// The worker is done with entry's file: a block not taken is dropped.
void repo_block_queue_release(RepoBlockQueue *q, RepoQueuedBlock *entry);
// A worker's own fetch starts (+1) or ends (-1).
void repo_block_queue_hold(RepoBlockQueue *q, int n);
// Calls off the fetches; takes return NULL from then on.
void repo_block_queue_stop(RepoBlockQueue *q);
// Stops, waits for the fetching threads and frees the queue.
void repo_block_queue_free(RepoBlockQueue *q);
