#pragma once
// Directory and file objects as other clients store them and the server
// sends them. Version 1+ objects are zlib-compressed JSON: the targets
// compress the input so that the fuzzer works on the JSON, and also hand
// the raw input to the parser as stored bytes. A parsed object must come
// back whole through its own writer.
#include "common/store/fs-dir.h"
#include "common/store/fs-file.h"
#include "common/store/fs-mgr.h"
#include "common/utils/compress.h"
#include "fuzz-util.h"

#include <stdint.h>
#include <string.h>

static const char *kFuzzId = "0123456789abcdef0123456789abcdef01234567";

static inline GList *fuzz_copy_entries(GList *entries)
{
    GList *out = NULL;
    for (GList *l = entries; l; l = l->next)
        out = g_list_prepend(out, drov_fs_dirent_dup((DrovFsDirent *)l->data));
    return g_list_reverse(out);
}

// The stored bytes of an object of this version whose content is data.
static inline uint8_t *fuzz_stored_form(const uint8_t *data, size_t size, int version,
                                 int *len)
{
    if (version == 0 || size == 0) {
        *len = (int)size;
        return (uint8_t *)g_memdup2(data, size);
    }
    uint8_t *z = NULL;
    if (zlib_compress_buffer(data, (int)size, &z, len) < 0)
        return NULL;
    return z;
}

static inline void fuzz_dir_bytes(const uint8_t *data, int len, int version)
{
    drov_fs_object_type_from_data(data, len, version);
    DrovFsDir *dir = drov_fs_dir_from_data(kFuzzId, data, len, version);
    if (!dir)
        return;
    // Rebuilt from its entries the directory must load again, unchanged.
    DrovFsDir *built = drov_fs_dir_new(kFuzzId, fuzz_copy_entries(dir->entries), version);
    if (built->data) {
        DrovFsDir *again = drov_fs_dir_from_data(built->dir_id, (const uint8_t *)built->data,
                                                 built->ondisk_size, version);
        FUZZ_CHECK(again != NULL);
        FUZZ_CHECK(g_list_length(again->entries) == g_list_length(dir->entries));
        drov_fs_dir_free(again);
    }
    drov_fs_dir_free(built);
    drov_fs_dir_free(dir);
}

static inline void fuzz_file_bytes(const uint8_t *data, int len, int version)
{
    drov_fs_object_type_from_data(data, len, version);
    DrovFsFile *file = drov_fs_file_from_data(kFuzzId, data, len, version);
    if (!file)
        return;
    int out_len = 0;
    g_autofree uint8_t *out = drov_fs_file_to_data(file, &out_len);
    FUZZ_CHECK(out != NULL);
    DrovFsFile *again = drov_fs_file_from_data(kFuzzId, out, out_len, version);
    FUZZ_CHECK(again != NULL);
    FUZZ_CHECK(again->n_blocks == file->n_blocks);
    for (uint32_t i = 0; i < file->n_blocks; i++)
        FUZZ_CHECK(strcmp(again->blk_sha1s[i], file->blk_sha1s[i]) == 0);
    drov_fs_file_unref(again);
    drov_fs_file_unref(file);
}

// Both the input as stored bytes and the input as the object's content.
static inline void fuzz_fs_object(const uint8_t *data, size_t size, int version,
                           void (*run)(const uint8_t *, int, int))
{
    if (size > (1 << 20))
        return;
    run(data, (int)size, version);
    if (version == 0)
        return;
    int len = 0;
    g_autofree uint8_t *stored = fuzz_stored_form(data, size, version, &len);
    if (stored)
        run(stored, len, version);
}

#define FUZZ_FS_OBJECT_TARGET(version, run)                                   \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                     \
    {                                                                        \
        fuzz_quiet_logs();                                                   \
        return 0;                                                            \
    }                                                                        \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)  \
    {                                                                        \
        fuzz_fs_object(data, size, version, run);                           \
        return 0;                                                            \
    }
