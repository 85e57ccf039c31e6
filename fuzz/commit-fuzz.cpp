// Commit objects as the server sends them: any bytes must parse or be
// refused, and a parsed commit must survive its own writer.
#include "common/store/commit.h"
#include "fuzz-util.h"

#include <stdint.h>
#include <string.h>

namespace {
const char *kId = "0123456789abcdef0123456789abcdef01234567";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_quiet_logs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DrovCommit *c = drov_commit_from_data(kId, (const char *)data, size);
    if (!c)
        return 0;
    gsize len = 0;
    g_autofree char *text = drov_commit_to_data(c, &len);
    DrovCommit *again = drov_commit_from_data(kId, text, len);
    FUZZ_CHECK(again != NULL);
    gsize len2 = 0;
    g_autofree char *text2 = drov_commit_to_data(again, &len2);
    FUZZ_CHECK(len == len2 && memcmp(text, text2, len) == 0);
    drov_commit_unref(again);
    drov_commit_unref(c);
    return 0;
}
