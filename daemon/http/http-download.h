#pragma once
// Starting a download task (the task itself runs in http-download.cpp).
#include <glib.h>

#include "http-tx-mgr.h"

struct HttpTxDownloadArgs {
    const char *repo_id;
    int repo_version;
    const char *host;   // the server URL, or the file server's own address
    const char *token;
    const char *server_head_id;
    gboolean is_clone;  // no local branches yet
    const char *passwd;    // encrypted clone, may be NULL
    const char *worktree;  // clone, may be NULL
    int protocol_version;
    const char *email;
    const char *username;  // may be NULL
    gboolean use_fileserver_port;
    const char *repo_name;
    // The starter's step once the commit and its objects are stored (their
    // flush may still run): the checkout and the head update. It runs on
    // the task's job thread with the task in "data", so the task's progress
    // and cancel are the step's; the task ends when it returns. NULL: the
    // task ends once the objects are stored and flushed.
    void (*local_step)(HttpTxTask *task, void *data);
    void *local_step_data;
};

// Replaces the library's tasks by a new download and schedules it; -1 with
// a "drovik" error (code 503) for a missing or bad argument or an unknown
// library, -1 without one when the job cannot be scheduled.
int http_tx_manager_start_download(HttpTxManager *mgr, const HttpTxDownloadArgs *args,
                                   GError **error);

// Called by the download's local step before it records anything: waits
// for the flush of the received objects, which runs while the step starts.
// 0, or -1 when the flush failed: nothing may rely on the objects then. Job
// thread only; 0 when no flush belongs to the task.
int http_download_join_objects(HttpTxTask *task);

// Tests: runs flush instead of the flush of the received objects (NULL:
// the real one again).
void http_download_set_flush_for_tests(int (*flush)(HttpTxTask *task));
