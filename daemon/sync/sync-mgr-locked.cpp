// The retry of worktree files that a checkout could neither replace nor
// delete because another program held them: once the program lets go, the
// new version is checked out (the user's own edit kept as a conflict copy)
// or the file deleted (unless the user changed it meanwhile).
#include <errno.h>
#include <glib/gstdio.h>
#include <string.h>
#include <sys/stat.h>

#include "common/store/block-mgr.h"
#include "common/store/branch.h"
#include "common/store/crypt.h"
#include "common/store/fs-file.h"
#include "common/store/fs-mgr.h"
#include "common/utils/ids.h"
#include "common/utils/file-access.h"
#include "common/utils/text.h"
#include "common/worktree/index.h"
#include "common/worktree/wt-ops.h"
#include "common/worktree/wt-path.h"
#include "filelock-mgr.h"
#include "job-mgr.h"
#include "log.h"
#include "path-status.h"
#include "repo-checkout.h"
#include "repo-locked-files.h"
#include "session.h"
#include "sync-mgr-priv.h"

namespace {

// At most one check per library every 10 seconds.
const gint64 kLockedCheckInterval = 10;

// What one background check works on. sync_mgr_check_locked_files allocates it, the job passes it
// through, and locked_files_checked frees it. Both pointers are borrowed, so the manager and the
// library must outlive the job.
struct LockedCheck {
    DrovSyncManager *mgr;
    DrovRepo *repo;
};

// Without a file-lock manager no path counts as locked by somebody else.
gboolean locked_by_other(DrovikSession *s, const char *repo_id, const char *path)
{
    return s->filelock_mgr &&
           drov_filelock_manager_locked_by_other(s->filelock_mgr, repo_id, path);
}

// The blocks fetched for the file are not needed once it is written.
void remove_file_blocks(DrovikSession *s, DrovRepo *repo, const char *file_id)
{
    // The file object lists the ids of its blocks. If it cannot be loaded, there is no list to go
    // by and the blocks stay.
    DrovFsFile *file = drov_fs_manager_get_file(s->fs_mgr, repo->id, repo->version, file_id);
    if (!file)
        return;
    for (uint32_t i = 0; i < file->n_blocks; i++)
        drov_block_manager_remove_block(s->block_mgr, repo->id, repo->version,
                                        file->blk_sha1s[i]);
    drov_fs_file_unref(file);
}

// Writes the version that the index names for this path: the entry supplies the content id, mode
// and modification time, and the master branch supplies the commit.
void checkout_file(LockedCheck *c, WorktreeIndex *index, const char *path, LockedFile *lf,
                   const char *full)
{
    DrovikSession *s = c->mgr->session;
    DrovRepo *repo = c->repo;
    drovik_debug(DROVIK_DEBUG_SYNC, "Update previously locked file %s in repo %.8s.\n", path,
                 repo->id);
    IndexEntry *ce = index_lookup_entry(index, path, FALSE);
    if (!ce) {
        g_warning("Cache entry for %s in repo %s(%.8s) is not found when update locked file.",
                  path, repo->name, repo->id);
        return;
    }
    // 20 id bytes make 40 hex digits, plus the terminating NUL.
    char file_id[41];
    drov_bytes_to_hex(ce->ce_id, 20, file_id);
    struct stat st;
    gboolean exists = drov_stat(full, &st) == 0;
    DrovBranch *master = NULL;
    // A missing file is no obstacle, since the checkout creates it; any other stat failure ends
    // the attempt. errno must be read before another call can change it.
    if (!exists && errno != ENOENT) {
        g_warning("Failed to stat %s: %s.\n", full, g_strerror(errno));
    } else if (!(master = drov_branch_manager_get_branch(s->branch_mgr, repo->id, "master"))) {
        g_warning("No master branch found for repo %s(%.8s).\n", repo->name, repo->id);
    } else {
        DrovikCrypt *crypt =
            repo->encrypted ? drovik_crypt_new(repo->enc_version, repo->enc_key, repo->enc_iv)
                            : NULL;
        // Carries the server and account details the checkout may need. Apart from the copied
        // repo_id, its strings are borrowed from the library, so the task must not outlive this
        // call.
        RepoCheckoutTask task;
        repo_checkout_task_init(&task);
        drov_bounded_copy(task.repo_id, repo->id, sizeof(task.repo_id));
        task.repo_version = repo->version;
        task.repo_name = repo->name;
        task.host = repo->effective_host;
        task.token = repo->token;
        task.email = repo->email;
        task.username = repo->username;
        task.use_fileserver_port = repo->use_fileserver_port;
        gboolean conflicted = FALSE;
        // The stat result is passed on only if the file still has the modification time recorded
        // with the lock. With old_mtime 1000, a file at 1000 passes &st, while one at 1005, or a
        // missing one, passes NULL. This is how a user's edit is told from the old version.
        if (drov_repo_checkout_locked_file(repo, file_id, path, ce->ce_mode, ce->ce_mtime, crypt,
                                           master->commit_id,
                                           exists && (gint64)st.st_mtime == lf->old_mtime ? &st
                                                                                          : NULL,
                                           &conflicted,
                                           repo->username ? repo->username : repo->email,
                                           &task) < 0)
            g_warning("Failed to checkout previously locked file %s in repo %s(%.8s).\n", path,
                      repo->name, repo->id);
        drovik_crypt_free(crypt);
        drov_branch_unref(master);
        if (S_ISREG(ce->ce_mode))
            drov_sync_manager_set_path_status(c->mgr, repo->id, path, ce->ce_mode,
                                              SYNC_STATUS_SYNCED, TRUE);
        // The file has just been written anew, so the read-only mark for another user's lock has
        // to be put on again.
        if (locked_by_other(s, repo->id, path))
            drov_filelock_manager_mark_read_only(s->filelock_mgr, repo->id, path);
    }
    remove_file_blocks(s, repo, file_id);
}

// A file the user changed since it was recorded stays.
void delete_file(LockedCheck *c, const char *path, LockedFile *lf, const char *full)
{
    drovik_debug(DROVIK_DEBUG_SYNC, "Delete previously locked file %s in repo %.8s.\n", path,
                 c->repo->id);
    struct stat st;
    // A file that is already gone needs no deleting, so ENOENT passes without a warning.
    if (drov_stat(full, &st) < 0) {
        if (errno != ENOENT)
            g_warning("Failed to stat %s: %s.\n", full, g_strerror(errno));
        return;
    }
    // The unlink is tried only when the times match: recorded 1000 and found 1000 deletes, found
    // 1005 keeps the file.
    if ((gint64)st.st_mtime == lf->old_mtime && drov_unlink(full) < 0)
        g_warning("Failed to delete %s: %s.\n", full, g_strerror(errno));
}

// The job's body. It walks the library's recorded files and retries those no longer held. Each
// exit returns c, because locked_files_checked needs it to clear the running flag and free it.
void *check_locked_files(void *data)
{
    LockedCheck *c = (LockedCheck *)data;
    DrovikSession *s = c->mgr->session;
    DrovRepo *repo = c->repo;
    LockedFileSet *set = drov_repo_manager_load_locked_files(s->repo_mgr, repo->id);
    // With nothing recorded, the cost of loading the index is avoided.
    if (g_hash_table_size(set->locked_files) == 0) {
        locked_file_set_free(set);
        return c;
    }
    g_autofree char *index_path = drov_repo_manager_index_path(s->repo_mgr, repo->id);
    WorktreeIndex *index = index_new();
    // The records are left alone here, so a later check can try them again.
    if (index_read_file(index, index_path, repo->version) < 0) {
        g_warning("Failed to load index.\n");
        index_free(index);
        locked_file_set_free(set);
        return c;
    }
    GHashTableIter it;
    gpointer key, value;
    g_hash_table_iter_init(&it, set->locked_files);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        const char *path = (const char *)key;
        LockedFile *lf = (LockedFile *)value;
        g_autofree char *full = wt_inside_path(repo->worktree, path, TRUE);
        gboolean update = strcmp(lf->operation, LOCKED_OP_UPDATE) == 0;
        // Skipping keeps the record for the next check. An operation that is neither update nor
        // delete is skipped before the lock test; a known one is skipped only while the file is
        // held. A NULL full makes the whole condition false, so that path goes on to be forgotten.
        if (full && ((!update && strcmp(lf->operation, LOCKED_OP_DELETE) != 0) ||
                     worktree_file_is_locked(full, repo->worktree,
                                             locked_by_other(s, repo->id, path))))
            continue;  // still held, or not ours to retry
        if (full && update)
            checkout_file(c, index, path, lf, full);
        else if (full)
            delete_file(c, path, lf, full);
        // A path outside the worktree is only forgotten.
        locked_file_set_remove(set, path, TRUE);
        // During the walk an entry may be dropped only through the iterator. This comes after the
        // call above because path is the entry's key and may be freed with it.
        g_hash_table_iter_remove(&it);
    }
    // The index served only for lookups and is not written back.
    index_free(index);
    locked_file_set_free(set);
    return c;
}

