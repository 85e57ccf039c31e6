#include "http-upload-fs.h"

#include "common/store/fs-mgr.h"
#include "http-pack.h"
#include "http-tx-mgr.h"
#include "sync-error.h"

namespace {

struct Package {
    GByteArray *bytes;
    int count;
    char *failed_id;  // the object that could not be read; packing stopped there
};

void package_clear(Package *pk)
{
    if (pk->bytes)
        g_byte_array_free(pk->bytes, TRUE);
    g_free(pk->failed_id);
    *pk = Package{};
}

// The stored bytes of one object: taken from p->stored, else read.
GBytes *take_object(UploadFsPackages *p, const char *id)
{
    gpointer key = NULL, value = NULL;
    if (g_hash_table_steal_extended(p->stored, id, &key, &value)) {
        g_free(key);
        return (GBytes *)value;
    }
    HttpTxTask *task = p->task;
    void *data = NULL;
    int len = 0;
    if (drov_obj_store_read_obj(task->manager->fs_mgr->obj_store, task->repo_id, task->repo_version,
                                id, &data, &len) < 0)
        return NULL;
    return g_bytes_new_take(data, len);
}

// Packs ids from the front of the needed list until the package reaches
// pack_size (it can pass it by one object) or the list is empty.
void fill(UploadFsPackages *p, Package *pk)
{
    pk->bytes = g_byte_array_new();
    while (!g_queue_is_empty(p->needed) && pk->bytes->len < p->pack_size) {
        char *id = (char *)g_queue_pop_head(p->needed);
        GBytes *obj = take_object(p, id);
        if (!obj) {
            pk->failed_id = id;
            return;
        }
        gsize len = 0;
        const void *data = g_bytes_get_data(obj, &len);
        http_pack_append(pk->bytes, id, data, (guint32)len);
        pk->count++;
        g_bytes_unref(obj);
        g_free(id);
    }
}

struct Filler {
    UploadFsPackages *p;
    Package pk;
};

gpointer fill_thread(gpointer data)
{
    Filler *f = (Filler *)data;
    fill(f->p, &f->pk);
    return NULL;
}

}  // namespace

int upload_fs_packages(UploadFsPackages *p)
{
    HttpTxTask *task = p->task;
    Package cur = {};
    fill(p, &cur);
    int ret = 0;
    while (cur.failed_id || cur.count > 0) {
        if (cur.failed_id) {
            g_warning("Failed to read fs object %s in repo %s.\n", cur.failed_id, task->repo_id);
            http_tx_task_set_error(task, SYNC_ERR_LOCAL_DATA_CORRUPT);
            ret = -1;
            break;
        }
        // The needed list and the stored table belong to the filler until
        // it is joined.
        Filler next = {p, {}};
        GThread *filler = g_queue_is_empty(p->needed)
                              ? NULL
                              : g_thread_try_new("upload-fs-pack", fill_thread, &next, NULL);
        ret = p->send(task, cur.bytes->data, cur.bytes->len, cur.count, p->send_data);
        if (filler)
            g_thread_join(filler);
        package_clear(&cur);
        cur = next.pk;
        if (ret < 0 || http_tx_task_is_canceled(task))
            break;
        if (!filler && !g_queue_is_empty(p->needed))
            fill(p, &cur);  // no thread to be had: read it now
    }
    package_clear(&cur);
    return ret;
}
