#pragma once
// A JSON array of object ids (the fs-id list) read as it arrives: each id
// is handed on as soon as it is complete, so a list of millions of ids
// never sits in memory whole, as text or parsed.
#include <glib.h>

// Takes one id (40 lower-case hex digits, NUL-terminated); FALSE stops the
// stream as failed.
typedef gboolean (*HttpIdTake)(const char *id, void *data);

struct HttpIdStream {
    int state;
    char id[41];
    int len;
    HttpIdTake take;
    void *data;
};

void http_id_stream_init(HttpIdStream *s, HttpIdTake take, void *data);
// Reads the next bytes of the list; FALSE once they cannot be part of one
// (or an id was refused), and for every call after that.
gboolean http_id_stream_feed(HttpIdStream *s, const char *buf, size_t len);
// Whether the list ended: its closing bracket read, nothing but white space
// after it, nothing refused.
gboolean http_id_stream_done(const HttpIdStream *s);
