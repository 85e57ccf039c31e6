// The upload task: the local head commit, the fs objects and blocks the
// server lacks, then the move of the server's branch.
#include "http-upload.h"

#include <string.h>

#include <utility>

#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "common/utils/ids.h"
#include "http-request.h"
#include "http-tx-steps.h"
#include "http-upload-blocks.h"
#include "http-upload-check.h"
#include "http-upload-fs.h"
#include "http-upload-lists.h"
#include "http-upload-restore.h"
#include "log.h"
#include "rpc-errors.h"
#include "sync-error.h"

namespace {

const guint kPackSize = 1048576;

struct Upload {
    HttpTxTask *task;
    Connection *conn;
    UploadLists lists;
    // After the server refused the commit for what it lacks: the lost blocks
    // are looked for in every file, not only in the changed ones.
    gboolean whole_tree;
    // Blocks that neither the server, the store nor the worktree has
    // (written by the blocks' side, read after it ended).
    gboolean blocks_lost;
};

void set_path_statuses(HttpTxTask *task, GHashTable *paths, int status)
{
    HttpTxHooks *hooks = &task->manager->hooks;
    if (!hooks->set_path_status)
        return;
    GHashTableIter iter;
    gpointer path, is_dir;
    g_hash_table_iter_init(&iter, paths);
    while (g_hash_table_iter_next(&iter, &path, &is_dir))
        hooks->set_path_status(hooks->data, task->repo_id, (const char *)path, status,
                               GPOINTER_TO_INT(is_dir));
}

int check_quota(Upload *u)
{
    HttpTxTask *task = u->task;
    char *url = http_sync_url(task->host, task->use_fileserver_port,
                              "repo/%s/quota-check/?delta=%" G_GINT64_FORMAT, task->repo_id,
                              u->lists.delta);
    int status = 0, curl_error = 0;
    HttpLimits limits = http_tx_limits(task, http_limits_small());
    int ret = http_get(u->conn, url, task->token, &status, NULL, NULL, NULL, NULL,
                       &limits, &curl_error);
    ret = http_tx_judge(task, u->conn, ret, curl_error, "GET", url, status);
    g_free(url);
    curl_easy_reset(u->conn->curl);
    return ret;
}

int send_commit(Upload *u)
{
    HttpTxTask *task = u->task;
    void *data = NULL;
    int len = 0;
    if (drov_obj_store_read_obj(task->manager->commit_mgr->obj_store, task->repo_id,
                                task->repo_version, task->head, &data, &len) < 0) {
        g_warning("Failed to read commit %s.\n", task->head);
        http_tx_task_set_error(task, SYNC_ERR_LOCAL_DATA_CORRUPT);
        return -1;
    }
    char *url = http_sync_url(task->host, task->use_fileserver_port, "repo/%s/commit/%s",
                              task->repo_id, task->head);
    int status = 0, curl_error = 0;
    HttpLimits limits = http_tx_limits(task, http_limits_small());
    int ret = http_put(u->conn, url, task->token, (const char *)data, len, NULL, NULL,
                       NULL, &status, NULL, NULL, &limits, &curl_error);
    ret = http_tx_judge(task, u->conn, ret, curl_error, "PUT", url, status);
    g_free(url);
    g_free(data);
    curl_easy_reset(u->conn->curl);
    return ret;
}

// Checks every id of input in batches; FALSE on failure, on cancel, or
// once the other side of the upload failed.
gboolean check_all(HttpTxTask *task, Connection *conn, const char *what, GQueue *input,
                   GQueue *needed)
{
    while (!g_queue_is_empty(input)) {
        if (g_atomic_int_get(&task->abort_workers))
            return FALSE;
        if (upload_check_ids(task, conn, what, input, needed) < 0) {
            g_warning("Failed to check %s list for repo %.8s.\n",
                      strcmp(what, "check-fs") == 0 ? "fs" : "block", task->repo_id);
            return FALSE;
        }
        if (http_tx_task_is_canceled(task))
            return FALSE;
    }
    return TRUE;
}

// One recv-fs request with a package of count objects.
int post_fs_package(HttpTxTask *task, const guint8 *pack, guint len, int count, void *data)
{
    Upload *u = (Upload *)data;
    if (g_atomic_int_get(&task->abort_workers))
        return -1;  // the blocks' side failed and set the task's error
    drovik_debug(DROVIK_DEBUG_TRANSFER, "Sending %d fs objects for %s:%s.\n", count, task->host,
                 task->repo_id);
    char *url = http_sync_url(task->host, task->use_fileserver_port, "repo/%s/recv-fs/",
                              task->repo_id);
    int status = 0, curl_error = 0;
    HttpLimits limits = http_tx_limits(task, {});
    int ret = http_post(u->conn, url, task->token, (const char *)pack, len, &status, NULL,
                        NULL, &limits, &curl_error);
    ret = http_tx_judge(task, u->conn, ret, curl_error, "POST", url, status);
    g_free(url);
    curl_easy_reset(u->conn->curl);
    return ret;
}

// TRUE when re matches text; *group (when given) gets the first group.
gboolean match(GRegex *re, const char *text, char **group)
{
    GMatchInfo *m = NULL;
    gboolean found = re && g_regex_match(re, text, (GRegexMatchFlags)0, &m);
    if (found && group)
        *group = g_match_info_fetch(m, 1);
    g_match_info_free(m);
    return found;
}

// The refusal texts of a 403 to the branch update.
void take_branch_refusal(HttpTxTask *task, const char *text)
{
    HttpTxManager *mgr = task->manager;
    g_warning("%s\n", text);
    int error = SYNC_ERR_SERVER_PERMISSION_DENIED;
    char *path = NULL;
    if (match(mgr->locked_file_regex, text, &path)) {
        error = SYNC_ERR_FILE_LOCKED_BY_USER;
    } else if (match(mgr->folder_perm_regex, text, &path)) {
        if (path[0] == '/')
            memmove(path, path + 1, strlen(path));
        error = SYNC_ERR_FOLDER_PERM_UPDATE_DENIED;
    } else if (match(mgr->too_many_files_regex, text, NULL)) {
        error = SYNC_ERR_FILE_NUMBER_LIMIT;
    }
    HttpTxHooks *hooks = &mgr->hooks;
    if (path && hooks->add_file_sync_error)
        hooks->add_file_sync_error(hooks->data, task->repo_id, task->repo_name, path, error);
    g_free(path);
    http_tx_task_set_error(task, error);
}

// lacks, when not NULL, is set when the server answers that it lacks an
// object or block of the commit (446), which is then no error yet.
int update_server_branch(Upload *u, gboolean *lacks)
{
    HttpTxTask *task = u->task;
    char *url = http_sync_url(task->host, task->use_fileserver_port,
                              "repo/%s/commit/HEAD/?head=%s", task->repo_id, task->head);
    int status = 0, curl_error = 0;
    char *body = NULL;
    gint64 len = 0;
    HttpLimits limits = http_tx_limits(task, http_limits_small());
    int ret = http_put(u->conn, url, task->token, "", 0, NULL, NULL, NULL, &status, &body,
                       &len, &limits, &curl_error);
    ret = http_tx_judge(task, u->conn, ret, curl_error, "PUT", url, status);
    if (ret < 0 && status == 409) {
        g_message("The server's head of repo %.8s moved; the upload waits for a download.\n",
                  task->repo_id);
        task->head_moved = TRUE;
    }
    if (ret < 0 && (status == 403 || status == 446)) {
        char *text = g_strndup(body ? body : "", len);
        if (status == 403) {
            take_branch_refusal(task, text);
        } else if (lacks) {
            g_message("The server lacks part of commit %s of repo %.8s: %s\n", task->head,
                      task->repo_id, text);
            *lacks = TRUE;
        } else {
            // Its objects were sent once and every block of the tree again:
            // the server lost what it names, which no look at the network
            // would mend.
            g_warning("The server still lacks part of commit %s of repo %.8s: %s\n", task->head,
                      task->repo_id, text);
            http_tx_task_set_error(task, SYNC_ERR_SERVER_LACKS_DATA);
        }
        g_free(text);
    }
    g_free(body);
    g_free(url);
    curl_easy_reset(u->conn->curl);
    return ret;
}

int move_master(HttpTxTask *task)
{
    DrovBranchManager *bm = task->manager->branch_mgr;
    DrovBranch *master = drov_branch_manager_get_branch(bm, task->repo_id, "master");
    int ret;
    if (master) {
        drov_branch_set_commit(master, task->head);
        ret = drov_branch_manager_update_branch(bm, master);
    } else {
        master = drov_branch_new("master", task->repo_id, task->head);
        ret = drov_branch_manager_add_branch(bm, master);
    }
    drov_branch_unref(master);
    if (ret < 0)
        http_tx_task_set_error(task, SYNC_ERR_LOCAL_DATA_CORRUPT);
    return ret;
}

// Blocks that neither the server nor the store had, once the worktree gave
// them back.
gboolean send_restored(Upload *u, GQueue *missing)
{
    HttpTxTask *task = u->task;
    if (upload_restore_blocks(task, missing, u->whole_tree, &u->blocks_lost) < 0)
        return FALSE;
    // Counted once already, by the sends that missed them.
    g_atomic_int_add(&task->blocks_total, -(int)g_queue_get_length(missing));
    BlockSends *sends = block_sends_start(task);
    block_sends_add(sends, missing);
    return block_sends_finish(sends) == 0 && !http_tx_task_is_canceled(task);
}

// The blocks the server lacks, checked and sent on conn: each batch's
// blocks go out while the next batch is checked. On failure the fs side
// is told to stop.
gboolean send_blocks(Upload *u, Connection *conn)
{
    HttpTxTask *task = u->task;
    g_atomic_int_set(&task->blocks_total, 0);
    BlockSends *sends = block_sends_start(task);
    GQueue missing = G_QUEUE_INIT;
    block_sends_keep_missing(sends, &missing);
    GQueue needed = G_QUEUE_INIT;
    gboolean ok = TRUE;
    while (ok && !g_queue_is_empty(&u->lists.block_ids)) {
        GQueue batch = G_QUEUE_INIT;
        for (int i = 0; i < UPLOAD_CHECK_BATCH && !g_queue_is_empty(&u->lists.block_ids); i++)
            g_queue_push_tail(&batch, g_queue_pop_head(&u->lists.block_ids));
        ok = check_all(task, conn, "check-blocks", &batch, &needed) &&
             block_sends_add(sends, &needed);
        g_queue_clear_full(&batch, g_free);
    }
    g_queue_clear_full(&needed, g_free);
    ok = block_sends_finish(sends) == 0 && ok && !http_tx_task_is_canceled(task);
    if (ok && !g_queue_is_empty(&missing))
        ok = send_restored(u, &missing);
    g_queue_clear_full(&missing, g_free);
    if (!ok)
        g_atomic_int_set(&task->abort_workers, 1);
    return ok;
}

// The fs objects the server lacks; on failure the blocks' side is told to
// stop.
gboolean send_fs(Upload *u)
{
    HttpTxTask *task = u->task;
    // A commit that did not change the tree has no fs objects to send.
    GQueue needed = G_QUEUE_INIT;
    gboolean ok = check_all(task, u->conn, "check-fs", &u->lists.fs_ids, &needed);
    if (ok) {
        UploadFsPackages packages = {task, &needed, u->lists.fs_data, kPackSize,
                                     post_fs_package, u};
        if (upload_fs_packages(&packages) < 0) {
            g_warning("Failed to send fs objects for repo %.8s.\n", task->repo_id);
            ok = FALSE;
        } else if (http_tx_task_is_canceled(task)) {
            ok = FALSE;
        }
    }
    g_queue_clear_full(&needed, g_free);
    if (!ok)
        g_atomic_int_set(&task->abort_workers, 1);
    return ok;
}

// The blocks go out beside the fs objects, on a connection of their own:
// the server answers the fs packages and the blocks apart (the stand-in in
// different processes), so neither waits for the other's replies.
struct BlocksSide {
    Upload *u;
    gboolean ok;
};

gpointer blocks_side_run(gpointer data)
{
    BlocksSide *b = (BlocksSide *)data;
    HttpTxTask *task = b->u->task;
    ConnectionPool *pool = NULL;
    Connection *conn = connection_pool_take_for(task->manager, task->host, &pool);
    if (!conn) {
        http_tx_task_set_error_if_none(task, SYNC_ERR_OUT_OF_MEMORY);
        g_atomic_int_set(&task->abort_workers, 1);
        return NULL;
    }
    b->ok = send_blocks(b->u, conn);
    connection_pool_give_back(pool, conn);
    return NULL;
}

// The server refused the commit for an object or block it lacks: blocks of
// the files' versions on master that the upload took for the server's
// (master's head is the server's as this machine last saw it), collected
// since another client replaced them. Every block of the changed files is
// checked and what the server lacks is sent, from the store or the
// worktree; when the server still lacks some (it lost blocks of its own
// head, files this machine did not change among them), every block of the
// whole tree is. Only after such a refusal.
gboolean send_lost_blocks(Upload *u, gboolean whole_tree)
{
    HttpTxTask *task = u->task;
    http_tx_task_set_error(task, SYNC_ERR_NONE);
    g_message("Checking every block of the %s of repo %.8s that the server may have lost.\n",
              whole_tree ? "whole tree" : "changed files", task->repo_id);
    u->whole_tree = whole_tree;
    if (upload_list_all_blocks(task, whole_tree, &u->lists.block_ids) < 0) {
        http_tx_task_set_error(task, SYNC_ERR_LOCAL_DATA_CORRUPT);
        return FALSE;
    }
    return send_blocks(u, u->conn);
}

// Steps after the checks; FALSE as soon as one fails or the task is canceled.
// The server moves its branch only once it holds every object and block,
// so the two may arrive in any order.
gboolean send_objects(Upload *u)
{
    HttpTxTask *task = u->task;
    http_tx_task_set_runtime_state(task, TX_RT_COMMIT);
    if (send_commit(u) < 0) {
        g_warning("Failed to send head commit for repo %.8s.\n", task->repo_id);
        return FALSE;
    }
    if (http_tx_task_is_canceled(task))
        return FALSE;
    http_tx_task_set_runtime_state(task, TX_RT_FS);
    BlocksSide blocks = {u, FALSE};
    GThread *thread = g_queue_is_empty(&u->lists.block_ids)
                          ? NULL
                          : g_thread_try_new("upload-blocks", blocks_side_run, &blocks, NULL);
    gboolean ok = send_fs(u);
    // What is left of the blocks once the fs objects are in.
    http_tx_task_set_runtime_state(task, TX_RT_DATA);
    if (thread) {
        g_thread_join(thread);
        return ok && blocks.ok;
    }
    return ok && send_blocks(u, u->conn);  // one at a time, without a thread
}

void upload_steps(Upload *u)
{
    HttpTxTask *task = u->task;
    http_tx_task_set_runtime_state(task, TX_RT_CHECK);
    if (upload_lists_compute(task, task->head, &u->lists) < 0) {
        g_warning("Failed to calculate upload size delta for repo %s.\n", task->repo_id);
        http_tx_task_set_error(task, SYNC_ERR_LOCAL_DATA_CORRUPT);
        return;
    }
    set_path_statuses(task, u->lists.paths, TX_PATH_STATUS_SYNCING);
    if (check_permission(task, u->conn) < 0) {
        g_warning("Upload permission denied for repo %.8s on server %s.\n", task->repo_id,
                  task->host);
        return;
    }
    if (check_quota(u) < 0) {
        g_warning("Not enough quota for repo %.8s on server %s.\n", task->repo_id, task->host);
        return;
    }
    if (http_tx_task_is_canceled(task) || !send_objects(u))
        return;
    http_tx_task_set_runtime_state(task, TX_RT_UPDATE_BRANCH);
    gboolean lacks = FALSE;
    int ret = update_server_branch(u, &lacks);
    // The changed files first, then the whole tree; the last refusal is the
    // upload's error.
    for (int whole = FALSE; ret < 0 && lacks && whole <= TRUE; whole++) {
        lacks = FALSE;
        if (send_lost_blocks(u, whole))
            ret = update_server_branch(u, whole ? NULL : &lacks);
    }
    if (ret < 0 && u->blocks_lost) {
        // A file changed since the commit: only a commit of what the
        // worktree holds now can go up.
        g_message("Repo %.8s commits its worktree again for the blocks nothing holds.\n",
                  task->repo_id);
        task->blocks_lost = TRUE;
    }
    if (ret < 0) {
        g_warning("Failed to update branch of repo %.8s.\n", task->repo_id);
        return;
    }
    if (move_master(task) == 0)
        set_path_statuses(task, u->lists.paths, TX_PATH_STATUS_SYNCED);
}

void upload_work(HttpTxTask *task)
{
    DrovBranch *local = drov_branch_manager_get_branch(task->manager->branch_mgr, task->repo_id, "local");
    if (!local) {
        g_warning("Failed to get branch local of repo %.8s.\n", task->repo_id);
        http_tx_task_set_error(task, SYNC_ERR_LOCAL_DATA_CORRUPT);
        return;
    }
    g_strlcpy(task->head, local->commit_id, sizeof(task->head));
    drov_branch_unref(local);
    Upload u = {task, NULL, {}, FALSE, FALSE};
    ConnectionPool *pool = NULL;
    u.conn = connection_pool_take_for(task->manager, task->host, &pool);
    if (!u.conn) {
        http_tx_task_set_error(task, SYNC_ERR_OUT_OF_MEMORY);
        return;
    }
    upload_lists_init(&u.lists);
    upload_steps(&u);
    upload_lists_clear(&u.lists);
    connection_pool_give_back(pool, u.conn);
}

}  // namespace

int http_tx_manager_start_upload(HttpTxManager *mgr, const HttpTxUploadArgs *a, GError **error)
{
    for (auto [value, name] : {std::pair{a->repo_id, "repo_id"}, {a->token, "token"},
                               {a->host, "host"}}) {
        if (!value || !*value) {
            drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "Empty argument(%s)", name);
            return -1;
        }
    }
    if (!is_uuid_valid(a->repo_id) || (mgr->hooks.repo_exists &&
                                       !mgr->hooks.repo_exists(mgr->hooks.data, a->repo_id))) {
        drovik_rpc_set_error(error, DROVIK_ERR_BAD_ARGS, "Repo not found");
        return -1;
    }
    HttpTxTask *task = http_tx_task_new(mgr, TX_TASK_UPLOAD, a->repo_id, a->repo_version,
                                        a->host, a->token);
    task->protocol_version = a->protocol_version;
    task->use_fileserver_port = a->use_fileserver_port;
    task->repo_name = g_strdup(a->repo_name);
    int ret = http_tx_manager_run_task(mgr, task, upload_work);
    http_tx_task_unref(task);
    return ret;
}
