/*
 * Connects managers that call each other through tables of function pointers. Each small adapter
 * takes the session as an untyped pointer, picks the manager it needs from it and forwards the
 * call. sync_engine_link stores these adapters in the repository, transfer and notification
 * managers' tables, leaving out those whose manager the session lacks. It therefore has to run
 * after the managers have been created. The multipart adapters share upload counters kept in the
 * library's SyncInfo.
 */
#include "sync-links.h"

#include "common/store/branch.h"
#include "clone-mgr.h"
#include "filelock-mgr.h"
#include "http-tx-mgr.h"
#include "notif-mgr.h"
#include "path-status.h"
#include "repo-mgr.h"
#include "repo-perms.h"
#include "session.h"
#include "sync-mgr.h"

namespace {

// Every adapter gets its session through this cast, so the data field of each table that holds
// them must be a DrovikSession and nothing else.
DrovikSession *S(void *data)
{
    return (DrovikSession *)data;
}

// --- sync manager ---

void set_task_error(void *data, const char *repo_id, int error)
{
    drov_sync_manager_set_current_task_error(S(data)->sync_mgr, repo_id, error);
}

void cancel_sync_task(void *data, const char *repo_id)
{
    drov_sync_manager_cancel_sync_task(S(data)->sync_mgr, repo_id);
}

// A library without a SyncInfo counts as not syncing.
gboolean repo_is_syncing(void *data, const char *repo_id)
{
    SyncInfo *info = drov_sync_manager_lookup_sync_info(S(data)->sync_mgr, repo_id);
    return info && info->in_sync;
}

// The commit runs on a job thread while its task runs, so the library's
// SyncInfo exists already.
void start_multipart(void *data, const char *repo_id, gint64 total)
{
    SyncInfo *info = drov_sync_manager_lookup_sync_info(S(data)->sync_mgr, repo_id);
    // A repeated start during a marked upload is ignored; otherwise the byte count would fall back
    // to 0 in mid-upload.
    if (!info || info->multipart_upload)
        return;
    // The total and the zeroed count are written before the flag, because the other multipart
    // adapters test the flag before they use either number.
    info->multipart_total_bytes = total;
    __atomic_store_n(&info->multipart_uploaded_bytes, 0, __ATOMIC_RELAXED);
    info->multipart_upload = TRUE;
}

// Has an effect only after start_multipart has marked the upload.
void last_multipart(void *data, const char *repo_id)
{
    SyncInfo *info = drov_sync_manager_lookup_sync_info(S(data)->sync_mgr, repo_id);
    if (info && info->multipart_upload)
        info->multipart_last_part = TRUE;
}

// Adds the size of one piece to the running count. The addition is atomic so that pieces reported
// by several threads are not lost; relaxed order is enough for a plain counter. Pieces of 100 and
// 50 bytes after a start leave 150.
void add_multipart_bytes(void *data, const char *repo_id, guint32 bytes)
{
    SyncInfo *info = drov_sync_manager_lookup_sync_info(S(data)->sync_mgr, repo_id);
    if (info && info->multipart_upload)
        __atomic_add_fetch(&info->multipart_uploaded_bytes, bytes, __ATOMIC_RELAXED);
}

gboolean get_multipart_progress(void *data, const char *repo_id, gint64 *total, gint64 *done)
{
    // With no multipart upload marked, the result is FALSE and total and done stay unwritten, so
    // the caller must check the result before reading them.
    SyncInfo *info = drov_sync_manager_lookup_sync_info(S(data)->sync_mgr, repo_id);
    if (!info || !info->multipart_upload)
        return FALSE;
    *total = info->multipart_total_bytes;
    *done = __atomic_load_n(&info->multipart_uploaded_bytes, __ATOMIC_RELAXED);
    return TRUE;
}

void note_server_head(void *data, const char *repo_id, const char *commit_id)
{
    drov_sync_manager_note_server_head(S(data)->sync_mgr, repo_id, commit_id);
}

void poll_server_now(void *data, const char *server_url)
{
    drov_sync_manager_poll_server_now(S(data)->sync_mgr, server_url);
}

// --- path status ---

void set_path_status(void *data, const char *repo_id, const char *path, int status,
                     gboolean is_dir)
{
    // The manager takes a file mode, so the flag becomes bare type bits: 0x4000 is a directory and
    // 0x8000 a regular file, with no permission bits.
    drov_sync_manager_set_path_status(S(data)->sync_mgr, repo_id, path,
                                      is_dir ? 0x4000 : 0x8000, status, TRUE);
}

void drop_path_status(void *data, const char *repo_id, const char *path)
{
    drov_sync_manager_delete_path_status(S(data)->sync_mgr, repo_id, path);
}

void drop_repo_path_status(void *data, const char *repo_id)
{
    drov_sync_manager_remove_repo_path_status(S(data)->sync_mgr, repo_id);
}

// --- file-lock cache ---

int lock_state(void *data, const char *repo_id, const char *path)
{
    return drov_filelock_manager_lock_state(S(data)->filelock_mgr, repo_id, path);
}

// Records the lock as LOCK_VALUE_MINE_AUTO, which keeps it distinct from the LOCK_VALUE_MINE that
// set_server_lock stores.
void set_auto_lock(void *data, const char *repo_id, const char *path)
{
    drov_filelock_manager_set_lock(S(data)->filelock_mgr, repo_id, path, LOCK_VALUE_MINE_AUTO);
}

void remove_lock(void *data, const char *repo_id, const char *path)
{
    drov_filelock_manager_clear_lock(S(data)->filelock_mgr, repo_id, path);
}

void remove_repo_locks(void *data, const char *repo_id)
{
    drov_filelock_manager_forget_library(S(data)->filelock_mgr, repo_id);
}

// Any state other than FILE_LOCK_NONE counts, whoever holds the lock.
gboolean lock_exists(void *data, const char *repo_id, const char *path)
{
    return lock_state(data, repo_id, path) != FILE_LOCK_NONE;
}

void set_server_lock(void *data, const char *repo_id, const char *path, gboolean by_me)
{
    drov_filelock_manager_lock_from_server(S(data)->filelock_mgr, repo_id, path,
                                           by_me ? LOCK_VALUE_MINE : LOCK_VALUE_OTHER);
}

void remove_server_lock(void *data, const char *repo_id, const char *path)
{
    drov_filelock_manager_unlock_from_server(S(data)->filelock_mgr, repo_id, path);
}

// --- notification client ---

void unsubscribe(void *data, const char *repo_id, const char *server_url)
{
    // A library without a server address is skipped.
    if (server_url)
        notif_manager_unsubscribe(S(data)->notif_mgr, repo_id, server_url);
}

// --- clone manager ---

void cancel_account_clones(void *data, const char *server_url, const char *email)
{
    // Checked on each call because sync_engine_link installs this adapter whether or not a clone
    // manager exists.
    if (S(data)->clone_mgr)
        drov_clone_manager_cancel_account(S(data)->clone_mgr, server_url, email);
}

}  // namespace

