// Times indexing every regular file under DIR into a fresh temporary
// store, as a commit indexes its new and changed files: chunk, hash,
// encrypt when asked, store the blocks and file objects on the indexing
// pool, then flush the store as a commit does before it writes the commit
// object. It does not build directory objects, a commit or an index file,
// and it does not walk a worktree the way a scan does. Symbolic links,
// FIFOs, sockets and devices under DIR are skipped (and counted).
//
//   index-bench DIR [--encrypted] [--chunk-only|--hash-only] [--threads N]
//
// It prints the wall time with and without the final flush (which waits
// for the disk), and the CPU time.
//
// --chunk-only runs the chunker alone (chunks are not hashed, no file ids);
// --hash-only chunks, hashes (and encrypts) every block and computes each
// file's object id, storing and flushing nothing. --threads sets the pool
// size (the commit's is the default; 1 indexes file after file).
// bench/make-files builds the input trees, e.g. 100,000 files of 4 KiB:
//   bench/make-files /var/tmp/small --files 100000 --size 4096
#include "common/store/crypt.h"
#include "common/store/fs-file.h"
#include "common/store/index-pool.h"
#include "common/utils/parallel-for.h"

#include <ftw.h>
#include <sys/resource.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_files;
size_t g_skipped;
const char *kRepo = "0b6e5f4c-8a1d-4c2e-9f3a-7d5b1e2c4a60";

// Regular files only: nftw reports FIFOs, sockets and devices as files too.
int add_file(const char *path, const struct stat *st, int type, struct FTW *)
{
    if (type == FTW_F && S_ISREG(st->st_mode))
        g_files.push_back(path);
    else if (type == FTW_F || type == FTW_SL)
        g_skipped++;
    return 0;
}

int count_only(const char *, int, CdcChunk *, DrovikCrypt *, uint8_t *id,
               gboolean, void *)
{
    memset(id, 0, 20);
    return 0;
}

int rm_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

struct Options {
    const char *dir = NULL;
    bool encrypted = false, chunk_only = false, hash_only = false;
    int threads = INDEX_POOL_THREADS;
};

bool parse(int argc, char **argv, Options *o)
{
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--encrypted") == 0)
            o->encrypted = true;
        else if (strcmp(argv[i], "--chunk-only") == 0)
            o->chunk_only = true;
        else if (strcmp(argv[i], "--hash-only") == 0)
            o->hash_only = true;
        else if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            o->threads = atoi(argv[++i]);
        else if (!o->dir)
            o->dir = argv[i];
        else
            return false;
    }
    return o->dir && o->threads >= 1 && !(o->chunk_only && o->hash_only);
}

// Runs every file through the chunker alone, on the same number of
// threads as the other modes. Returns the failures; bytes gets the total.
size_t chunk_files_only(int threads, guint64 *bytes)
{
    std::atomic<size_t> failed{0};
    std::atomic<guint64> total{0};
    drov_parallel_for(g_files.size(), threads, [&](size_t i) {
        CdcFileJob job{};
        index_block_sizes(0, &job);
        job.write_block = count_only;
        if (cdc_chunk_path(g_files[i].c_str(), &job, NULL, FALSE) < 0)
            failed++;
        total += job.content_size;
        cdc_file_job_clear(&job);
    });
    *bytes = total;
    return failed;
}

// Chunks, hashes and encrypts every file and computes its file object id,
// as indexing does, without storing anything.
size_t hash_files_only(DrovFSManager *fs, DrovikCrypt *crypt, int threads,
                       guint64 *bytes)
{
    std::atomic<size_t> failed{0};
    std::atomic<guint64> total{0};
    drov_parallel_for(g_files.size(), threads, [&](size_t i) {
        CdcFileJob job{};
        index_block_sizes(0, &job);
        g_strlcpy(job.repo_id, kRepo, sizeof(job.repo_id));
        job.version = 1;
        job.write_block = index_chunk_block;
        job.user_data = fs;
        uint8_t id[20] = {0};
        if (cdc_chunk_path(g_files[i].c_str(), &job, crypt, FALSE) < 0) {
            failed++;
        } else if (job.content_size > 0) {
            DrovFileBlocks blocks{job.chunk_count, job.block_sha1s,
                                  job.content_size, job.content_digest};
            drov_fs_file_compute_id(1, &blocks, id);
        }
        total += job.content_size;
        cdc_file_job_clear(&job);
    });
    *bytes = total;
    return failed;
}

