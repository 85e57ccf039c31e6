#pragma once
// The fs objects of an upload, sent in packages of about pack_size bytes.
// The next package is read on a helper thread while the current one is on
// its way, so at most two packages are held at a time. With a check, that
// thread also asks the server which of the next ids it lacks: the server
// answers the checks and the packages apart (the stand-in in different
// processes), so neither waits for the other.
#include <glib.h>

struct HttpTxTask;

// Sends one package (the records of count objects); 0, or -1 with the
// task's error set.
typedef int (*UploadFsSendFunc)(HttpTxTask *task, const guint8 *pack, guint len, int count,
                                void *data);

// Moves the ids the server lacks out of one batch from the front of
// unchecked into needed; 0, or -1 when the check failed (the
// task's error set) or the upload stops.
typedef int (*UploadFsCheckFunc)(HttpTxTask *task, GQueue *unchecked, GQueue *needed,
                                 void *data);

struct UploadFsPackages {
    HttpTxTask *task;
    GQueue *needed;      // owned ids; taken from the front as they are packed
    GHashTable *stored;  // id -> GBytes of stored bytes read before; entries
                         // are taken as packed; ids without one are read
    guint pack_size;
    UploadFsSendFunc send;
    void *send_data;
    // NULL: every id of needed is sent. Else the ids of unchecked (owned)
    // are checked a batch at a time once needed is empty, and a package
    // holds what one check found at most, so that the next batch is
    // checked while the package is on its way.
    GQueue *unchecked;
    UploadFsCheckFunc check;
    void *check_data;
};

// Sends every needed id in order and stops early when the task is
// canceled (the caller tests that). -1 after a failed send or check, or
// after an object that cannot be read (error 22; the packages before it
// are sent).
int upload_fs_packages(UploadFsPackages *p);