void sync_engine_link(DrovikSession *s)
{
    // Without both managers nothing is linked at all, not even the transfer and notification
    // tables.
    if (!s->repo_mgr || !s->sync_mgr)
        return;
    // Points into the manager's own table, so each assignment takes effect at once and entries not
    // named here keep their value.
    DrovRepoHooks *rh = &s->repo_mgr->hooks;
    rh->data = s;
    rh->set_task_error = set_task_error;
    rh->cancel_sync_task = cancel_sync_task;
    rh->repo_is_syncing = repo_is_syncing;
    rh->start_multipart = start_multipart;
    rh->last_multipart = last_multipart;
    rh->set_path_status = set_path_status;
    rh->drop_path_status = drop_path_status;
    rh->drop_repo_path_status = drop_repo_path_status;
    // The lock adapters use filelock_mgr without testing it, so they may be installed only when it
    // exists.
    if (s->filelock_mgr) {
        rh->lock_state = lock_state;
        rh->set_auto_lock = set_auto_lock;
        rh->remove_lock = remove_lock;
        rh->remove_repo_locks = remove_repo_locks;
    }
    rh->cancel_account_clones = cancel_account_clones;
    if (s->notif_mgr)
        rh->unsubscribe = unsubscribe;
    if (s->http_tx_mgr) {
        // The transfer manager's table carries the session as its data too.
        HttpTxHooks *th = &s->http_tx_mgr->hooks;
        th->set_path_status = set_path_status;
        th->add_multipart_bytes = add_multipart_bytes;
        th->get_multipart_progress = get_multipart_progress;
    }
    if (s->notif_mgr) {
        // The repository manager's entries are already in the table.
        NotifHooks nh = s->notif_mgr->hooks;
        // nh is a copy of the whole table: the entries already there go back unchanged along with
        // the new ones when the copy is handed over below.
        nh.data = s;
        nh.note_server_head = note_server_head;
        nh.poll_server_now = poll_server_now;
        if (s->filelock_mgr) {
            nh.lock_exists = lock_exists;
            nh.set_lock = set_server_lock;
            nh.remove_lock = remove_server_lock;
        }
        notif_manager_set_hooks(s->notif_mgr, &nh);
    }
}
