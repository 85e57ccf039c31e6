/*
 * Connects a live client session to a test server and gives tests the means to build content,
 * commit it and pull it back. SetUp publishes the session in the global drovik, which the free
 * functions here read, so they work only between SetUp and TearDown. On the way in, a folder
 * becomes stored file and directory objects, then a commit, then a branch position. On the way
 * back, the local step of a download collects the missing block ids, fetches them through a thread
 * pool and moves the branches last. Hooks and signals write what happened into log and ends, which
 * tests read after driving the event loop.
 */
#include "sync-fixture.h"

#include <dirent.h>
#include <event2/event.h>
#include <string.h>
#include <sys/stat.h>

#include "common/store/block-mgr.h"
#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "common/store/fs-mgr.h"
#include "common/store/index-blocks.h"
#include "common/utils/ids.h"
#include "http-queries.h"
#include "http-tx-hooks.h"
#include "sync-error.h"
#include "session-managers.h"

namespace {

HookLog *log_of(void *data)
{
    return (HookLog *)data;
}

void set_property(void *data, const char *repo_id, const char *key, const char *value)
{
    // A repeated key overwrites the earlier value, so a test sees only the last one, while file
    // errors below accumulate in the order they came.
    log_of(data)->properties[std::string(repo_id) + "/" + key] = value;
}

void add_file_error(void *data, const char *, const char *, const char *path, int error)
{
    log_of(data)->file_errors.push_back({path, error});
}

void set_path_status(void *data, const char *, const char *path, int status, gboolean)
{
    log_of(data)->path_status[path] = status;
}

// Serves both the fetch and the upload signal, so ends mixes the two in order of arrival. State
// and error are copied out here, which lets a test read them without holding the task.
void on_task_end(DrovikSession *, HttpTxTask *task, gpointer data)
{
    ((std::vector<TaskEnd> *)data)
        ->push_back({http_tx_task_get_state(task), http_tx_task_get_error(task)});
}

// ---- tree storing ------------------------------------------------------------

std::string store_dir(const std::string &repo_id, const std::string &path)
{
    // Works depth first: a directory entry needs its child's id, so each subfolder is stored
    // before the folder that names it. A folder that can't be opened is stored as an empty one.
    GList *entries = NULL;
    GDir *d = g_dir_open(path.c_str(), 0, NULL);
    const char *name;
    while (d && (name = g_dir_read_name(d)) != NULL) {
        std::string child = path + "/" + name;
        struct stat st;
        // lstat doesn't follow symbolic links, so they match neither branch below and are left out
        // of the stored tree, as are sockets and devices.
        lstat(child.c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            std::string id = store_dir(repo_id, child);
            entries = g_list_prepend(entries, drov_fs_dirent_new(1, id.c_str(), S_IFDIR, name,
                                                                 st.st_mtime, NULL, 0));
        } else if (S_ISREG(st.st_mode)) {
            uint8_t raw[20];
            gint64 size = 0;
            EXPECT_EQ(drov_fs_manager_index_blocks(drovik->fs_mgr, repo_id.c_str(), 1,
                                                   child.c_str(), raw, &size, NULL, TRUE, TRUE),
                      0);
            // 20 raw bytes give 40 hex digits, plus one for the terminator.
            char hex[41];
            drov_bytes_to_hex(raw, 20, hex);
            entries = g_list_prepend(entries, drov_fs_dirent_new(1, hex, S_IFREG | 0644, name,
                                                                 st.st_mtime, kTestUser, size));
        }
    }
    if (d)
        g_dir_close(d);
    DrovFsDir *dir = drov_fs_dir_new(NULL, entries, 1);
    EXPECT_EQ(drov_fs_dir_save(drovik->fs_mgr, repo_id.c_str(), 1, dir), 0);
    // The id is copied because the directory object that holds it is freed next.
    std::string id = dir->dir_id;
    drov_fs_dir_free(dir);
    return id;
}

struct BlockFetch {
    HttpTxTask *task;
    GAsyncQueue *results;
};

size_t write_block(void *ptr, size_t size, size_t n, void *data)
{
    BlockHandle *h = (BlockHandle *)data;
    int len = (int)(size * n);
    // A short or failed write reports 0 instead of the chunk's size, so the caller can tell that
    // the chunk was not stored.
    return drov_block_manager_write_block(drovik->block_mgr, h, ptr, len) == len ? size * n : 0;
}

// Pool worker for one block id, which it owns and frees. It pushes exactly one result on every
// path, since the collecting loop waits for as many results as there were ids.
void fetch_one(gpointer item, gpointer user_data)
{
    BlockFetch *f = (BlockFetch *)user_data;
    HttpTxTask *task = f->task;
    char *id = (char *)item;
    BlockHandle *h = drov_block_manager_open_block(drovik->block_mgr, task->repo_id,
                                                   task->repo_version, id, BLOCK_WRITE);
    int error = 0, ret = -1;
    if (h) {
        ret = http_tx_manager_get_block(task->manager, task->repo_id, id, task->host,
                                        task->token, task->use_fileserver_port, &error,
                                        write_block, h);
        drov_block_manager_close_block(drovik->block_mgr, h);
        // The block is committed only after a full download and after the handle is closed; a
        // failed transfer skips the commit.
        if (ret == 0)
            ret = drov_block_manager_commit_block(drovik->block_mgr, h);
        drov_block_manager_block_handle_free(drovik->block_mgr, h);
    }
    if (ret < 0 && error)
        http_tx_task_set_error_if_none(task, error);
    g_free(id);
    // GLib queues can't carry a NULL pointer, so success is 1 rather than 0, and failure is 2.
    g_async_queue_push(f->results, GINT_TO_POINTER(ret < 0 ? 2 : 1));
}

gboolean collect_blocks(DrovFSManager *fs, const char *store_id, int version,
                        const char *obj_id, int type, void *data, gboolean *)
{
    // Directories hold no blocks; TRUE lets the traversal go on to what lies below them.
    if (type != DROV_METADATA_TYPE_FILE)
        return TRUE;
    DrovFsFile *file = drov_fs_manager_get_file(fs, store_id, version, obj_id);
    if (!file)
        return FALSE;
    GHashTable *ids = (GHashTable *)data;
    for (guint32 i = 0; i < file->n_blocks; i++)
        if (!drov_block_manager_block_exists(drovik->block_mgr, store_id, version,
                                             file->blk_sha1s[i]))
            g_hash_table_add(ids, g_strdup(file->blk_sha1s[i]));
    drov_fs_file_unref(file);
    return TRUE;
}

}  // namespace