// Ends the check and lets the next one be scheduled. The flag is reached through c, so it is
// cleared before c is freed.
void locked_files_checked(void *data)
{
    LockedCheck *c = (LockedCheck *)data;
    c->repo->locked_files_check_running = FALSE;
    g_free(c);
}

}  // namespace

// Starts a background check if one is due. TRUE means only that an earlier check is still running;
// a check scheduled by this very call still gives FALSE.
gboolean sync_mgr_check_locked_files(DrovSyncManager *mgr, DrovRepo *repo)
{
    if (repo->version < 1)
        return FALSE;
    if (repo->locked_files_check_running)
        return TRUE;
    gint64 now = time(NULL);
    // Zero means the library has not been checked yet, so the first check does not wait. After a
    // check at 1000, a call at 1009 is refused (9 < 10) and one at 1010 goes ahead.
    if (!drov_sync_manager_check_protocol(mgr, repo) ||
        (repo->last_locked_files_check != 0 &&
         now - repo->last_locked_files_check < kLockedCheckInterval))
        return FALSE;
    // Set before the job is scheduled, so that a job that finishes quickly cannot clear the flag
    // before it is set.
    repo->locked_files_check_running = TRUE;
    LockedCheck *c = g_new0(LockedCheck, 1);
    c->mgr = mgr;
    c->repo = repo;
    if (drov_job_manager_schedule_job(mgr->session->job_mgr, check_locked_files,
                                      locked_files_checked, c) < 0) {
        g_warning("Failed to schedule check local locked files\n");
        // No callback will run for a job that was not scheduled, so its cleanup is done here. The
        // time of the last check stays as it was, which lets the next call try at once.
        repo->locked_files_check_running = FALSE;
        g_free(c);
    } else {
        // The interval counts from scheduling, not from the end of the check.
        repo->last_locked_files_check = (int)now;
    }
    return FALSE;
}
