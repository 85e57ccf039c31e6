#include "http-upload-restore.h"

#include <string.h>

#include "common/store/branch.h"
#include "common/store/cdc.h"
#include "common/store/commit-mgr.h"
#include "common/store/fs-mgr.h"
#include "common/utils/ids.h"
#include "common/worktree/diff.h"
#include "http-tx-mgr.h"
#include "http-upload-lists.h"
#include "sync-error.h"

namespace {

// Lost blocks named in the log; the rest are counted.
const guint kNamedLost = 8;

// A walk over the files of the local head that master does not have as
// they are (or over all of them: whole_tree), each loaded and handed to
// on_file with its path.
struct ChangedFiles {
    HttpTxTask *task;
    gboolean whole_tree;
    void (*on_file)(DrovFsFile *file, const char *path, void *data);
    void *data;
};

int file_cb(int, const char *basedir, DrovFsDirent *files[], void *data)
{
    ChangedFiles *w = (ChangedFiles *)data;
    DrovFsDirent *l = files[0], *m = files[1];
    if (!l || (m && strcmp(l->id, m->id) == 0) || strcmp(l->id, DROV_EMPTY_OBJECT_ID) == 0)
        return 0;
    HttpTxTask *task = w->task;
    DrovFsFile *file = drov_fs_manager_get_file(task->manager->fs_mgr, task->repo_id,
                                                task->repo_version, l->id);
    if (!file)
        return -1;
    g_autofree char *path = g_strconcat(basedir, l->name, NULL);
    w->on_file(file, path, w->data);
    drov_fs_file_unref(file);
    return 0;
}

int dir_cb(int, const char *, DrovFsDirent *dirs[], void *, gboolean *recurse)
{
    *recurse = dirs[0] && (!dirs[1] || strcmp(dirs[0]->id, dirs[1]->id) != 0);
    return 0;
}

char *root_of(HttpTxTask *task, const char *commit_id)
{
    DrovCommit *c = drov_commit_manager_get_commit(task->manager->commit_mgr, task->repo_id,
                                                   task->repo_version, commit_id);
    char *root = c ? g_strdup(c->root_id) : NULL;
    drov_commit_unref(c);
    return root;
}

// 0, or -1 (logged).
int walk_changed_files(ChangedFiles *w)
{
    HttpTxTask *task = w->task;
    DrovBranch *master = drov_branch_manager_get_branch(task->manager->branch_mgr,
                                                        task->repo_id, "master");
    g_autofree char *local_root = root_of(task, task->head);
    g_autofree char *master_root = w->whole_tree ? g_strdup(DROV_EMPTY_OBJECT_ID)
                                   : master   ? root_of(task, master->commit_id)
                                              : NULL;
    drov_branch_unref(master);
    if (!local_root || !master_root) {
        g_warning("Failed to read the head commits of repo %.8s.\n", task->repo_id);
        return -1;
    }
    if (upload_diff_trees(task, local_root, master_root, file_cb, dir_cb, w) < 0) {
        g_warning("Failed to walk the local tree of repo %.8s.\n", task->repo_id);
        return -1;
    }
    return 0;
}

struct Finder {
    HttpTxTask *task;
    gboolean whole_tree;
    GHashTable *wanted;  // the missing ids
    GPtrArray *paths;    // of the files naming one of them
};

void keep_path(DrovFsFile *file, const char *path, void *data)
{
    Finder *f = (Finder *)data;
    for (guint32 i = 0; i < file->n_blocks; i++) {
        if (g_hash_table_contains(f->wanted, file->blk_sha1s[i])) {
            g_ptr_array_add(f->paths, g_strdup(path));
            return;
        }
    }
}

// The paths of the changed files that name a wanted block.
int find_paths(Finder *f)
{
    ChangedFiles w = {f->task, f->whole_tree, keep_path, f};
    return walk_changed_files(&w);
}

struct AllBlocks {
    GHashTable *listed;
    GQueue *out;
};

void add_blocks(DrovFsFile *file, const char *, void *data)
{
    AllBlocks *a = (AllBlocks *)data;
    for (guint32 i = 0; i < file->n_blocks; i++) {
        if (!g_hash_table_contains(a->listed, file->blk_sha1s[i])) {
            char *id = g_strdup(file->blk_sha1s[i]);
            g_hash_table_add(a->listed, id);
            g_queue_push_tail(a->out, id);
        }
    }
}

// The blocks still missing are named in the log (the first few), and each
// path whose file names one gets a file sync error.
void report_lost(Finder *f)
{
    HttpTxTask *task = f->task;
    HttpTxHooks *hooks = &task->manager->hooks;
    GString *ids = g_string_new(NULL);
    GHashTableIter iter;
    gpointer id;
    guint named = 0;
    g_hash_table_iter_init(&iter, f->wanted);
    while (named < kNamedLost && g_hash_table_iter_next(&iter, &id, NULL))
        g_string_append_printf(ids, "%s%s", named++ ? ", " : "", (const char *)id);
    g_warning("The server lost %u blocks of repo %.8s that are found nowhere here: %s%s.\n",
              g_hash_table_size(f->wanted), task->repo_id, ids->str,
              g_hash_table_size(f->wanted) > named ? ", ..." : "");
    g_string_free(ids, TRUE);
    for (guint i = 0; i < f->paths->len; i++) {
        const char *path = (const char *)f->paths->pdata[i];
        g_warning("%s in repo %.8s no longer has blocks its commit names.\n", path,
                  task->repo_id);
        if (hooks->add_file_sync_error)
            hooks->add_file_sync_error(hooks->data, task->repo_id, task->repo_name, path,
                                       SYNC_ERR_INDEXING);
    }
}

// The reading of the worktree ends with the upload: canceled (the sync
// stopped, the library removed, the daemon ending) or failed on its other
// side. A large file is not read to its end for an upload that is over.
gboolean upload_stopped(void *data)
{
    HttpTxTask *task = (HttpTxTask *)data;
    return http_tx_task_is_canceled(task) || g_atomic_int_get(&task->abort_workers);
}

}  // namespace

