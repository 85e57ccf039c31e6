// Indexes every regular file under a directory the way a commit does
// (chunk, hash, encrypt when asked, store blocks and file objects) into a
// fresh temporary store, and reports the throughput.
//
//   index-bench DIR [--encrypted] [--chunk-only|--hash-only]
//
// --chunk-only runs the chunker alone; --hash-only chunks and hashes (and
// encrypts) without storing anything.
#include "common/store/crypt.h"
#include "common/store/index-blocks.h"
#include "common/utils/utils.h"

#include <ftw.h>
#include <sys/resource.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_files;

int add_file(const char *path, const struct stat *, int type, struct FTW *)
{
    if (type == FTW_F)
        g_files.push_back(path);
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
        else if (!o->dir)
            o->dir = argv[i];
        else
            return false;
    }
    return o->dir && !(o->chunk_only && o->hash_only);
}

// One file through the chunker alone.
int chunk_file_only(const char *path)
{
    CdcFileJob job{};
    index_block_sizes(0, &job);
    job.write_block = count_only;
    int ret = cdc_chunk_path(path, &job, NULL, FALSE);
    cdc_file_job_clear(&job);
    return ret;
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
        fprintf(stderr, "usage: %s DIR [--encrypted] [--chunk-only|--hash-only]\n", argv[0]);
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
    const char *repo = "0b6e5f4c-8a1d-4c2e-9f3a-7d5b1e2c4a60";

    double user0, sys0, user1, sys1;
    cpu_seconds(&user0, &sys0);
    gint64 start = g_get_monotonic_time();
    guint64 bytes = 0;
    int failed = 0;
    for (const std::string &f : g_files) {
        uint8_t id[20];
        gint64 size = 0;
        int ret;
        if (o.chunk_only) {
            ret = chunk_file_only(f.c_str());
            struct stat st;
            size = stat(f.c_str(), &st) == 0 ? st.st_size : 0;
        } else {
            ret = drov_fs_manager_index_blocks(fs, repo, 1, f.c_str(), id, &size,
                                               crypt, !o.hash_only, TRUE);
        }
        failed += ret < 0;
        bytes += (guint64)size;
    }
    if (!o.chunk_only && !o.hash_only)
        drov_block_manager_sync(bm);
    double secs = (g_get_monotonic_time() - start) / 1e6;
    cpu_seconds(&user1, &sys1);

    drovik_crypt_free(crypt);
    drov_fs_manager_free(fs);
    drov_block_manager_free(bm);
    nftw(store_dir, rm_entry, 64, FTW_DEPTH | FTW_PHYS);
    if (failed)
        fprintf(stderr, "%d files failed\n", failed);
    // Wall time depends on what else the disk is doing; CPU time less so.
    printf("%.2f s wall, %.2f s user, %.2f s system\n", secs, user1 - user0,
           sys1 - sys0);
    printf("indexed %llu bytes in %zu files: %.1f MB/s\n", (unsigned long long)bytes,
           g_files.size(), secs > 0 ? bytes / secs / 1e6 : 0.0);
    return failed ? 1 : 0;
}