void SyncFixture::SetUp()
{
    drovik_managers_global_init();
    ASSERT_TRUE(server.start(dir.sub("server"), server_options()));
    s = drovik_session_new(dir.sub("data").c_str(), dir.sub("worktree").c_str(),
                           dir.sub("config").c_str());
    ASSERT_NE(s, nullptr);
    // Set before the session is prepared and before any helper runs, as they reach the stores
    // through this global.
    drovik = s;
    drovik_session_prepare(s);
    ASSERT_EQ(http_tx_manager_start(s->http_tx_mgr), 0);
    HttpTxHooks hooks = {};
    hooks.data = &log;
    hooks.set_repo_property = set_property;
    hooks.add_file_sync_error = add_file_error;
    hooks.set_path_status = set_path_status;
    http_tx_manager_set_hooks(s->http_tx_mgr, &hooks);
    for (const char *sig : {"repo-http-fetched", "repo-http-uploaded"})
        g_signal_connect(s, sig, G_CALLBACK(on_task_end), &ends);
}

void SyncFixture::TearDown()
{
    // A failed assertion in SetUp can leave s null, and TearDown still runs then.
    if (s) {
        drovik_session_close(s);
        g_object_unref(s);
        drovik = NULL;
    }
    server.stop();
}

void SyncFixture::loop_once()
{
    // Handles the events that are ready and returns without waiting; the short sleep keeps
    // run_until from spinning while it polls its condition.
    event_base_loop(s->ev_base, EVLOOP_ONCE | EVLOOP_NONBLOCK);
    g_usleep(2000);
}

std::string commit_folder(const std::string &repo_id, const std::string &folder,
                          const char *parent, const char *desc)
{
    std::string root = store_dir(repo_id, folder);
    DrovCommit *c = drov_commit_new(NULL, repo_id.c_str(), root.c_str(), kTestUser,
                                    drovik->client_id, desc, 0);
    // The commit gets its own copy of the parent id, so the caller's string stays the caller's.
    c->parent_id = parent ? g_strdup(parent) : NULL;
    c->repo_name = g_strdup("test");
    c->repo_desc = g_strdup("");
    c->version = 1;
    EXPECT_EQ(drov_commit_manager_add_commit(drovik->commit_mgr, c), 0);
    std::string id = c->commit_id;
    drov_commit_unref(c);
    set_branch(repo_id, "local", id);
    return id;
}

