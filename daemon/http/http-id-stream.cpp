// The fs-id list's reader: white space, '[', ids in double quotes between
// commas, ']'. Ids hold no escapes; anything else fails the list.
#include "http-id-stream.h"

#include <string.h>

namespace {

enum {
    BEFORE_LIST,   // white space, then '['
    BEFORE_FIRST,  // an id or ']'
    IN_ID,
    AFTER_ID,      // ',' or ']'
    BEFORE_NEXT,   // an id
    AFTER_LIST,    // white space only
    FAILED,
};

gboolean is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

gboolean is_id_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The state after c; FAILED for a byte the list cannot hold there.
int step(HttpIdStream *s, char c)
{
    if (s->state == IN_ID) {
        if (c == '"' && s->len == 40) {
            s->id[40] = '\0';
            return s->take(s->id, s->data) ? AFTER_ID : FAILED;
        }
        if (s->len == 40 || !is_id_digit(c))
            return FAILED;
        s->id[s->len++] = c;
        return IN_ID;
    }
    if (is_space(c))
        return s->state;
    switch (s->state) {
    case BEFORE_LIST:
        return c == '[' ? BEFORE_FIRST : FAILED;
    case BEFORE_FIRST:
    case BEFORE_NEXT:
        if (c == ']' && s->state == BEFORE_FIRST)
            return AFTER_LIST;
        s->len = 0;
        return c == '"' ? IN_ID : FAILED;
    case AFTER_ID:
        return c == ',' ? BEFORE_NEXT : c == ']' ? AFTER_LIST : FAILED;
    default:
        return FAILED;
    }
}

}  // namespace

void http_id_stream_init(HttpIdStream *s, HttpIdTake take, void *data)
{
    memset(s, 0, sizeof(*s));
    s->state = BEFORE_LIST;
    s->take = take;
    s->data = data;
}

gboolean http_id_stream_feed(HttpIdStream *s, const char *buf, size_t len)
{
    for (size_t i = 0; i < len && s->state != FAILED; i++)
        s->state = step(s, buf[i]);
    return s->state != FAILED;
}

gboolean http_id_stream_done(const HttpIdStream *s)
{
    return s->state == AFTER_LIST;
}
