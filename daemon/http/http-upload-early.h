#pragma once
// Blocks sent while the commit that makes them is still being indexed:
// each batch of new blocks is checked with the server and the ones it
// lacks go out at once, so that the upload after the commit finds them
// there instead of sending every block after the last is indexed.
//
// A block can be handed over stored (early_upload_add: sent from the
// store) or taken before it is stored (early_upload_take: its bytes held
// in memory and sent from there, so that it is neither written to the
// store nor read back). A taken block is the early upload's until it is
// settled: on the server (its PUT answered, or the check found it there)
// or, when its send failed, was dropped or the commit stopped waiting, in
// the store and noted for the commit's flush. The commit settles them all
// before it is written; a commit that is abandoned just drops them (the
// next one indexes its files again). Nothing else relies on the early
// sends: whatever they did not send, the upload sends.
#include <glib.h>

#include "common/store/index-blocks.h"
#include "http-upload.h"

struct EarlyUpload;

// Stores one taken block that did not reach the server, as the commit's
// indexing would have stored it, and notes it for the commit's flush.
// 0, or -1 (logged).
typedef int (*EarlyKeepFunc)(const char *block_id, const void *bytes, int len, void *data);

// NULL (nothing is sent early) when no thread can be started.
EarlyUpload *early_upload_start(HttpTxManager *mgr, const HttpTxUploadArgs *args);
// Lets e take blocks while the bytes it holds unsettled stay within
// budget; keep stores those that do not reach the server. Before the
// first early_upload_take.
void early_upload_hold(EarlyUpload *e, gsize budget, EarlyKeepFunc keep, void *data);
// Offers a block about to be stored (its stored bytes); TRUE when e kept
// them (the chunker's buffer itself when it can change hands, else a
// copy) or holds the block already, FALSE at once when it is over its
// budget (counting the buffer the bytes would hold), not sending (any
// more) or settling, or no memory is left. A block of a MiB or more over
// the budget waits up to EARLY_UPLOAD_ROOM_WAIT_USEC for room first
// (none after such a wait found none, until a block settles). From any
// thread.
gboolean early_upload_take(EarlyUpload *e, const char *block_id, DrovBlockOffer *offer);
// Where the chunker's buffers come from, so that those the taken blocks
// kept come back for later blocks (spares up to the budget); NULL before
// early_upload_hold.
CdcBufPool *early_upload_buffers(EarlyUpload *e);
// A block stored for the commit; from any thread.
void early_upload_add(EarlyUpload *e, const char *block_id);
// Before the commit is written: waits for the taken blocks' sends while
// they progress (EARLY_UPLOAD_SETTLE_IDLE_USEC at most without, and
// EARLY_UPLOAD_SETTLE_MAX_USEC in all), then keeps every block still
// unsettled. stopping (NULL: never), asked as it waits, ends the wait
// early. Nothing more is taken afterwards. 0, or -1 when a block could
// not be kept (the commit must not be written).
int early_upload_settle(EarlyUpload *e, gboolean (*stopping)(void *data), void *data);
// Drops the blocks not yet sent, lets the sends in progress end (the
// upload would send them again), but for at most
// EARLY_UPLOAD_FINISH_WAIT_USEC, after which they are cut off at their next
// buffer; drops the taken blocks not settled, frees e and returns how many
// blocks the server took.
int early_upload_finish(EarlyUpload *e);

// What a commit may hold in memory for the early sends. The chunker
// outruns the sends: with 32 MiB only 27-62 of a 1 GiB file's 113 blocks
// went from memory (the rest through the store), with 64 MiB 81-95, and
// 10,000 blocks of 4 KiB with their bookkeeping (42 MB) fit whole.
#define EARLY_UPLOAD_HOLD_BYTES (64 * 1024 * 1024)
#define EARLY_UPLOAD_FINISH_WAIT_USEC (2 * G_USEC_PER_SEC)
// A commit's wait for its taken blocks. What it saves is the store's copy
// of at most EARLY_UPLOAD_HOLD_BYTES, a fraction of a second of disk: 10 s
// lets a full budget reach a server 25 Mbit/s away, and a slower link
// costs that copy rather than a commit held up for longer.
// A large block's wait for room in the budget: a few blocks' sends on
// loopback, a fraction of one over a slow link, and about what storing
// the block would cost instead.
#define EARLY_UPLOAD_ROOM_WAIT_USEC (100 * 1000)
#define EARLY_UPLOAD_SETTLE_IDLE_USEC (2 * G_USEC_PER_SEC)
#define EARLY_UPLOAD_SETTLE_MAX_USEC (10 * G_USEC_PER_SEC)
