#pragma once
// Indexing many files at once. Storing a small file is mostly the file
// system creating its block and file-object files, and it creates them
// faster several at a time, so a commit of a large tree hands its new and
// changed files here instead of indexing them one by one.
#include "common/store/index-blocks.h"

#include <stddef.h>

// Threads of the indexing pool, the calling thread among them.
#define INDEX_POOL_THREADS 3

typedef struct DrovIndexFile {
    const char *path;  // in
    // in: the version whose blocks need no storing (hex file id; NULL
    // none): see drov_fs_manager_index_blocks_noted.
    const char *held_id;
    uint8_t sha1[20];  // out: the file id (all zero for an empty file)
    gint64 size;       // out
    int result;        // out: 0, or -1 when this file failed
} DrovIndexFile;

// Indexes every file as drov_fs_manager_index_blocks does, on at most
// n_threads threads. One file failing does not stop the others; returns
// the number of files that failed.
size_t drov_fs_manager_index_files(DrovFSManager *mgr, const char *repo_id,
                                   int version, DrovIndexFile *files,
                                   size_t n_files, DrovikCrypt *crypt,
                                   gboolean write_data, gboolean use_cdc,
                                   int n_threads);
// As drov_fs_manager_index_files, telling notes what is stored.
size_t drov_fs_manager_index_files_noted(DrovFSManager *mgr,
                                         const char *repo_id, int version,
                                         DrovIndexFile *files, size_t n_files,
                                         DrovikCrypt *crypt,
                                         gboolean write_data, gboolean use_cdc,
                                         int n_threads,
                                         const DrovIndexNotes *notes);
