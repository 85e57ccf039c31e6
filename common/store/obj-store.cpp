/*
 * Keeps each object as one file in a two-level folder tree and offers several ways to make it
 * durable. An object call typically checks the ids, builds the path and then reads, writes, links
 * or removes that file; the only state in memory is the folder names set at creation. Synced and
 * durable writes are flushed before they return. Plain and bulk writes are not: a sync of the file
 * system, a sync of the named objects or a flush list filled here has to cover them before a
 * commit names them.
 */
#include "common/store/obj-store.h"

#include "common/store/flush-list.h"
#include "common/store/store-fanout.h"
#include "common/utils/atomic-write.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"

#include <initializer_list>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

namespace {

// Version 1 and up puts id "abcd..." at storage_dir/store_id/ab/cd...; version 0 puts it at
// v0_dir/ab/cd..., without the store id. The id is cut after two characters with no length check,
// so callers validate it first.
char *obj_path(DrovObjStore *store, const char *store_id, int version,
               const char *obj_id)
{
    if (version > 0)
        return g_strdup_printf("%s/%s/%.2s/%s", store->storage_dir, store_id,
                               obj_id, obj_id + 2);
    return g_strdup_printf("%s/%.2s/%s", store->v0_dir, obj_id, obj_id + 2);
}

// Has to agree with obj_path on the folder above the two-character one, or listings would search
// where no object is written. In version 0 the store id has no effect.
char *store_root(DrovObjStore *store, const char *store_id, int version)
{
    if (version > 0)
        return g_build_filename(store->storage_dir, store_id, NULL);
    return g_strdup(store->v0_dir);
}

// How an object reaches the disk: a commit is flushed with its folder; other
// objects are flushed together, once, before a commit names them, and those
// written in bulk start their writeback at once so that flush finds most of
// them on the disk already.
enum WriteMode { WRITE_SYNC, WRITE_LATER, WRITE_BULK };

// WRITE_LATER adds no flag of its own: the file is replaced atomically, but its data waits for a
// later flush.
int write_whole(const char *path, const void *data, int len, WriteMode mode)
{
    int flags = DROV_ATOMIC_MAKE_PARENT;
    if (mode == WRITE_SYNC)
        flags |= DROV_ATOMIC_FSYNC | DROV_ATOMIC_SYNC_DIR;
    else if (mode == WRITE_BULK)
        flags |= DROV_ATOMIC_START_WRITEBACK;
    return drov_atomic_write_file(path, NULL, data, (size_t)len, 0644, flags);
}

// The caller has checked the ids and len: the ids go straight into a path, and a negative len
// would turn into a huge size_t.
int backend_write(DrovObjStore *store, const char *store_id, int version,
                  const char *obj_id, const void *data, int len, WriteMode mode)
{
    g_autofree char *path = obj_path(store, store_id, version, obj_id);
    if (write_whole(path, data, len, mode) < 0) {
        g_warning("[obj backend] Failed to write obj %s:%s: %s.\n", store_id,
                  obj_id, g_strerror(errno));
        return -1;
    }
    return 0;
}

// Carries the caller's function and the store it asked about through the folder walk, which hands
// foreach_one just an id and one pointer.
struct ForeachCtx {
    const char *store_id;
    int version;
    DrovObjFunc func;
    void *user_data;
};

gboolean foreach_one(const char *id, void *data)
{
    auto *ctx = static_cast<ForeachCtx *>(data);
    // Skip the temporary files of writes in progress.
    if (strlen(id) != 40)
        return TRUE;
    return ctx->func(ctx->store_id, ctx->version, id, ctx->user_data);
}

}  // namespace

DrovObjStore *drov_obj_store_new(const char *data_dir, const char *obj_type)
{
    g_autofree char *v0_dir = g_build_filename(data_dir, obj_type, NULL);
    g_autofree char *storage_dir =
        g_build_filename(data_dir, "storage", obj_type, NULL);
    // Both folders are made whatever version is used later, so one store object serves libraries
    // of version 0 and of later versions alike.
    for (const char *dir : {(const char *)v0_dir, (const char *)storage_dir}) {
        if (drov_mkdir_with_parents(dir) < 0) {
            g_warning("[Obj Backend] Objects dir %s does not exist and is "
                      "unable to create\n", dir);
            g_warning("[Object store] Failed to load backend.\n");
            return NULL;
        }
    }
    DrovObjStore *store = g_new0(DrovObjStore, 1);
    store->obj_type = g_strdup(obj_type);
    // The store takes over both strings here and frees them in drov_obj_store_free; on the early
    // return above they are freed automatically.
    store->v0_dir = g_steal_pointer(&v0_dir);
    store->storage_dir = g_steal_pointer(&storage_dir);
    return store;
}

