#pragma once
// File objects: the blocks of one file. Version 1+ is zlib-compressed
// sorted-key JSON named by the SHA-1 of the JSON text; version 0 is binary
// and named by the SHA-1 of its raw block ids.
#include <glib.h>
#include <stdint.h>

struct DrovFsFile {
    int object_type;
    int version;
    char file_id[41];
    gint64 file_size;
    uint32_t n_blocks;
    char **blk_sha1s;  // n_blocks hex ids, in file order
    int ref_count;     // atomic: file objects are shared between threads
};

// The blocks of a chunked file (filled by the chunker).
struct DrovFileBlocks {
    uint32_t block_count;
    const uint8_t *block_sha1s;  // block_count raw 20-byte ids
    uint64_t content_size;
    const uint8_t *content_digest;  // 20 bytes: SHA-1 of the raw ids
};

// An empty file object (the empty id).
DrovFsFile *drov_fs_file_new_empty(int version);
void drov_fs_file_ref(DrovFsFile *file);
void drov_fs_file_unref(DrovFsFile *file);

// Serialised form (g_malloc'd) and the raw 20-byte id of a chunked file's
// object. -1 when compression fails.
int drov_fs_file_serialise(int version, const DrovFileBlocks *blocks,
                           uint8_t **data, int *len, uint8_t *raw_id);
// The id alone, without building the stored bytes.
void drov_fs_file_compute_id(int version, const DrovFileBlocks *blocks,
                             uint8_t *raw_id);
// Serialised form of a loaded file object.
uint8_t *drov_fs_file_to_data(DrovFsFile *file, int *len);
// FALSE when text, the JSON of a version 1+ object, is a file object that
// lists more blocks than its size allows; judged without building it, so
// that such a list costs no memory.
gboolean drov_fs_file_text_in_bounds(const char *id, const char *text, size_t len);
// Parses stored bytes; NULL when corrupt or listing more blocks than the
// size allows.
DrovFsFile *drov_fs_file_from_data(const char *file_id, const uint8_t *data,
                                   int len, int version);
