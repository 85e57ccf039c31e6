#include "http-upload-lists.h"

#include <string.h>
#include <sys/stat.h>

#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "common/store/fresh-objects.h"
#include "common/store/fs-mgr.h"
#include "common/utils/ids.h"
#include "common/utils/parallel-for.h"
#include "common/worktree/diff.h"
#include "http-tx-mgr.h"

namespace {

// File objects read and compared with their master versions at a time,
// by this many threads (the caller's among them): a commit of many small
// files would otherwise wait on one thread reading them one by one.
const guint kChunkFiles = 1024;
const int kLoaders = 4;

// A changed file of the walk and what its loader found.
struct FileBlocks {
    char *local_id;
    char *master_id;        // NULL for a file new to master
    GBytes *bytes;          // stored bytes of the local object
    DrovFsFile *file;       // the local object
    GPtrArray *new_blocks;  // its blocks the master version lacks (into file)
};

struct Walk {
    HttpTxTask *task;
    UploadLists *lists;
    GHashTable *listed_fs;      // ids in lists->fs_ids
    GHashTable *listed_blocks;  // ids in lists->block_ids
    GArray *files;              // FileBlocks waiting for the loaders
};

gboolean is_empty_id(const char *id)
{
    return strcmp(id, DROV_EMPTY_OBJECT_ID) == 0;
}

void list_fs(Walk *w, const char *id)
{
    if (!is_empty_id(id) && !g_hash_table_contains(w->listed_fs, id)) {
        char *copy = g_strdup(id);
        g_hash_table_add(w->listed_fs, copy);
        g_queue_push_tail(&w->lists->fs_ids, copy);
    }
}

void file_blocks_clear(FileBlocks *fb)
{
    g_free(fb->local_id);
    g_free(fb->master_id);
    if (fb->bytes)
        g_bytes_unref(fb->bytes);
    if (fb->new_blocks)
        g_ptr_array_free(fb->new_blocks, TRUE);
    drov_fs_file_unref(fb->file);
}

// On a loader thread: the local object and the blocks that are new to the
// master version. file stays NULL when an object cannot be read.
void load_file_blocks(HttpTxTask *task, FileBlocks *fb)
{
    DrovFSManager *fs_mgr = task->manager->fs_mgr;
    // The commit just before kept most of its objects' bytes.
    fb->bytes = drov_fresh_objects_take(fs_mgr->fresh, task->repo_id, task->repo_version,
                                        fb->local_id);
    if (!fb->bytes) {
        void *stored = NULL;
        int n = 0;
        if (drov_obj_store_read_obj(fs_mgr->obj_store, task->repo_id, task->repo_version,
                                    fb->local_id, &stored, &n) < 0) {
            g_warning("Failed to get drovik object %s:%s.\n", task->repo_id, fb->local_id);
            return;
        }
        fb->bytes = g_bytes_new_take(stored, n);
    }
    gsize len = 0;
    const void *data = g_bytes_get_data(fb->bytes, &len);
    DrovFsFile *mf = NULL;
    if (fb->master_id) {
        mf = drov_fs_manager_get_file(task->manager->fs_mgr, task->repo_id, task->repo_version,
                                      fb->master_id);
        if (!mf) {
            g_warning("Failed to get drovik object %s:%s.\n", task->repo_id, fb->master_id);
            return;
        }
    }
    fb->file = drov_fs_file_from_data(fb->local_id, (const uint8_t *)data, (int)len,
                                      task->repo_version);
    if (!fb->file) {
        g_warning("Failed to get drovik object %s:%s.\n", task->repo_id, fb->local_id);
        drov_fs_file_unref(mf);
        return;
    }
    GHashTable *old = g_hash_table_new(g_str_hash, g_str_equal);
    for (guint32 i = 0; mf && i < mf->n_blocks; i++)
        g_hash_table_add(old, mf->blk_sha1s[i]);
    fb->new_blocks = g_ptr_array_sized_new(fb->file->n_blocks);
    for (guint32 i = 0; i < fb->file->n_blocks; i++)
        if (!g_hash_table_contains(old, fb->file->blk_sha1s[i]))
            g_ptr_array_add(fb->new_blocks, fb->file->blk_sha1s[i]);
    g_hash_table_destroy(old);
    drov_fs_file_unref(mf);
}

// What a loaded file adds to the lists, in walk order: each block once, and
// the stored bytes for the packages while they fit the bound.
int take_file_blocks(Walk *w, FileBlocks *fb)
{
    UploadLists *lists = w->lists;
    if (!fb->file)
        return -1;
    for (guint i = 0; i < fb->new_blocks->len; i++) {
        const char *b = (const char *)g_ptr_array_index(fb->new_blocks, i);
        if (!g_hash_table_contains(w->listed_blocks, b)) {
            char *copy = g_strdup(b);
            g_hash_table_add(w->listed_blocks, copy);
            g_queue_push_tail(&lists->block_ids, copy);
        }
    }
    gsize size = g_bytes_get_size(fb->bytes);
    if (lists->fs_data_bytes + size <= UPLOAD_FS_DATA_MAX &&
        !g_hash_table_contains(lists->fs_data, fb->local_id)) {
        g_hash_table_insert(lists->fs_data, g_strdup(fb->local_id), g_bytes_ref(fb->bytes));
        lists->fs_data_bytes += size;
    }
    return 0;
}

// Loads the waiting files on the loader threads, then takes them in order.
int load_waiting_files(Walk *w)
{
    drov_parallel_for(w->files->len, kLoaders, [w](size_t i) {
        load_file_blocks(w->task, &g_array_index(w->files, FileBlocks, i));
    });
    int ret = 0;
    for (guint i = 0; i < w->files->len && ret == 0; i++)
        ret = take_file_blocks(w, &g_array_index(w->files, FileBlocks, i));
    g_array_set_size(w->files, 0);
    return ret;
}

// Blocks of the local file that the master version of it does not have,
// listed once the loaders have read a chunk of files.
int list_blocks(Walk *w, DrovFsDirent *local, DrovFsDirent *master)
{
    if (is_empty_id(local->id) || (master && strcmp(local->id, master->id) == 0))
        return 0;
    // The local object is new to master, so it is in the fs list too.
    FileBlocks fb = {};
    fb.local_id = g_strdup(local->id);
    if (master && !is_empty_id(master->id))
        fb.master_id = g_strdup(master->id);
    g_array_append_val(w->files, fb);
    return w->files->len < kChunkFiles ? 0 : load_waiting_files(w);
}

int file_cb(int, const char *basedir, DrovFsDirent *files[], void *data)
{
    Walk *w = (Walk *)data;
    DrovFsDirent *l = files[0], *m = files[1];
    if (!l) {
        w->lists->delta -= m->size;
        return 0;
    }
    w->lists->delta += l->size - (m ? m->size : 0);
    if (!m || strcmp(l->id, m->id) != 0 || l->mode != m->mode || l->mtime != m->mtime)
        g_hash_table_replace(w->lists->paths, g_strconcat(basedir, l->name, NULL),
                             GINT_TO_POINTER(FALSE));
    if (!m || strcmp(l->id, m->id) != 0)
        list_fs(w, l->id);
    return list_blocks(w, l, m);
}

int dir_cb(int, const char *basedir, DrovFsDirent *dirs[], void *data, gboolean *)
{
    Walk *w = (Walk *)data;
    DrovFsDirent *l = dirs[0], *m = dirs[1];
    if (!l)
        return 0;
    if (is_empty_id(l->id) && (!m || !is_empty_id(m->id)))
        g_hash_table_replace(w->lists->paths, g_strconcat(basedir, l->name, NULL),
                             GINT_TO_POINTER(TRUE));
    if (!m || strcmp(l->id, m->id) != 0)
        list_fs(w, l->id);
    return 0;
}

DrovCommit *branch_commit(HttpTxTask *task, const char *name, const char *head)
{
    char *id = g_strdup(head);
    if (!id) {
        DrovBranch *b = drov_branch_manager_get_branch(task->manager->branch_mgr, task->repo_id, name);
        if (!b) {
            g_warning("Branch %s not found for repo %.8s.\n", name, task->repo_id);
            return NULL;
        }
        id = g_strdup(b->commit_id);
        drov_branch_unref(b);
    }
    DrovCommit *c = drov_commit_manager_get_commit(task->manager->commit_mgr, task->repo_id,
                                                   task->repo_version, id);
    if (!c)
        g_warning("%s head commit not found for repo %.8s.\n",
                  strcmp(name, "local") == 0 ? "Local" : "Master", task->repo_id);
    g_free(id);
    return c;
}

}  // namespace

