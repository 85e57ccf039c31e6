/*
 * Indexes a list of files in parallel, each file's outcome going into its own entry. The shorter
 * function is the longer one with no notes. A worker writes here only to its own entry, so the
 * failure count is the one value that has to be atomic; mgr, crypt and notes are shared by the
 * workers.
 */
#include "common/store/index-pool.h"

#include "common/utils/parallel-for.h"

#include <atomic>

size_t drov_fs_manager_index_files(DrovFSManager *mgr, const char *repo_id,
                                   int version, DrovIndexFile *files,
                                   size_t n_files, DrovikCrypt *crypt,
                                   gboolean write_data, gboolean use_cdc,
                                   int n_threads)
{
    return drov_fs_manager_index_files_noted(mgr, repo_id, version, files,
                                             n_files, crypt, write_data,
                                             use_cdc, n_threads, NULL);
}

size_t drov_fs_manager_index_files_noted(DrovFSManager *mgr,
                                         const char *repo_id, int version,
                                         DrovIndexFile *files, size_t n_files,
                                         DrovikCrypt *crypt,
                                         gboolean write_data, gboolean use_cdc,
                                         int n_threads,
                                         const DrovIndexNotes *notes)
{
    std::atomic<size_t> failed{0};
    // The lambda holds references to this frame, so the loop has to finish before the count is
    // read and the function returns.
    drov_parallel_for(n_files, n_threads, [&](size_t i) {
        DrovIndexFile *f = &files[i];
        f->size = 0;
        f->result = drov_fs_manager_index_blocks_noted(
            mgr, repo_id, version, f->path, f->sha1, &f->size, crypt,
            write_data, use_cdc, notes, f->held_id);
        if (f->result < 0)
            failed.fetch_add(1);
    });
    return failed.load();
}