int drov_obj_store_init(DrovObjStore *)
{
    return 0;
}

void drov_obj_store_free(DrovObjStore *store)
{
    if (!store)
        return;
    g_free(store->obj_type);
    g_free(store->v0_dir);
    g_free(store->storage_dir);
    g_free(store);
}

int drov_obj_store_read_obj(DrovObjStore *store, const char *store_id,
                            int version, const char *obj_id, void **data,
                            int *len)
{
    if (!store_ids_valid(store_id, obj_id))
        return -1;
    g_autofree char *path = obj_path(store, store_id, version, obj_id);
    gchar *contents = NULL;
    gsize length = 0;
    GError *error = NULL;
    if (!drov_file_get_contents(path, &contents, &length, &error)) {
        g_warning("%.10s(%d): [obj backend] Failed to read object %s: %s.\n",
                  __FILE_NAME__, __LINE__, obj_id, error->message);
        g_error_free(error);
        return -1;
    }
    // An empty file counts as no object, and a length above G_MAXINT would not fit the int handed
    // back. On every failure data and len are left as they were.
    if (length == 0 || length > G_MAXINT) {
        g_warning("[obj backend] Object %s is empty or too large.\n", obj_id);
        g_free(contents);
        return -1;
    }
    *data = contents;
    *len = (int)length;
    return 0;
}

int drov_obj_store_write_obj(DrovObjStore *store, const char *store_id,
                             int version, const char *obj_id, const void *data,
                             int len, gboolean need_sync)
{
    // These refusals are silent; only a write that was tried and failed is logged.
    if (!store_ids_valid(store_id, obj_id) || len < 0)
        return -1;
    return backend_write(store, store_id, version, obj_id, data, len,
                         need_sync ? WRITE_SYNC : WRITE_LATER);
}

int drov_obj_store_write_obj_bulk(DrovObjStore *store, const char *store_id,
                                  int version, const char *obj_id,
                                  const void *data, int len)
{
    if (!store_ids_valid(store_id, obj_id) || len < 0)
        return -1;
    return backend_write(store, store_id, version, obj_id, data, len,
                         WRITE_BULK);
}

gboolean drov_obj_store_may_hold(DrovObjStore *store, const char *store_id,
                                 int version)
{
    if (!is_uuid_valid(store_id))
        return FALSE;
    g_autofree char *root = store_root(store, store_id, version);
    struct stat st;
    // Only ENOENT proves that there are no objects. Any other error, such as EACCES, answers TRUE,
    // so the caller still looks for them one by one.
    return drov_lstat(root, &st) == 0 || errno != ENOENT;
}

char *drov_obj_store_root(DrovObjStore *store, const char *store_id, int version)
{
    return store_root(store, store_id, version);
}

