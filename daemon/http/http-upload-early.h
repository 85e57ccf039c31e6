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
// Ends the sends in progress at their next buffer, drops the blocks not
// yet sent and frees e; returns how many blocks the server took.
int early_upload_finish(EarlyUpload *e);
