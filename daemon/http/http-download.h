#pragma once
// Starting a download task (the task itself runs in http-download.cpp).
#include <glib.h>

#include "http-tx-mgr.h"

struct DrovFsParsed;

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
    // A clone's step may start as soon as the fs-id list is in, while the
    // objects still arrive (in "fs"): it then reads each object only once
    // http_download_wait_object() said it is stored, and records nothing
    // before http_download_join_objects(), which also waits for the last
    // object. Ignored for a download that is not a clone.
    gboolean step_beside_objects;
};

// Replaces the library's tasks by a new download and schedules it; -1 with
// a "drovik" error (code 503) for a missing or bad argument or an unknown
// library, -1 without one when the job cannot be scheduled.
int http_tx_manager_start_download(HttpTxManager *mgr, const HttpTxDownloadArgs *args,
                                   GError **error);

// Called by the download's local step before it records anything: waits
// for the flush of the received objects, which runs while the step starts
// (and for the last objects, when the step runs beside their arrival). 0;
// -1 when the flush failed, HTTP_OBJECTS_NOT_STORED when the objects did
// not all come (the fetch failed and set the task's error, or was
// canceled): nothing may rely on the objects then. Job thread only; 0 when
// no flush belongs to the task.
#define HTTP_OBJECTS_NOT_STORED (-2)
int http_download_join_objects(HttpTxTask *task);

// Called by a step that runs beside the objects' arrival before it reads
// object id: waits until it is stored. 0, also for an object the download
// does not bring; -1 when the download ended without it (failed or
// canceled, its error set). got (may be NULL): the file object or folder
// as the download parsed it, for this one reader, or both NULL (read it
// from the store). Any thread of the step.
int http_download_wait_object(HttpTxTask *task, const char *id, DrovFsParsed *got);

// Tests: runs flush instead of the flush of the received objects (NULL:
// the real one again).
void http_download_set_flush_for_tests(int (*flush)(HttpTxTask *task));
