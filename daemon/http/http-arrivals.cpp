// The objects a download still brings, and the readers waiting for them.
#include "http-arrivals.h"

#include <string.h>

#include "common/store/fs-mgr.h"

namespace {

// What the held objects may take at most: the fetching runs far ahead of
// the checkout of a large tree, whose later objects are read back then.
const gsize kHeldBytesMax = 32 << 20;

// Estimates the memory of a parsed object. The same object must cost the same when it is stored
// and when it is taken, or held_bytes would drift, so it must not change while held. With 8-byte
// pointers, a file of 100 blocks counts 100 * (8 + 48) = 5600 bytes plus the fixed parts.
gsize held_cost(const DrovFsParsed *p)
{
    gsize cost = sizeof(DrovFsParsed) + 64;
    if (p->file)
        cost += sizeof(DrovFsFile) + (gsize)p->file->n_blocks * (sizeof(char *) + 48);
    for (GList *l = p->dir ? p->dir->entries : NULL; l; l = l->next) {
        auto *dent = (const DrovFsDirent *)l->data;
        cost += sizeof(GList) + sizeof(DrovFsDirent) + 32 + (gsize)dent->name_len +
                (dent->modifier ? strlen(dent->modifier) : 0);
    }
    return cost;
}

void held_free(gpointer data)
{
    auto *p = (DrovFsParsed *)data;
    drov_fs_parsed_clear(p);
    g_free(p);
}

}  // namespace

// The lock guards all the fields below it.
struct HttpArrivals {
    GMutex lock;
    GCond stored;         // signalled after each stored batch and at the end
    GHashTable *awaited;  // owned ids
    GHashTable *held;     // id -> DrovFsParsed (owned)
    gsize held_bytes;
    gboolean ended;
};

HttpArrivals *http_arrivals_new(void)
{
    HttpArrivals *a = g_new0(HttpArrivals, 1);
    g_mutex_init(&a->lock);
    g_cond_init(&a->stored);
    a->awaited = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    a->held = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, held_free);
    return a;
}

// No reader may still be waiting, as the lock and the condition go too. Objects nobody took are
// freed with the table.
void http_arrivals_free(HttpArrivals *a)
{
    if (!a)
        return;
    g_hash_table_destroy(a->awaited);
    g_hash_table_destroy(a->held);
    g_cond_clear(&a->stored);
    g_mutex_clear(&a->lock);
    g_free(a);
}

void http_arrivals_expect(HttpArrivals *a, const char *id)
{
    g_mutex_lock(&a->lock);
    g_hash_table_add(a->awaited, g_strdup(id));
    g_mutex_unlock(&a->lock);
}

void http_arrivals_stored(HttpArrivals *a, const char *const *ids, DrovFsParsed *parsed,
                          guint n)
{
    g_mutex_lock(&a->lock);
    for (guint i = 0; i < n; i++) {
        g_hash_table_remove(a->awaited, ids[i]);
        DrovFsParsed *p = parsed ? &parsed[i] : NULL;
        // Nothing parsed to hold, but the id has already left the awaited set, so its reader can
        // go on.
        if (!p || (!p->file && !p->dir))
            continue;
        gsize cost = held_cost(p);
        if (a->held_bytes + cost <= kHeldBytesMax && !g_hash_table_contains(a->held, ids[i])) {
            // The record is copied shallowly and the caller's one is then cleared, so the object
            // inside has a single owner.
            g_hash_table_insert(a->held, g_strdup(ids[i]), g_memdup2(p, sizeof(*p)));
            a->held_bytes += cost;
            *p = {NULL, NULL};
        } else {
            // Over the bound, or already held: the copy is dropped, and the reader falls back to
            // the store.
            drov_fs_parsed_clear(p);
        }
    }
    // Readers may wait for different ids, so all are woken and each checks its own.
    g_cond_broadcast(&a->stored);
    g_mutex_unlock(&a->lock);
}

void http_arrivals_end(HttpArrivals *a)
{
    g_mutex_lock(&a->lock);
    // Stays set, so later waits return at once instead of blocking.
    a->ended = TRUE;
    g_cond_broadcast(&a->stored);
    g_mutex_unlock(&a->lock);
}

int http_arrivals_wait(HttpArrivals *a, const char *id, DrovFsParsed *got)
{
    if (got)
        *got = {NULL, NULL};
    g_mutex_lock(&a->lock);
    // A wakeup may be for another id, hence the loop.
    while (!a->ended && g_hash_table_contains(a->awaited, id))
        g_cond_wait(&a->stored, &a->lock);
    // An id stored before the end still gives 0, even if the fetching then stopped early.
    int ret = g_hash_table_contains(a->awaited, id) ? -1 : 0;
    gpointer key = NULL, value = NULL;
    // Stealing skips the table's free functions: the contents pass to the reader, and only the
    // record and the key are freed here. A second reader of the same id gets 0 with both fields
    // NULL.
    if (ret == 0 && got && g_hash_table_steal_extended(a->held, id, &key, &value)) {
        *got = *(DrovFsParsed *)value;
        a->held_bytes -= held_cost(got);
        g_free(value);
        g_free(key);
    }
    g_mutex_unlock(&a->lock);
    return ret;
}
