// Progress of a library's transfer task over RPC.
#include "http-tx-mgr.h"
#include "rpc-functions.h"
#include "session.h"
#include "lib/task.h"

namespace {

// The phase's counters: fs objects while they arrive, bytes (download) or
// blocks or multipart bytes (upload) while the data moves.
void set_progress(GObject *record, HttpTxTask *task)
{
    // Read once, so that the tests below agree with each other even if the transfer moves to its
    // next phase meanwhile.
    int rt = http_tx_task_get_runtime_state(task);
    if (task->type == TX_TASK_DOWNLOAD && rt == TX_RT_FS) {
        g_object_set(record, "fs-objects-total", g_atomic_int_get(&task->fs_objects_total),
                     "fs-objects-done", g_atomic_int_get(&task->fs_objects_done), NULL);
        return;
    }
    // Outside the data phase there is nothing to count, and the record keeps the defaults of its
    // counters.
    if (rt != TX_RT_DATA)
        return;
    gint64 total, done;
    // For an upload the multipart hook is asked first and fills both values itself. The block
    // counters are the fallback when there is no hook or it returns false, so total and done come
    // from the same source.
    HttpTxHooks *hooks = &task->manager->hooks;
    if (task->type == TX_TASK_DOWNLOAD) {
        total = __atomic_load_n(&task->download_bytes_total, __ATOMIC_RELAXED);
        done = __atomic_load_n(&task->download_bytes_done, __ATOMIC_RELAXED);
    } else if (!hooks->get_multipart_progress ||
               !hooks->get_multipart_progress(hooks->data, task->repo_id, &total, &done)) {
        total = g_atomic_int_get(&task->blocks_total);
        done = g_atomic_int_get(&task->blocks_done);
    }
    g_object_set(record, "block-total", total, "block-done", done, "rate",
                 http_tx_task_get_rate(task), NULL);
}

}  // namespace

DrovikTask *drovik_rpc_find_transfer_task(const char *repo_id, GError **)
{
    if (!repo_id || !drovik->http_tx_mgr)
        return NULL;
    // The lookup gives a reference that is released below, after the last use of the task; an
    // early return added in between would have to release it too.
    HttpTxTask *task = http_tx_manager_find_task(drovik->http_tx_mgr, repo_id);
    if (!task)
        return NULL;
    DrovikTask *record = (DrovikTask *)g_object_new(
        DROVIK_TYPE_TASK, "repo-id", task->repo_id, "ttype",
        task->type == TX_TASK_DOWNLOAD ? "download" : "upload", "state",
        http_tx_task_state_name(http_tx_task_get_state(task)), "rt-state",
        http_tx_task_rt_state_name(http_tx_task_get_runtime_state(task)), NULL);
    // Runs while the reference is still held, because the counters are read from the task itself.
    set_progress(G_OBJECT(record), task);
    http_tx_task_unref(task);
    return record;
}
