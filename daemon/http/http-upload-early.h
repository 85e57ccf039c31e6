#pragma once
// Blocks sent while the commit that stores them is still being indexed:
// each batch of newly stored blocks is checked with the server and the
// ones it lacks go out at once, so that the upload after the commit finds
// them there instead of sending every block after the last is indexed.
// Nothing relies on it: whatever it did not send, the upload sends.
#include <glib.h>

#include "http-upload.h"

struct EarlyUpload;

// NULL (nothing is sent early) when no thread can be started.
EarlyUpload *early_upload_start(HttpTxManager *mgr, const HttpTxUploadArgs *args);
// A block stored for the commit; from any thread.
void early_upload_add(EarlyUpload *e, const char *block_id);
// Drops the blocks not yet sent, lets the sends in progress end (the
// upload would send them again), but for at most
// EARLY_UPLOAD_FINISH_WAIT_USEC, after which they are cut off at their next
// buffer; frees e and returns how many blocks the server took.
int early_upload_finish(EarlyUpload *e);

#define EARLY_UPLOAD_FINISH_WAIT_USEC (2 * G_USEC_PER_SEC)
