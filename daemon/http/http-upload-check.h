#pragma once
// Asking the server which fs objects or blocks it lacks (job threads).
#include <glib.h>

#include "http-conn-pool.h"
#include "http-tx-mgr.h"

// Ids asked about at most in one request.
#define UPLOAD_CHECK_BATCH 1000

// One request of what ("check-fs" or "check-blocks") with up to
// UPLOAD_CHECK_BATCH ids from the front of input; the ones the server
// lacks go to needed. 0, or -1 with the task's error set.
int upload_check_ids(HttpTxTask *task, Connection *conn, const char *what, GQueue *input,
                     GQueue *needed);
