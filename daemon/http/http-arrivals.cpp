// The objects a download still brings, and the readers waiting for them.
#include "http-arrivals.h"

#include "common/store/fs-file.h"

namespace {

// What the held file objects may take at most: the fetching runs far ahead
// of the checkout of a large tree, whose later files are read back then.
const gsize kHeldBytesMax = 32 << 20;

gsize held_cost(const DrovFsFile *file)
{
    return sizeof(DrovFsFile) + 64 + (gsize)file->n_blocks * (sizeof(char *) + 48);
}

}  // namespace

struct HttpArrivals {
    GMutex lock;
    GCond stored;         // signalled after each stored batch and at the end
    GHashTable *awaited;  // owned ids
    GHashTable *held;     // id -> DrovFsFile (owned ids, references)
    gsize held_bytes;
    gboolean ended;
};

HttpArrivals *http_arrivals_new(void)
{
    HttpArrivals *a = g_new0(HttpArrivals, 1);
    g_mutex_init(&a->lock);
    g_cond_init(&a->stored);
    a->awaited = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    a->held = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                    (GDestroyNotify)drov_fs_file_unref);
    return a;
}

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

void http_arrivals_stored(HttpArrivals *a, const char *const *ids, DrovFsFile **files,
                          guint n)
{
    g_mutex_lock(&a->lock);
    for (guint i = 0; i < n; i++) {
        g_hash_table_remove(a->awaited, ids[i]);
        DrovFsFile *file = files ? files[i] : NULL;
        if (!file)
            continue;
        gsize cost = held_cost(file);
        if (a->held_bytes + cost <= kHeldBytesMax && !g_hash_table_contains(a->held, ids[i])) {
            g_hash_table_insert(a->held, g_strdup(ids[i]), file);
            a->held_bytes += cost;
        } else {
            drov_fs_file_unref(file);
        }
    }
    g_cond_broadcast(&a->stored);
    g_mutex_unlock(&a->lock);
}

void http_arrivals_end(HttpArrivals *a)
{
    g_mutex_lock(&a->lock);
    a->ended = TRUE;
    g_cond_broadcast(&a->stored);
    g_mutex_unlock(&a->lock);
}

int http_arrivals_wait(HttpArrivals *a, const char *id, DrovFsFile **file)
{
    if (file)
        *file = NULL;
    g_mutex_lock(&a->lock);
    while (!a->ended && g_hash_table_contains(a->awaited, id))
        g_cond_wait(&a->stored, &a->lock);
    int ret = g_hash_table_contains(a->awaited, id) ? -1 : 0;
    gpointer key = NULL, value = NULL;
    if (ret == 0 && file && g_hash_table_steal_extended(a->held, id, &key, &value)) {
        *file = (DrovFsFile *)value;
        a->held_bytes -= held_cost(*file);
        g_free(key);
    }
    g_mutex_unlock(&a->lock);
    return ret;
}