gboolean drov_obj_store_obj_exists(DrovObjStore *store, const char *store_id,
                                   int version, const char *obj_id)
{
    if (!store_ids_valid(store_id, obj_id))
        return FALSE;
    g_autofree char *path = obj_path(store, store_id, version, obj_id);
    struct stat st;
    // The size test agrees with drov_obj_store_read_obj, which refuses empty files. Without it, a
    // caller that skips objects already present would keep an empty leftover instead of writing
    // the object again.
    return drov_stat_follow(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Returns nothing, so the caller cannot tell a removed object from one that was missing or could
// not be removed.
void drov_obj_store_delete_obj(DrovObjStore *store, const char *store_id,
                               int version, const char *obj_id)
{
    if (!store_ids_valid(store_id, obj_id))
        return;
    g_autofree char *path = obj_path(store, store_id, version, obj_id);
    drov_unlink(path);
}

int drov_obj_store_foreach_obj(DrovObjStore *store, const char *store_id,
                               int version, DrovObjFunc func, void *user_data)
{
    if (!is_uuid_valid(store_id))
        return -1;
    g_autofree char *root = store_root(store, store_id, version);
    // In version 0 the walk covers the folder all stores share, so func gets the objects of every
    // such store, each reported under the store_id passed in.
    ForeachCtx ctx{store_id, version, func, user_data};
    return store_fanout_foreach(root, foreach_one, &ctx);
}

int drov_obj_store_copy_obj(DrovObjStore *store, const char *src_store_id,
                            int src_version, const char *dst_store_id,
                            int dst_version, const char *obj_id)
{
    // Tested before the ids are, so this id succeeds with nothing linked, whatever the store ids
    // are.
    if (g_strcmp0(obj_id, DROV_EMPTY_OBJECT_ID) == 0)
        return 0;
    if (!store_ids_valid(src_store_id, obj_id) || !is_uuid_valid(dst_store_id))
        return -1;
    // The two versions may differ: copying from version 0 to version 1 goes from v0_dir/ab/... to
    // storage_dir/dst_store_id/ab/....
    g_autofree char *src = obj_path(store, src_store_id, src_version, obj_id);
    g_autofree char *dst = obj_path(store, dst_store_id, dst_version, obj_id);
    g_autofree char *what = g_strdup_printf("obj %s", obj_id);
    return store_link_file(src, dst, what);
}

int drov_obj_store_remove_store(DrovObjStore *store, const char *store_id)
{
    if (!is_uuid_valid(store_id))
        return -1;
    // Covers only the version 1 and up folder. Version 0 objects lie in a folder shared between
    // stores and cannot be removed by store id.
    g_autofree char *root = g_build_filename(store->storage_dir, store_id, NULL);
    return store_fanout_remove(root);
}

int drov_obj_store_sync(DrovObjStore *store)
{
    return store_sync_filesystem(store->storage_dir);
}

namespace {

// The object's folders, its own first, up to and with the data folder,
// each added once to dirs.
void add_folders(GHashTable *dirs, const char *path, const char *data_dir)
{
    g_autofree char *dir = g_path_get_dirname(path);
    size_t top = strlen(data_dir);
    // A folder already in dirs had its parents added with it, so the climb can stop there. With
    // data folder /d, a first object in /d/storage/fs/S/ab adds that folder, /d/storage/fs/S,
    // /d/storage/fs, /d/storage and /d; a second one in S/ac adds just its own folder.
    while (strlen(dir) >= top && !g_hash_table_contains(dirs, dir)) {
        gboolean last = strcmp(dir, data_dir) == 0;
        char *parent = g_path_get_dirname(dir);
        // The table now owns the string, and dir is NULL until it takes parent, which is why
        // parent was worked out first.
        g_hash_table_add(dirs, g_steal_pointer(&dir));
        dir = parent;
        if (last)
            break;
    }
}

void close_all(GArray *fds)
{
    for (guint i = 0; i < fds->len; i++)
        drov_close(g_array_index(fds, int, i));
    // Emptying the array keeps a second call from closing descriptor numbers that may have been
    // reused by then.
    g_array_set_size(fds, 0);
}

// Opens every object and starts its writeback, so that the blocks of all of
// them are allocated together and the first flush commits the file system's
// journal for all; the flushes after it find little left to do.
int open_and_start(DrovObjStore *store, const char *store_id, int version,
                   const char *const *obj_ids, guint n_ids, const char *data_dir,
                   GArray *fds, GHashTable *dirs)
{
    // On failure the descriptors opened so far stay in fds, and the caller closes them. All
    // objects are open at once, so n_ids is bounded by the process's descriptor limit.
    for (guint i = 0; i < n_ids; i++) {
        if (!store_ids_valid(store_id, obj_ids[i])) {
            errno = EINVAL;
            return -1;
        }
        g_autofree char *path = obj_path(store, store_id, version, obj_ids[i]);
        int fd = drov_open(path, O_RDONLY | O_NOFOLLOW, 0);
        if (fd < 0) {
            g_warning("Failed to open object %s for a flush: %s.\n", path,
                      g_strerror(errno));
            return -1;
        }
        // One descriptor per id, in order: drov_obj_store_sync_objs relies on fds[i] belonging to
        // obj_ids[i] when it names a failed object.
        g_array_append_val(fds, fd);
        drov_start_writeback(fd);  // a hint: the fsync below decides
        add_folders(dirs, path, data_dir);
    }
    return 0;
}

}  // namespace

int drov_obj_store_sync_objs(DrovObjStore *store, const char *store_id,
                             int version, const char *const *obj_ids,
                             guint n_ids)
{
    g_autofree char *data_dir = g_path_get_dirname(store->v0_dir);
    g_autoptr(GHashTable) dirs =
        g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    g_autoptr(GArray) fds = g_array_new(FALSE, FALSE, sizeof(int));
    if (open_and_start(store, store_id, version, obj_ids, n_ids, data_dir, fds,
                       dirs) < 0) {
        // Closing files can change errno, which the caller is promised, so it is kept across the
        // clean-up.
        int saved = errno;
        close_all(fds);
        errno = saved;
        return -1;
    }
    // File data is flushed before the folders, so that a name made durable below refers to data
    // already on the disk. With no ids both loops do nothing and the result is 0.
    for (guint i = 0; i < fds->len; i++) {
        if (drov_fsync(g_array_index(fds, int, i)) < 0) {
            int saved = errno;
            g_warning("Failed to flush object %s: %s.\n", obj_ids[i],
                      g_strerror(errno));
            close_all(fds);
            errno = saved;
            return -1;
        }
    }
    close_all(fds);
    GHashTableIter iter;
    gpointer dir;
    g_hash_table_iter_init(&iter, dirs);
    // Each folder is flushed once however many objects share it; the table gives them in no
    // particular order.
    while (g_hash_table_iter_next(&iter, &dir, NULL)) {
        if (drov_sync_dir((const char *)dir) < 0) {
            g_warning("Failed to flush folder %s: %s.\n", (const char *)dir,
                      g_strerror(errno));
            return -1;
        }
    }
    return 0;
}

namespace {

// Makes the folder of path when it is missing, and flushes each folder
// above it up to the data folder, so that the new names survive a crash.
int make_durable_folder(DrovObjStore *store, const char *path)
{
    g_autofree char *dir = g_path_get_dirname(path);
    struct stat st;
    // A folder that is already there needs no flush of its parents, so the usual write costs one
    // lstat here.
    if (drov_lstat(dir, &st) == 0)
        return 0;
    if (drov_mkdir_with_parents(dir) < 0)
        return -1;
    g_autofree char *data_dir = g_path_get_dirname(store->v0_dir);
    size_t top = strlen(data_dir);
    g_autofree char *up = g_path_get_dirname(dir);
    // Starts at the parent of the new folder, because a folder's name is recorded in its parent;
    // the new folder itself is flushed with the object's write. For /d/storage/fs/S/ab and data
    // folder /d it flushes /d/storage/fs/S, /d/storage/fs, /d/storage and /d, then stops at "/",
    // which is shorter than /d.
    while (strlen(up) >= top) {
        if (drov_sync_dir(up) < 0)
            return -1;
        char *parent = g_path_get_dirname(up);
        g_free(up);
        up = parent;
    }
    return 0;
}

}  // namespace

int drov_obj_store_write_obj_durable(DrovObjStore *store, const char *store_id,
                                     int version, const char *obj_id,
                                     const void *data, int len)
{
    if (!store_ids_valid(store_id, obj_id) || len < 0)
        return -1;
    g_autofree char *path = obj_path(store, store_id, version, obj_id);
    // The folder comes first: this write does not pass DROV_ATOMIC_MAKE_PARENT, so it counts on
    // the folder being there.
    if (make_durable_folder(store, path) < 0 ||
        drov_atomic_write_file(path, NULL, data, (size_t)len, 0644,
                               DROV_ATOMIC_FSYNC | DROV_ATOMIC_SYNC_DIR) < 0) {
        g_warning("[obj backend] Failed to write obj %s:%s: %s.\n", store_id,
                  obj_id, g_strerror(errno));
        return -1;
    }
    return 0;
}

int drov_obj_store_note_obj(DrovObjStore *store, const char *store_id,
                            int version, const char *obj_id,
                            DrovFlushList *list)
{
    if (!store_ids_valid(store_id, obj_id))
        return -1;
    g_autofree char *path = obj_path(store, store_id, version, obj_id);
    // The type folder that the path lies under, chosen by the same version test as in obj_path.
    const char *top = version > 0 ? store->storage_dir : store->v0_dir;
    drov_flush_list_add(list, path, top);
    return 0;
}
