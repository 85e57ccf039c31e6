#pragma once
// The fs objects of an upload, sent in packages of about pack_size bytes.
// The next package is read on a helper thread while the current one is on
// its way, so at most two packages are held at a time.
#include <glib.h>

struct HttpTxTask;

// Sends one package (the records of count objects); 0, or -1 with the
// task's error set.
typedef int (*UploadFsSendFunc)(HttpTxTask *task, const guint8 *pack, guint len, int count,
                                void *data);

struct UploadFsPackages {
    HttpTxTask *task;
    GQueue *needed;      // owned ids; taken from the front as they are packed
    GHashTable *stored;  // id -> GBytes of stored bytes read before; entries
                         // are taken as packed; ids without one are read
    guint pack_size;
    UploadFsSendFunc send;
    void *send_data;
};

// Sends every needed id in order and stops early when the task is
// canceled (the caller tests that). -1 after a failed send, or after an
// object that cannot be read (error 22; the packages before it are sent).
int upload_fs_packages(UploadFsPackages *p);
