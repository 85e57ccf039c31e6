#pragma once
// Starting an upload task (the task itself runs in http-upload.cpp).
#include <glib.h>

#include "http-tx-mgr.h"

struct HttpTxUploadArgs {
    const char *repo_id;
    int repo_version;
    const char *host;
    const char *token;
    int protocol_version;
    gboolean use_fileserver_port;
    const char *repo_name;  // for file sync error records
};

// Replaces the library's tasks by a new upload of its "local" head and
// schedules it; -1 with a "drovik" error (code 503) for a missing argument
// or an unknown library, -1 without one when the job cannot be scheduled.
int http_tx_manager_start_upload(HttpTxManager *mgr, const HttpTxUploadArgs *args,
                                 GError **error);
