#pragma once
// The blocks of an upload that neither the server nor the block store has.
// A commit does not store the blocks a changed file shares with the version
// it had before (they were the server's, or the store's until their commit
// went up), but the server may have collected them since, when another
// client replaced that version. They are found again in the worktree file
// at the path the commit names them at. Only the upload that misses one
// walks the trees for it.
#include <glib.h>

struct HttpTxTask;

// missing: owned ids the store lacked (the server lacks them too). Puts the
// blocks back into the block store from the worktree files of the local
// head that name them: those changed against master, or every file
// (whole_tree). 0 when every one is there again, else -1 with the task's
// error set. *lost is set when no file has a block any more (the log names
// the blocks, each path naming one gets a file sync error, and the error is
// the library's damage on the server).
int upload_restore_blocks(HttpTxTask *task, GQueue *missing, gboolean whole_tree,
                          gboolean *lost);

// Every block of the files the local head changed against master, also
// those master's version has, or of every file of the local head
// (whole_tree), onto block_ids (owned, each once): for a server that turned
// out to lack some of those. 0, or -1 (logged).
int upload_list_all_blocks(HttpTxTask *task, gboolean whole_tree, GQueue *block_ids);