int upload_restore_blocks(HttpTxTask *task, GQueue *missing, gboolean whole_tree,
                          gboolean *lost)
{
    HttpTxHooks *hooks = &task->manager->hooks;
    Finder f = {task, whole_tree, g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL),
                g_ptr_array_new_with_free_func(g_free)};
    for (GList *l = missing->head; l; l = l->next)
        g_hash_table_add(f.wanted, g_strdup((const char *)l->data));
    g_message("%u blocks of repo %.8s are neither on the server nor stored; they are looked "
              "for in the worktree.\n", g_hash_table_size(f.wanted), task->repo_id);
    int ret = find_paths(&f);
    CdcStop stop = {upload_stopped, task};
    // A block that several files name is taken from the first that has it.
    for (guint i = 0; ret == 0 && i < f.paths->len && g_hash_table_size(f.wanted) > 0 &&
                      !upload_stopped(task);
         i++) {
        if (!hooks->restore_blocks ||
            hooks->restore_blocks(hooks->data, task->repo_id,
                                  (const char *)f.paths->pdata[i], f.wanted, &stop) < 0)
            g_message("Could not read %s in repo %.8s for its blocks.\n",
                      (const char *)f.paths->pdata[i], task->repo_id);
    }
    // A read the upload's end stopped is no sign of a lost block.
    if (ret == 0 && upload_stopped(task))
        ret = -1;
    if (ret == 0 && g_hash_table_size(f.wanted) > 0) {
        // The files that still name a missing block.
        g_ptr_array_set_size(f.paths, 0);
        if (find_paths(&f) == 0)
            report_lost(&f);
        *lost = TRUE;
        http_tx_task_set_error_if_none(task, SYNC_ERR_LIBRARY_DAMAGED_ON_SERVER);
        ret = -1;
    }
    // A canceled upload ends canceled, with no error of its own.
    if (ret < 0 && !http_tx_task_is_canceled(task))
        http_tx_task_set_error_if_none(task, SYNC_ERR_LOCAL_DATA_CORRUPT);
    g_ptr_array_free(f.paths, TRUE);
    g_hash_table_destroy(f.wanted);
    return ret;
}

int upload_list_all_blocks(HttpTxTask *task, gboolean whole_tree, GQueue *block_ids)
{
    AllBlocks a = {g_hash_table_new(g_str_hash, g_str_equal), block_ids};
    ChangedFiles w = {task, whole_tree, add_blocks, &a};
    int ret = walk_changed_files(&w);
    g_hash_table_destroy(a.listed);
    return ret;
}