size_t index_all(DrovFSManager *fs, DrovikCrypt *crypt, const Options &o,
                 guint64 *bytes)
{
    std::vector<DrovIndexFile> files(g_files.size());
    for (size_t i = 0; i < files.size(); i++)
        files[i].path = g_files[i].c_str();
    size_t failed = drov_fs_manager_index_files(
        fs, kRepo, 1, files.data(), files.size(), crypt, TRUE, TRUE,
        o.threads);
    *bytes = 0;
    for (const DrovIndexFile &f : files)
        *bytes += (guint64)f.size;
    return failed;
}

// CPU seconds of this process so far (user, system).
void cpu_seconds(double *user, double *sys)
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    *user = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6;
    *sys = ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, &o)) {
        fprintf(stderr,
                "usage: %s DIR [--encrypted] [--chunk-only|--hash-only] "
                "[--threads N]\n",
                argv[0]);
        return 2;
    }
    cdc_init();
    nftw(o.dir, add_file, 64, FTW_PHYS);

    g_autofree char *store_dir = g_dir_make_tmp("index-bench-XXXXXX", NULL);
    g_autofree char *tmp_dir = g_build_filename(store_dir, "tmpfiles", NULL);
    DrovBlockManager *bm = drov_block_manager_new(store_dir, tmp_dir);
    DrovFSManager *fs = drov_fs_manager_new(store_dir, bm);
    if (!bm || !fs)
        return 1;
    DrovikCrypt *crypt = NULL;
    if (o.encrypted) {
        unsigned char key[32], iv[16];
        drovik_derive_key_and_iv("bench", 5, 2, NULL, key, iv);
        crypt = drovik_crypt_new(2, key, iv);
    }

    double user0, sys0, user1, sys1;
    cpu_seconds(&user0, &sys0);
    gint64 start = g_get_monotonic_time();
    guint64 bytes = 0;
    size_t failed = o.chunk_only  ? chunk_files_only(o.threads, &bytes)
                    : o.hash_only ? hash_files_only(fs, crypt, o.threads, &bytes)
                                  : index_all(fs, crypt, o, &bytes);
    double index_secs = (g_get_monotonic_time() - start) / 1e6;
    // A commit flushes the store before it writes the commit object.
    if (!o.chunk_only && !o.hash_only)
        drov_block_manager_sync(bm);
    double secs = (g_get_monotonic_time() - start) / 1e6;
    cpu_seconds(&user1, &sys1);

    drovik_crypt_free(crypt);
    drov_fs_manager_free(fs);
    drov_block_manager_free(bm);
    nftw(store_dir, rm_entry, 64, FTW_DEPTH | FTW_PHYS);
    if (failed)
        fprintf(stderr, "%zu files failed\n", failed);
    if (g_skipped)
        printf("skipped %zu links and special files\n", g_skipped);
    // Wall time depends on what else the disk is doing; CPU time less so.
    printf("%d thread(s): %.2f s wall (%.2f s before the flush), %.2f s user, "
           "%.2f s system\n",
           o.threads, secs, index_secs, user1 - user0, sys1 - sys0);
    const char *what = o.chunk_only ? "chunked" : o.hash_only ? "hashed" : "indexed and flushed";
    printf("%s %llu bytes in %zu files: %.1f MB/s\n", what, (unsigned long long)bytes,
           g_files.size(), secs > 0 ? bytes / secs / 1e6 : 0.0);
    return failed ? 1 : 0;
}
