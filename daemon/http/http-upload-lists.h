#pragma once
// What an upload has to send: one walk over the local and the master tree
// gives the size delta, the changed paths, the fs objects and the blocks
// the master tree lacks.
#include <glib.h>

#include "common/worktree/diff.h"

// The stored bytes of file objects read by the walk are kept up to this
// many bytes, so that the packages need not read them from disk again.
#define UPLOAD_FS_DATA_MAX (32u * 1024 * 1024)

struct HttpTxTask;

struct UploadLists {
    gint64 delta;          // size change of all files
    GHashTable *paths;     // changed path -> GINT_TO_POINTER(is_dir)
    GQueue fs_ids;         // owned ids, local root first
    GQueue block_ids;      // owned ids, each once
    GHashTable *fs_data;   // id -> GBytes: stored bytes of listed file objects
    gsize fs_data_bytes;   // their sum, at most UPLOAD_FS_DATA_MAX
};

void upload_lists_init(UploadLists *lists);
void upload_lists_clear(UploadLists *lists);
// Compares the library's "local" head commit (local_head) with its "master"
// branch; 0, or -1 after logging what was missing.
int upload_lists_compute(HttpTxTask *task, const char *local_head, UploadLists *lists);
// Walks the library's local tree (local_root) against its master tree
// (master_root) with the callbacks; diff_trees' result.
int upload_diff_trees(HttpTxTask *task, const char *local_root, const char *master_root,
                      DiffFileCB file_cb, DiffDirCB dir_cb, void *data);
