/*
 * Keeps a bounded amount of object data in memory, with a hash table to find an entry and a queue
 * to know its age, both guarded by one mutex. Adding copies the bytes in and drops entries from
 * the old end until the new one fits; taking hands the bytes to the caller and drops the entry.
 * The table and the queue both borrow the key string that the entry owns, so an entry must leave
 * the queue before the table frees it.
 */
#include "common/store/fresh-objects.h"

#include <string.h>

namespace {

// What an entry costs besides its bytes: its key, the queue link, the
// hash table's slot and the GBytes.
const gsize kEntryOverhead = 160;

struct Entry {
    char *key;  // "<store id>/<version>/<object id>"; owned
    GBytes *bytes;
    GList *link;  // in the age queue
};

void entry_free(Entry *e)
{
    g_bytes_unref(e->bytes);
    g_free(e->key);
    g_free(e);
}

char *make_key(const char *store_id, int version, const char *obj_id)
{
    return g_strdup_printf("%s/%d/%s", store_id, version, obj_id);
}

// Worked out anew on adding and on removal, so key and bytes must not change in between. 100 bytes
// under an 80-character key cost 340.
gsize entry_cost(const Entry *e)
{
    return g_bytes_get_size(e->bytes) + strlen(e->key) + kEntryOverhead;
}

}  // namespace

struct DrovFreshObjects {
    GMutex lock;
    GHashTable *entries;  // key -> Entry (owned)
    GQueue age;           // the entries' keys, oldest first
    gsize bytes;          // the entries' cost
    gsize max_bytes;
};

DrovFreshObjects *drov_fresh_objects_new(gsize max_bytes)
{
    DrovFreshObjects *f = g_new0(DrovFreshObjects, 1);
    g_mutex_init(&f->lock);
    // No key destructor: entry_free frees the key, and a second one would free it twice.
    f->entries = g_hash_table_new_full(g_str_hash, g_str_equal, NULL,
                                       (GDestroyNotify)entry_free);
    g_queue_init(&f->age);
    f->max_bytes = max_bytes;
    return f;
}

void drov_fresh_objects_free(DrovFreshObjects *f)
{
    if (!f)
        return;
    g_queue_clear(&f->age);
    g_hash_table_destroy(f->entries);
    g_mutex_clear(&f->lock);
    g_free(f);
}

namespace {

void remove_entry(DrovFreshObjects *f, Entry *e)
{
    f->bytes -= entry_cost(e);
    g_queue_delete_link(&f->age, e->link);
    g_hash_table_remove(f->entries, e->key);  // frees e
}

}  // namespace

void drov_fresh_objects_add(DrovFreshObjects *f, const char *store_id, int version,
                            const char *obj_id, const void *data, int len)
{
    if (!f || len < 0)
        return;
    Entry *e = g_new0(Entry, 1);
    e->key = make_key(store_id, version, obj_id);
    e->bytes = g_bytes_new(data, (gsize)len);
    gsize cost = entry_cost(e);
    g_mutex_lock(&f->lock);
    // An entry dearer than the whole budget is refused here, since the loop below would empty the
    // queue and still not find room.
    if (cost > f->max_bytes || g_hash_table_contains(f->entries, e->key)) {
        g_mutex_unlock(&f->lock);
        entry_free(e);
        return;
    }
    while (f->bytes + cost > f->max_bytes) {
        auto *oldest = (const char *)g_queue_peek_head(&f->age);
        remove_entry(f, (Entry *)g_hash_table_lookup(f->entries, oldest));
    }
    g_queue_push_tail(&f->age, e->key);
    e->link = g_queue_peek_tail_link(&f->age);
    g_hash_table_insert(f->entries, e->key, e);
    f->bytes += cost;
    g_mutex_unlock(&f->lock);
}

GBytes *drov_fresh_objects_take(DrovFreshObjects *f, const char *store_id, int version,
                                const char *obj_id)
{
    if (!f)
        return NULL;
    g_autofree char *key = make_key(store_id, version, obj_id);
    g_mutex_lock(&f->lock);
    auto *e = (Entry *)g_hash_table_lookup(f->entries, key);
    // The caller's reference is taken before remove_entry drops the entry's own.
    GBytes *bytes = e ? g_bytes_ref(e->bytes) : NULL;
    if (e)
        remove_entry(f, e);
    g_mutex_unlock(&f->lock);
    return bytes;
}
