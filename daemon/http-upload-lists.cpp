/*
 * Works out what an upload has to send by diffing the local head's tree against the master head's.
 * The diff calls back for files and folders, and the callbacks add to one UploadLists: the size
 * change, the changed paths, and the ids of file system objects and blocks. File objects read
 * along the way are kept as stored bytes, up to a bound, for later use. The caller initialises the
 * lists before computing and clears them afterwards, also when computing failed.
 */
#include "daemon/http-upload-lists.h"

#include <string.h>
#include <sys/stat.h>

#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "common/store/fs-mgr.h"
#include "common/utils/ids.h"
#include "common/worktree/diff.h"
#include "daemon/http-tx-mgr.h"
#include "daemon/session.h"

namespace {

// The state the diff callbacks share. The two sets only borrow their strings from the queues,
// which own them, so the sets are created without free functions and no id may be freed while the
// walk runs.
struct Walk {
    HttpTxTask *task;
    UploadLists *lists;
    GHashTable *listed_fs;      // ids in lists->fs_ids
    GHashTable *listed_blocks;  // ids in lists->block_ids
};

gboolean is_empty_id(const char *id)
{
    return strcmp(id, DROV_EMPTY_OBJECT_ID) == 0;
}

// Lists an id once even if several entries share the object. The empty id stands for no content
// and is left out.
void list_fs(Walk *w, const char *id)
{
    if (!is_empty_id(id) && !g_hash_table_contains(w->listed_fs, id)) {
        char *copy = g_strdup(id);
        g_hash_table_add(w->listed_fs, copy);
        g_queue_push_tail(&w->lists->fs_ids, copy);
    }
}

DrovFsFile *load_file(Walk *w, const char *id)
{
    HttpTxTask *task = w->task;
    DrovFsFile *file = drov_fs_manager_get_file(drovik->fs_mgr, task->repo_id,
                                                task->repo_version, id);
    if (!file)
        g_warning("Failed to get drovik object %s:%s.\n", task->repo_id, id);
    return file;
}

// A file object the upload sends: read once, its stored bytes kept for the
// packages while they fit the bound.
DrovFsFile *load_listed_file(Walk *w, const char *id)
{
    HttpTxTask *task = w->task;
    UploadLists *lists = w->lists;
    // An object shared by several paths may already be held. Taking a reference here lets both
    // branches end with the same unref.
    GBytes *bytes = (GBytes *)g_hash_table_lookup(lists->fs_data, id);
    gboolean kept = bytes != NULL;
    if (kept) {
        g_bytes_ref(bytes);
    } else {
        void *data = NULL;
        int len = 0;
        if (drov_obj_store_read_obj(drovik->fs_mgr->obj_store, task->repo_id,
                                    task->repo_version, id, &data, &len) == 0)
            bytes = g_bytes_new_take(data, len);
    }
    DrovFsFile *file = NULL;
    gsize size = 0;
    if (bytes) {
        const void *data = g_bytes_get_data(bytes, &size);
        file = drov_fs_file_from_data(id, (const uint8_t *)data, (int)size, task->repo_version);
    }
    if (!file) {
        // Only a newly read object that parsed is kept, and its size is counted once. One that
        // would pass the bound is still returned, just not kept, so a later smaller one may still
        // fit.
        g_warning("Failed to get drovik object %s:%s.\n", task->repo_id, id);
    } else if (!kept && lists->fs_data_bytes + size <= UPLOAD_FS_DATA_MAX) {
        g_hash_table_insert(lists->fs_data, g_strdup(id), g_bytes_ref(bytes));
        lists->fs_data_bytes += size;
    }
    if (bytes)
        g_bytes_unref(bytes);
    return file;
}

// Blocks of the local file that the master version of it does not have.
int list_blocks(Walk *w, DrovFsDirent *local, DrovFsDirent *master)
{
    // Equal ids mean equal content, so a file with only a new mtime or mode brings no blocks.
    if (is_empty_id(local->id) || (master && strcmp(local->id, master->id) == 0))
        return 0;
    // The local object is new to master, so it is in the fs list too.
    DrovFsFile *lf = load_listed_file(w, local->id);
    // The master version serves only for comparison, so it is loaded without keeping its bytes.
    DrovFsFile *mf = master && !is_empty_id(master->id) ? load_file(w, master->id) : NULL;
    if (!lf || (master && !is_empty_id(master->id) && !mf)) {
        drov_fs_file_unref(lf);
        drov_fs_file_unref(mf);
        return -1;
    }
    // Borrows the ids inside mf, so it has to be destroyed before mf is released. Without a master
    // version it stays empty and all local blocks count as new.
    GHashTable *old = g_hash_table_new(g_str_hash, g_str_equal);
    for (guint32 i = 0; mf && i < mf->n_blocks; i++)
        g_hash_table_add(old, mf->blk_sha1s[i]);
    for (guint32 i = 0; i < lf->n_blocks; i++) {
        const char *b = lf->blk_sha1s[i];
        // With local blocks A B C B and master block A, B and C are listed once each. Only the
        // master version of this same file is compared, so a block that master has in another file
        // is still listed.
        if (!g_hash_table_contains(old, b) && !g_hash_table_contains(w->listed_blocks, b)) {
            char *copy = g_strdup(b);
            g_hash_table_add(w->listed_blocks, copy);
            g_queue_push_tail(&w->lists->block_ids, copy);
        }
    }
    g_hash_table_destroy(old);
    drov_fs_file_unref(lf);
    drov_fs_file_unref(mf);
    return 0;
}

// Index 0 is the local side and index 1 the master side; a NULL entry means the file is missing
// there. A failure to load a file object is returned to the diff as -1.
int file_cb(int, const char *basedir, DrovFsDirent *files[], void *data)
{
    Walk *w = (Walk *)data;
    DrovFsDirent *l = files[0], *m = files[1];
    // Deleted locally: it lowers the size change but has nothing to send and gets no path entry.
    if (!l) {
        w->lists->delta -= m->size;
        return 0;
    }
    // A file growing from 100 to 130 bytes adds 30; a new one of 130 adds all 130.
    w->lists->delta += l->size - (m ? m->size : 0);
    // A changed mode or mtime is enough to record the path, though not to list the object. The
    // value FALSE marks a file, TRUE an empty folder. The names are joined without a separator, so
    // basedir has to end with its own.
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
    // Records a folder that is empty now and was missing or filled in master. One that was already
    // empty there is no change, and a folder with content gets no entry of its own.
    if (is_empty_id(l->id) && (!m || !is_empty_id(m->id)))
        g_hash_table_replace(w->lists->paths, g_strconcat(basedir, l->name, NULL),
                             GINT_TO_POINTER(TRUE));
    if (!m || strcmp(l->id, m->id) != 0)
        list_fs(w, l->id);
    return 0;
}

// A NULL head means the branch's current commit is looked up; a given one is used without reading
// the branch. The caller must unref the commit returned.
DrovCommit *branch_commit(HttpTxTask *task, const char *name, const char *head)
{
    char *id = g_strdup(head);
    if (!id) {
        DrovBranch *b = drov_branch_manager_get_branch(drovik->branch_mgr, task->repo_id, name);
        if (!b) {
            g_warning("Branch %s not found for repo %.8s.\n", name, task->repo_id);
            return NULL;
        }
        id = g_strdup(b->commit_id);
        drov_branch_unref(b);
    }
    DrovCommit *c = drov_commit_manager_get_commit(drovik->commit_mgr, task->repo_id,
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

// Returns a negative value on failure, when the lists may be partly filled. Passing local_head
// fixes the local side to that commit even if the branch has moved on.
int upload_lists_compute(HttpTxTask *task, const char *local_head, UploadLists *lists)
{
    DrovCommit *local = branch_commit(task, "local", local_head);
    DrovCommit *master = local ? branch_commit(task, "master", NULL) : NULL;
    if (!local || !master) {
        // Only local can hold a reference here, because master is looked up only after local was
        // found.
        drov_commit_unref(local);
        return -1;
    }
    Walk w = {task, lists, g_hash_table_new(g_str_hash, g_str_equal),
              g_hash_table_new(g_str_hash, g_str_equal)};
    // The callbacks receive directory entries, and a root has none, so its id is listed here.
    if (strcmp(local->root_id, master->root_id) != 0)
        list_fs(&w, local->root_id);
    DiffOptions opt = {};
    opt.fs_mgr = drovik->fs_mgr;
    g_strlcpy(opt.store_id, task->repo_id, sizeof(opt.store_id));
    opt.version = task->repo_version;
    opt.file_cb = file_cb;
    opt.dir_cb = dir_cb;
    opt.data = &w;
    // This order decides which index the callbacks see: local is 0, master is 1.
    const char *roots[] = {local->root_id, master->root_id};
    int ret = diff_trees(2, roots, &opt);
    if (ret < 0)
        g_warning("Failed to diff local and master head for repo %.8s.\n", task->repo_id);
    // Frees only the sets; the id strings live on in the queues.
    g_hash_table_destroy(w.listed_fs);
    g_hash_table_destroy(w.listed_blocks);
    drov_commit_unref(local);
    drov_commit_unref(master);
    return ret;
}
