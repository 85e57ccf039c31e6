#pragma once
// Sends the blocks of an upload on a pool of three threads, each with a
// connection of its own from the host's pool: from the block store, or
// from bytes held in memory for blocks that were never stored. Blocks can be handed over
// in batches, so that the next batch is checked with the server while
// the blocks of the one before are sent.
#include <glib.h>

#include "http-tx-mgr.h"

struct BlockSends;

BlockSends *block_sends_start(HttpTxTask *task);
// Blocks the store does not have are put on missing (owned ids; the caller
// reads it after block_sends_finish) instead of failing the sends: the
// caller looks for them elsewhere. Before the first block_sends_add.
void block_sends_keep_missing(BlockSends *s, GQueue *missing);
// Told, on a sending thread, of the end of each block's send: took is
// TRUE when the server answered that it has the block, FALSE when the
// send failed or the block was dropped unsent (a drain, a cancel, a
// failure before it). Before the first block_sends_add.
typedef void (*BlockSentFunc)(const char *block_id, gboolean took, void *data);
void block_sends_tell(BlockSends *s, BlockSentFunc sent, void *data);
// Queues a block the server lacks that is sent from bytes (its stored
// bytes, held by the caller; a reference is taken) instead of the store.
// As block_sends_add.
gboolean block_sends_add_held(BlockSends *s, const char *block_id, GBytes *bytes);
// Queues the ids (the server lacks them, each once; the queue is emptied)
// and returns at once. FALSE once a send failed or the task was canceled
// or aborted: nothing more is worth checking.
gboolean block_sends_add(BlockSends *s, GQueue *block_ids);
// Waits for the queued sends to end and frees s. 0, or -1 with the task's
// error set (a cancel is not a failure here; the caller tests for it).
int block_sends_finish(BlockSends *s);

// The three steps for one list of ids; the queue is emptied.
int upload_blocks(HttpTxTask *task, GQueue *block_ids);
