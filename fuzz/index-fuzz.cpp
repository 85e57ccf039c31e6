// The worktree index file as found on disk. The trailer is made to match
// (a checksum the fuzzer cannot guess would stop it at the first check),
// the first byte picks the library version, and an index that loads must
// load again after being written back.
#include "common/worktree/index.h"
#include "fuzz-util.h"

#include <glib.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int g_out = -1;  // in-memory file for the written index

void fix_trailer(uint8_t *buf, size_t size)
{
    if (size < 20)
        return;
    GChecksum *sum = g_checksum_new(G_CHECKSUM_SHA1);
    g_checksum_update(sum, buf, size - 20);
    gsize len = 20;
    g_checksum_get_digest(sum, buf + size - 20, &len);
    g_checksum_free(sum);
}

// The bytes written for index, or an empty array when writing failed.
GByteArray *written(WorktreeIndex *index)
{
    GByteArray *out = g_byte_array_new();
    if (ftruncate(g_out, 0) < 0 || lseek(g_out, 0, SEEK_SET) < 0 ||
        index_write(index, g_out) < 0)
        return out;
    off_t size = lseek(g_out, 0, SEEK_CUR);
    g_byte_array_set_size(out, (guint)size);
    if (pread(g_out, out->data, size, 0) != size)
        g_byte_array_set_size(out, 0);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_quiet_logs();
    g_out = memfd_create("index-fuzz", MFD_CLOEXEC);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    int repo_version = data[0] & 1;
    size_t len = size - 1;
    uint8_t *buf = (uint8_t *)g_memdup2(data + 1, len);
    fix_trailer(buf, len);
    WorktreeIndex *index = index_new();
    if (index_read_data(index, buf, len, repo_version) >= 0) {
        GByteArray *out = written(index);
        if (out->len > 0) {
            WorktreeIndex *again = index_new();
            FUZZ_CHECK(index_read_data(again, out->data, out->len, repo_version) >= 0);
            index_free(again);
        }
        g_byte_array_free(out, TRUE);
    }
    index_free(index);
    g_free(buf);
    return 0;
}
