#pragma once
// What bounds one exchange with the server: the size of its reply, the
// time it may take and who may end it early. A server decides how much it
// sends and how fast; these rules decide how much of that the daemon takes.
#include <glib.h>

// Every exchange is cut when fewer than this many bytes a second move for
// its low-speed time.
#define HTTP_LOW_SPEED_BYTES 1024L
// A JSON answer (a head, a version, a permission, a commit, a token).
#define HTTP_MAX_JSON_REPLY (4 * 1024 * 1024)

struct HttpLimits {
    // Bytes of the reply body, kept, streamed or dropped. 0: the JSON bound
    // for a body kept in memory or dropped; none for a streamed one (its
    // receiver bounds it).
    gint64 max_reply;
    // The whole exchange, in seconds; 0: none (transfers large by nature).
    long max_sec;
    // Seconds of the low-speed cut; 0: http_low_speed_time().
    long low_speed_sec;
    // Asked about once a second and on every piece of data: TRUE ends the
    // exchange at once (CURLE_ABORTED_BY_CALLBACK).
    gboolean (*stop)(void *data);
    void *stop_data;
};

// A reply small by nature: the JSON size and http_small_reply_time().
HttpLimits http_limits_small(void);
// A list of up to max_items elements of at most item_bytes each (with
// their separators), however long it takes.
HttpLimits http_limits_list(gint64 max_items, gint64 item_bytes);

// The daemon's defaults, in seconds; tests shorten them through the
// environment (a value that is not a positive number keeps the default).
// Each is read once.
// The low-speed cut (ZELVORA_HTTP_LOW_SPEED_TIME, 60).
long http_low_speed_time(void);
// The whole exchange of a small reply (ZELVORA_HTTP_SMALL_REPLY_TIME, 180).
long http_small_reply_time(void);
