#pragma once
// Object packages of the sync protocol: records of a 40-byte id, a 4-byte
// big-endian length and the object exactly as stored, with nothing before,
// between or after them.
#include <glib.h>

#define HTTP_PACK_HEADER_LEN 44

struct HttpPackRecord {
    char id[41];
    const guint8 *data;  // points into the package
    guint32 len;
};

// The complete records from the start of a package, in order. *complete is
// FALSE when bytes after the last complete record do not form a record.
GArray *http_pack_parse(const guint8 *pack, gsize len, gboolean *complete);
void http_pack_append(GByteArray *pack, const char *id, const void *data, guint32 len);
