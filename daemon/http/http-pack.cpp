/*
 * Splits a package into records and appends records in the same layout. Parsing copies the ids but
 * not the objects, so the records are usable only while the package buffer lives.
 */
#include "http-pack.h"

#include <string.h>

GArray *http_pack_parse(const guint8 *pack, gsize len, gboolean *complete)
{
    GArray *records = g_array_new(FALSE, TRUE, sizeof(HttpPackRecord));
    gsize offset = 0;
    while (offset < len) {
        if (len - offset < HTTP_PACK_HEADER_LEN)
            break;
        guint32 n;
        memcpy(&n, pack + offset + 40, 4);
        n = GUINT32_FROM_BE(n);
        // Subtracting from len keeps a huge n from wrapping the check. With 50 bytes left and n =
        // 7, 6 < 7 ends the loop.
        if (len - offset - HTTP_PACK_HEADER_LEN < n)
            break;
        HttpPackRecord rec;
        memcpy(rec.id, pack + offset, 40);
        rec.id[40] = '\0';
        rec.data = pack + offset + HTTP_PACK_HEADER_LEN;
        rec.len = n;
        g_array_append_val(records, rec);
        offset += HTTP_PACK_HEADER_LEN + n;
    }
    *complete = offset == len;
    return records;
}

void http_pack_append(GByteArray *pack, const char *id, const void *data, guint32 len)
{
    guint32 be = GUINT32_TO_BE(len);
    g_byte_array_append(pack, (const guint8 *)id, 40);
    g_byte_array_append(pack, (const guint8 *)&be, 4);
    g_byte_array_append(pack, (const guint8 *)data, len);
}