void upload_lists_init(UploadLists *lists)
{
    lists->delta = 0;
    lists->paths = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    g_queue_init(&lists->fs_ids);
    g_queue_init(&lists->block_ids);
    lists->fs_data = g_hash_table_new_full(g_str_hash, g_str_equal, g_free,
                                           (GDestroyNotify)g_bytes_unref);
    lists->fs_data_bytes = 0;
}

void upload_lists_clear(UploadLists *lists)
{
    g_hash_table_destroy(lists->paths);
    g_queue_clear_full(&lists->fs_ids, g_free);
    g_queue_clear_full(&lists->block_ids, g_free);
    g_hash_table_destroy(lists->fs_data);
}

int upload_lists_compute(HttpTxTask *task, const char *local_head, UploadLists *lists)
{
    DrovCommit *local = branch_commit(task, "local", local_head);
    DrovCommit *master = local ? branch_commit(task, "master", NULL) : NULL;
    if (!local || !master) {
        drov_commit_unref(local);
        return -1;
    }
    Walk w = {task, lists, g_hash_table_new(g_str_hash, g_str_equal),
              g_hash_table_new(g_str_hash, g_str_equal),
              g_array_sized_new(FALSE, TRUE, sizeof(FileBlocks), kChunkFiles)};
    g_array_set_clear_func(w.files, (GDestroyNotify)file_blocks_clear);
    if (strcmp(local->root_id, master->root_id) != 0)
        list_fs(&w, local->root_id);
    int ret = upload_diff_trees(task, local->root_id, master->root_id, file_cb, dir_cb, &w);
    if (ret == 0)
        ret = load_waiting_files(&w);
    if (ret < 0)
        g_warning("Failed to diff local and master head for repo %.8s.\n", task->repo_id);
    g_hash_table_destroy(w.listed_fs);
    g_hash_table_destroy(w.listed_blocks);
    g_array_free(w.files, TRUE);
    drov_commit_unref(local);
    drov_commit_unref(master);
    return ret;
}

int upload_diff_trees(HttpTxTask *task, const char *local_root, const char *master_root,
                      DiffFileCB file_cb, DiffDirCB dir_cb, void *data)
{
    DiffOptions opt = {};
    opt.fs_mgr = task->manager->fs_mgr;
    g_strlcpy(opt.store_id, task->repo_id, sizeof(opt.store_id));
    opt.version = task->repo_version;
    opt.file_cb = file_cb;
    opt.dir_cb = dir_cb;
    opt.data = data;
    const char *roots[] = {local_root, master_root};
    return diff_trees(2, roots, &opt);
}
