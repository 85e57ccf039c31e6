#include "common/store/index-pool.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct PoolRun {
    DrovFSManager *mgr;
    const char *repo_id;
    int version;
    DrovIndexFile *files;
    size_t n_files;
    DrovikCrypt *crypt;
    gboolean write_data, use_cdc;
    std::atomic<size_t> next{0};
    std::atomic<size_t> failed{0};
};

// Takes files off the shared list until none is left.
void index_worker(PoolRun *run)
{
    for (size_t i; (i = run->next.fetch_add(1)) < run->n_files;) {
        DrovIndexFile *f = &run->files[i];
        f->size = 0;
        f->result = drov_fs_manager_index_blocks(
            run->mgr, run->repo_id, run->version, f->path, f->sha1, &f->size,
            run->crypt, run->write_data, run->use_cdc);
        if (f->result < 0)
            run->failed.fetch_add(1);
    }
}

}  // namespace

size_t drov_fs_manager_index_files(DrovFSManager *mgr, const char *repo_id,
                                   int version, DrovIndexFile *files,
                                   size_t n_files, DrovikCrypt *crypt,
                                   gboolean write_data, gboolean use_cdc,
                                   int n_threads)
{
    PoolRun run{mgr, repo_id, version, files, n_files, crypt, write_data,
                use_cdc};
    size_t threads = n_threads > 1 ? MIN((size_t)n_threads, n_files) : 1;
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; t++) {
        try {
            helpers.emplace_back(index_worker, &run);
        } catch (const std::system_error &e) {
            // Fewer threads only make it slower.
            g_warning("Failed to start an indexing thread: %s.\n", e.what());
            break;
        }
    }
    index_worker(&run);
    for (std::thread &t : helpers)
        t.join();
    return run.failed.load();
}
