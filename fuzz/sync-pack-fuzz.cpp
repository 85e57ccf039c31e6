// Object packages as the server sends them (pack-fs replies): the parser
// must take only whole records, lying inside the input and in order.
#include <stdint.h>
#include <string.h>

#include "http-pack.h"
#include "fuzz-util.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_quiet_logs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    gboolean complete = FALSE;
    GArray *records = http_pack_parse(data, size, &complete);
    GByteArray *again = g_byte_array_new();
    for (guint i = 0; i < records->len; i++) {
        HttpPackRecord *r = &g_array_index(records, HttpPackRecord, i);
        FUZZ_CHECK(r->data >= data && r->data + r->len <= data + size);
        http_pack_append(again, r->id, r->data, r->len);
    }
    // The records written back are the input's prefix, the whole of it
    // exactly when the package was complete.
    FUZZ_CHECK(again->len <= size &&
               (again->len == 0 || memcmp(again->data, data, again->len) == 0));
    FUZZ_CHECK(complete == (again->len == size));
    g_byte_array_free(again, TRUE);
    g_array_free(records, TRUE);
    return 0;
}
