#include "common/store/flush-list.h"

#include "common/utils/file-access.h"
#include "common/utils/parallel-for.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include <atomic>

namespace {

// Files opened at once: their writeback starts together, so that the
// file system allocates and journals them in one go, and the fsync of
// the first finds the others mostly written; bounded for the descriptors.
const guint kOpenAtOnce = 256;
// Threads flushing slices of kOpenAtOnce at once: the file system joins
// flushes that wait together into one journal commit.
const int kFlushThreads = 4;
// Past this many files one flush of the whole file system is cheaper:
// each file's own flush waits for a journal commit and a flush of the
// disk's cache (about 0.4-1 ms each here, against 0.6-0.9 s for the
// whole file system on a busy machine).
const guint kManyFiles = 1024;

}  // namespace

struct DrovFlushList {
    GMutex lock;
    GPtrArray *files;  // paths (owned)
    GHashTable *dirs;  // path -> NULL (owned keys)
    GHashTable *tops;  // the top folders the files were noted below
};

namespace {

GPtrArray *new_files()
{
    return g_ptr_array_new_with_free_func(g_free);
}

GHashTable *new_dirs()
{
    return g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
}

// The folders of path from its own up to and with top, each added once.
void add_folders(GHashTable *dirs, const char *path, const char *top)
{
    size_t top_len = strlen(top);
    char *dir = g_path_get_dirname(path);
    while (strlen(dir) >= top_len && !g_hash_table_contains(dirs, dir)) {
        gboolean last = strcmp(dir, top) == 0;
        char *parent = g_path_get_dirname(dir);
        g_hash_table_add(dirs, dir);
        dir = parent;
        if (last)
            break;
    }
    g_free(dir);
}

// Puts back what a failed flush left: the files of the failed slices (all
// of them when failed is NULL), all folders.
void put_back(DrovFlushList *list, GPtrArray *files, const int *failed,
              GHashTable *dirs)
{
    g_mutex_lock(&list->lock);
    for (guint i = 0; i < files->len; i++)
        if (!failed || failed[i / kOpenAtOnce])
            g_ptr_array_add(list->files,
                            g_strdup((const char *)files->pdata[i]));
    GHashTableIter it;
    gpointer dir;
    g_hash_table_iter_init(&it, dirs);
    while (g_hash_table_iter_next(&it, &dir, NULL))
        g_hash_table_add(list->dirs, g_strdup((const char *)dir));
    g_mutex_unlock(&list->lock);
}

void close_all(int *fds, guint n)
{
    for (guint i = 0; i < n; i++)
        if (fds[i] >= 0)
            drov_close(fds[i]);
}

// Opens files[first, first + n), starts their writeback, then flushes each.
int flush_files(GPtrArray *files, guint first, guint n)
{
    int fds[kOpenAtOnce];
    for (guint i = 0; i < n; i++)
        fds[i] = -1;
    int ret = 0;
    for (guint i = 0; i < n && ret == 0; i++) {
        const char *path = (const char *)files->pdata[first + i];
        fds[i] = drov_open(path, O_RDONLY | O_NOFOLLOW, 0);
        if (fds[i] < 0) {
            g_warning("Failed to open %s for a flush: %s.\n", path,
                      g_strerror(errno));
            ret = -1;
        } else {
            drov_start_writeback(fds[i]);  // a hint: the fsync below decides
        }
    }
    for (guint i = 0; i < n && ret == 0; i++) {
        if (drov_fsync(fds[i]) < 0) {
            g_warning("Failed to flush %s: %s.\n",
                      (const char *)files->pdata[first + i], g_strerror(errno));
            ret = -1;
        }
    }
    close_all(fds, n);
    return ret;
}

// One flush of each file system the files are on.
int flush_filesystems(GPtrArray *tops)
{
    for (guint i = 0; i < tops->len; i++) {
        const char *top = (const char *)tops->pdata[i];
        if (drov_sync_filesystem(top) < 0) {
            g_warning("Failed to flush the file system of %s: %s.\n", top,
                      g_strerror(errno));
            return -1;
        }
    }
    return 0;
}

int flush_dirs(GHashTable *dirs)
{
    guint n = 0;
    g_autofree gpointer *names = g_hash_table_get_keys_as_array(dirs, &n);
    std::atomic<bool> failed{false};
    drov_parallel_for(n, kFlushThreads, [&](size_t i) {
        const char *dir = (const char *)names[i];
        if (failed.load() || drov_sync_dir(dir) == 0)
            return;
        g_warning("Failed to flush folder %s: %s.\n", dir, g_strerror(errno));
        failed.store(true);
    });
    return failed.load() ? -1 : 0;
}

}  // namespace

DrovFlushList *drov_flush_list_new(void)
{
    DrovFlushList *list = g_new0(DrovFlushList, 1);
    g_mutex_init(&list->lock);
    list->files = new_files();
    list->dirs = new_dirs();
    list->tops = new_dirs();
    return list;
}

void drov_flush_list_free(DrovFlushList *list)
{
    if (!list)
        return;
    g_ptr_array_free(list->files, TRUE);
    g_hash_table_destroy(list->dirs);
    g_hash_table_destroy(list->tops);
    g_mutex_clear(&list->lock);
    g_free(list);
}

void drov_flush_list_add(DrovFlushList *list, const char *path,
                         const char *top)
{
    g_mutex_lock(&list->lock);
    g_ptr_array_add(list->files, g_strdup(path));
    add_folders(list->dirs, path, top);
    if (!g_hash_table_contains(list->tops, top))
        g_hash_table_add(list->tops, g_strdup(top));
    g_mutex_unlock(&list->lock);
}

int drov_flush_list_flush(DrovFlushList *list)
{
    g_mutex_lock(&list->lock);
    GPtrArray *files = list->files;
    GHashTable *dirs = list->dirs;
    list->files = new_files();
    list->dirs = new_dirs();
    g_autoptr(GPtrArray) tops = g_ptr_array_new_with_free_func(g_free);
    GHashTableIter it;
    gpointer top;
    g_hash_table_iter_init(&it, list->tops);
    while (g_hash_table_iter_next(&it, &top, NULL))
        g_ptr_array_add(tops, g_strdup((const char *)top));
    g_mutex_unlock(&list->lock);
    if (files->len > kManyFiles) {
        int ret = flush_filesystems(tops);
        if (ret < 0)
            put_back(list, files, NULL, dirs);
        g_ptr_array_free(files, TRUE);
        g_hash_table_destroy(dirs);
        return ret;
    }
    guint slices = (files->len + kOpenAtOnce - 1) / kOpenAtOnce;
    g_autofree int *failed = g_new0(int, MAX(slices, 1));
    drov_parallel_for(slices, kFlushThreads, [&](size_t k) {
        guint first = (guint)k * kOpenAtOnce;
        failed[k] = flush_files(files, first,
                                MIN(kOpenAtOnce, files->len - first)) < 0;
    });
    int ret = 0;
    for (guint k = 0; k < slices; k++)
        ret = failed[k] ? -1 : ret;
    // The folders after the files: a name made durable then names
    // durable content.
    if (ret == 0)
        ret = flush_dirs(dirs);
    if (ret < 0)
        put_back(list, files, failed, dirs);
    g_ptr_array_free(files, TRUE);
    g_hash_table_destroy(dirs);
    return ret;
}

guint drov_flush_list_pending(DrovFlushList *list)
{
    g_mutex_lock(&list->lock);
    guint n = list->files->len;
    g_mutex_unlock(&list->lock);
    return n;
}