void set_branch(const std::string &repo_id, const char *name, const std::string &commit)
{
    DrovBranch *b = drov_branch_manager_get_branch(drovik->branch_mgr, repo_id.c_str(), name);
    if (b) {
        drov_branch_set_commit(b, commit.c_str());
        EXPECT_EQ(drov_branch_manager_update_branch(drovik->branch_mgr, b), 0);
    } else {
        b = drov_branch_new(name, repo_id.c_str(), commit.c_str());
        EXPECT_EQ(drov_branch_manager_add_branch(drovik->branch_mgr, b), 0);
    }
    drov_branch_unref(b);
}

std::string branch_head(const std::string &repo_id, const char *name)
{
    DrovBranch *b = drov_branch_manager_get_branch(drovik->branch_mgr, repo_id.c_str(), name);
    std::string id = b ? b->commit_id : "";
    drov_branch_unref(b);
    return id;
}

// Returns 1 if the task was canceled, which outranks a failed block, and 2 if the commit or its
// tree can't be read.
int fetch_tree_blocks(HttpTxTask *task, const char *commit_id)
{
    DrovCommit *c = drov_commit_manager_get_commit(drovik->commit_mgr, task->repo_id,
                                                   task->repo_version, commit_id);
    if (!c)
        return 2;
    GHashTable *ids = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    int ret = drov_fs_manager_traverse_tree(drovik->fs_mgr, task->repo_id, task->repo_version,
                                            c->root_id, collect_blocks, ids, FALSE);
    drov_commit_unref(c);
    if (ret < 0) {
        g_hash_table_destroy(ids);
        return 2;
    }
    BlockFetch f = {task, g_async_queue_new()};
    GThreadPool *pool = g_thread_pool_new(fetch_one, &f, 3, FALSE, NULL);
    // Counted before the loop, because stealing empties the table.
    guint n = g_hash_table_size(ids);
    GHashTableIter iter;
    gpointer key;
    g_hash_table_iter_init(&iter, ids);
    while (g_hash_table_iter_next(&iter, &key, NULL)) {
        // Stealing removes the key without freeing it, which hands the string to the worker.
        g_hash_table_iter_steal(&iter);
        g_thread_pool_push(pool, key, NULL);
    }
    int result = 0;
    // Drains every result even after a failure: with 7 ids and one bad block it still pops 7
    // times, then yields 3.
    for (guint i = 0; i < n; i++)
        if (GPOINTER_TO_INT(g_async_queue_pop(f.results)) == 2)
            result = 3;
    // Waits for the workers to leave, since they use f on this stack and its queue, which is
    // released next.
    g_thread_pool_free(pool, FALSE, TRUE);
    g_async_queue_unref(f.results);
    g_hash_table_destroy(ids);
    return http_tx_task_is_canceled(task) ? 1 : result;
}

void fetch_blocks_step(HttpTxTask *task, void *checkouts)
{
    if (checkouts)
        ++*(int *)checkouts;
    int ret = fetch_tree_blocks(task, task->head);
    // Joined before any look at ret, so this happens on failure too, and no branch can name the
    // head before it has succeeded.
    if (http_download_join_objects(task) < 0)
        return;  // the download fails
    if (ret == 3)
        http_tx_task_set_error_if_none(task, SYNC_ERR_NETWORK);
    if (ret != 0)
        return;
    // Only a clone sets "local". A later download moves "master" alone, leaving local commits in
    // place.
    if (task->is_clone)
        set_branch(task->repo_id, "local", task->head);
    set_branch(task->repo_id, "master", task->head);
}

void make_tree(const std::string &folder, int n_files, int n_dirs, size_t size, guint32 seed)
{
    // A fixed seed makes the content repeatable, and the generator runs on from file to file, so
    // their contents differ.
    GRand *rand = g_rand_new_with_seed(seed);
    std::string buf(size, '\0');
    for (int d = 0; d < n_dirs; d++)
        g_mkdir_with_parents((folder + "/sub-" + std::to_string(d)).c_str(), 0700);
    for (int i = 0; i < n_files; i++) {
        for (size_t k = 0; k < size; k += 4) {
            guint32 r = g_rand_int(rand);
            // The last step copies only what is left: size 10 takes 4, 4 and 2 bytes.
            memcpy(&buf[k], &r, MIN((size_t)4, size - k));
        }
        // Files are dealt out in turn: 5 files over 2 folders put 0, 2 and 4 in sub-0, and 1 and 3
        // in sub-1.
        std::string path = folder + "/sub-" + std::to_string(i % MAX(n_dirs, 1)) + "/file-" +
                           std::to_string(i);
        // The length is passed explicitly because random content may contain zero bytes.
        g_file_set_contents(path.c_str(), buf.data(), (gssize)size, NULL);
    }
    g_rand_free(rand);
}
