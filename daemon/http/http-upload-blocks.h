#pragma once
// Sends the blocks of an upload on a pool of six threads, each with a
// connection of its own from the host's pool.
#include <glib.h>

#include "http-tx-mgr.h"

// block_ids: the ids the server lacks, each once. 0, or -1 with the task's
// error set (a cancel is not a failure here; the caller tests for it).
int upload_blocks(HttpTxTask *task, GQueue *block_ids);
