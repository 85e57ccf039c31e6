// Writing the new and changed files of a checkout on a pool of three
// threads; only the collecting thread touches the index.
#include "repo-checkout-priv.h"

#include <errno.h>
#include <string.h>

#include "common/store/commit-mgr.h"
#include "common/store/fs-mgr.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "common/utils/paths.h"
#include "common/worktree/checkout.h"
#include "common/worktree/diff.h"
#include "common/worktree/index.h"
#include "common/worktree/wt-ops.h"
#include "common/worktree/wt-path.h"
#include "log.h"
#include "repo-block-fetch.h"
#include "repo-block-in-place-write.h"
#include "repo-block-shelf.h"
#include "repo-locked-files.h"
#include "repo-checkout-results.h"
#include "repo-checkout-retry.h"
#include "repo-sync-errors.h"
#include "session.h"
#include "sync-error.h"
#include "platform/readonly-mark.h"

namespace {

#define CHECKOUT_THREADS 3
#define CHECKOUT_SAVE_BYTES ((gint64)104857600)

struct CheckoutJob {
    char *path;
    IndexEntry *ce;
    gboolean new_ce;
    DiffEntry *de;
    gboolean skip;
    gboolean case_conflict;
    gboolean current;       // the worktree already holds the content
    gboolean keep_time;     // ... with a time of its own, recorded in st
    gboolean absent;        // no file at the path when the worker looked
    gboolean new_folder;    // its folder was made by this checkout
    gboolean link;          // a symbolic link of the user's is there
    gboolean no_folder;     // its folder could not be made
    struct stat st;
    gboolean user_changed;
    gboolean kept_edit;     // the user's edit stays: the server changed the time only
    gboolean seen_known;    // the file judged unchanged, as it was then
    struct stat seen;
    gint64 seen_at;
    unsigned char seen_id[20];
    DrovFsFile *file;  // its object as the download parsed it; NULL: read it
    int result;
};

struct Workers {
    CheckoutContext *ctx;
    RepoCheckoutResults *results;
    GThreadPool *pool;
    GHashTable *pending;  // path -> job
    // Files of one content are written one first, the others once it is
    // done, so that they copy its blocks instead of fetching them again.
    GHashTable *writing;  // file id -> GList of jobs waiting for it
    int held;             // jobs in those lists, not yet handed to the pool
    // The result of the first job that ended the checkout (atomic; DONE
    // until one did): what a clone reports when the objects still arriving
    // stopped for it.
    gint first_stop;
};

// A job result that ends the whole checkout (a full disk fails every file
// after this one as well).
gboolean ends_checkout(int result)
{
    return result == REPO_CHECKOUT_CANCELED || result == REPO_CHECKOUT_TRANSFER_FAILED ||
           result == REPO_CHECKOUT_WRITE_FAILED || result == REPO_CHECKOUT_PLACE_GONE;
}

// The job is done: a result that ends the checkout stops the other
// workers' block fetches, and the objects a clone still fetches beside
// them, at once rather than when the collector comes to it (a clone's
// collector waits for every object first).
void job_done(Workers *w, CheckoutJob *job)
{
    if (ends_checkout(job->result)) {
        g_atomic_int_compare_and_exchange(&w->first_stop, REPO_CHECKOUT_DONE, job->result);
        g_atomic_int_set(w->ctx->task->abort_workers, 1);
    }
    repo_checkout_results_push(w->results, job, ends_checkout(job->result));
}

void job_free(CheckoutJob *job)
{
    g_free(job->path);
    if (job->new_ce && job->ce)
        index_entry_free(job->ce);
    if (job->file)
        drov_fs_file_unref(job->file);
    g_free(job);
}

uint32_t file_mode(uint32_t mode)
{
    if (S_ISDIR(mode) || S_ISLNK(mode))
        return mode;
    return (mode & S_IXUSR) ? INDEX_MODE_EXEC : INDEX_MODE_FILE;
}

IndexEntry *entry_for(CheckoutContext *ctx, DiffEntry *de, gboolean *is_new)
{
    IndexEntry *ce = index_lookup_entry(ctx->index, de->name, FALSE);
    *is_new = ce == NULL;
    if (ce)
        return ce;
    ce = index_entry_new(de->name, de->status == DIFF_STATUS_DIR_ADDED ? INDEX_MODE_DIR
                                                                        : file_mode(de->mode));
    ce->ce_ctime = 0;
    index_entry_set_mtime(ce, de->mtime);
    ce->ce_size = de->size;
    memcpy(ce->ce_id, de->sha1, 20);
    ce->modifier = g_strdup(de->modifier);
    return ce;
}

void refresh_entry(IndexEntry *ce, const char *full)
{
    struct stat st;
    if (drov_stat(full, &st) == 0)
        index_fill_stat_info(ce, &st);
}

void take_change(IndexEntry *ce, DiffEntry *de)
{
    index_entry_set_mtime(ce, de->mtime);
    ce->ce_size = de->size;
    memcpy(ce->ce_id, de->sha1, 20);
    g_free(ce->modifier);
    ce->modifier = g_strdup(de->modifier);
    ce->ce_mode = file_mode(de->mode);
}

// A case conflict with a path scheduled earlier in this run: the leading
// part of path whose last component differs only in case.
char *scheduled_conflict(CheckoutContext *ctx, const char *path)
{
    if (!ctx->folds_case)
        return NULL;
    g_auto(GStrv) parts = g_strsplit(path, "/", -1);
    GString *prefix = g_string_new(NULL);
    char *found = NULL;
    for (int i = 0; parts[i] && !found; i++) {
        if (i > 0)
            g_string_append_c(prefix, '/');
        g_string_append(prefix, parts[i]);
        g_autofree char *lower = g_utf8_strdown(prefix->str, -1);
        const char *other = (const char *)g_hash_table_lookup(ctx->scheduled_lower, lower);
        if (other && strcmp(other, prefix->str) != 0)
            found = g_strdup(prefix->str);
    }
    g_string_free(prefix, TRUE);
    return found;
}

void remember_scheduled(CheckoutContext *ctx, const char *path)
{
    g_auto(GStrv) parts = g_strsplit(path, "/", -1);
    GString *prefix = g_string_new(NULL);
    for (int i = 0; parts[i]; i++) {
        if (i > 0)
            g_string_append_c(prefix, '/');
        g_string_append(prefix, parts[i]);
        char *lower = g_utf8_strdown(prefix->str, -1);
        if (!g_hash_table_contains(ctx->scheduled_lower, lower))
            g_hash_table_insert(ctx->scheduled_lower, lower, g_strdup(prefix->str));
        else
            g_free(lower);
    }
    g_string_free(prefix, TRUE);
}

// Smaller files are a block or two: fetched, not looked up.
#define REUSE_MIN_SIZE ((gint64)1024 * 1024)

// A file the worker found to be the version the index knows keeps the
// blocks the new version shares with it: they are copied from it, not
// fetched (the swap still replaces it only while it is that version).
void reuse_replaced_blocks(CheckoutContext *ctx, CheckoutJob *job, const char *full,
                           RepoBlockFetch *bf)
{
    if (!job->seen_known || memcmp(job->seen_id, job->de->sha1, 20) == 0 ||
        job->seen.st_size < REUSE_MIN_SIZE || job->de->size < REUSE_MIN_SIZE)
        return;
    char old_id[41], new_id[41];
    drov_bytes_to_hex(job->seen_id, 20, old_id);
    drov_bytes_to_hex(job->de->sha1, 20, new_id);
    DrovFSManager *fs = ctx->mgr->session->fs_mgr;
    DrovFsFile *old = drov_fs_manager_get_file(fs, ctx->repo_id, ctx->version, old_id);
    DrovFsFile *file = old ? drov_fs_manager_get_file(fs, ctx->repo_id, ctx->version, new_id) : NULL;
    if (file && old->file_size == (gint64)job->seen.st_size)
        repo_block_fetch_reuse(bf, file, old, full);
    if (file)
        drov_fs_file_unref(file);
    if (old)
        drov_fs_file_unref(old);
}

// A large file the index vouches for takes a change into its own blocks
// (repo-block-in-place-write.h); FALSE: through a temporary file.
gboolean write_in_place(CheckoutJob *job, const char *full, RepoBlockFetch *bf,
                        CheckoutRequest *req)
{
    if (!job->seen_known || req->force_conflict || req->resume_offset > 0)
        return FALSE;
    RepoInPlaceTarget t = {full, &job->seen, job->seen_at, job->de->mtime};
    req->have_stat = repo_in_place_update(bf, &t, &req->stat) > 0;
    return req->have_stat;
}

// full: the checked path of the job (the checkout checks its folders
// again just before it writes).
int write_file(CheckoutContext *ctx, CheckoutJob *job, const char *full)
{
    if (job->current || check_path_invalid_on_windows(job->path, NULL))
        return 0;
    RepoCheckoutTask *task = ctx->task;
    char file_id[41];
    drov_bytes_to_hex(job->de->sha1, 20, file_id);
    if (!full)
        return REPO_CHECKOUT_FAILED;
    // A file that was not there a moment ago is held by no one, and a link
    // is not opened.
    if (!job->absent && !job->link && worktree_file_is_locked(full, ctx->worktree, FALSE)) {
        // Recorded by the collector, which owns the locked-files set.
        return 0;
    }
    gboolean locked = checkout_locked_on_server(ctx, job->path);
    if (locked)
        drov_unset_path_permission(full, FALSE);

    RepoBlockFetch bf;
    repo_block_fetch_init(&bf, ctx->mgr, task, ctx->crypt, job->path);
    bf.idle = &ctx->idle_fetchers;
    bf.shelf = ctx->shelf;
    DrovikSession *s = ctx->mgr->session;
    gint64 offset = 0;
    int block = 0;
    // Only large files resume and fetch blocks ahead; the checkout loads
    // the file object anyway, so small files (most of a tree) are not read
    // twice for nothing.
    gboolean large = job->de->size > REPO_RESUME_MIN_SIZE;
    gboolean resumable = !ctx->crypt && large;
    if (large) {
        DrovFsFile *file = job->file;
        if (file)
            drov_fs_file_ref(file);
        else
            file = drov_fs_manager_get_file(s->fs_mgr, ctx->repo_id, ctx->version, file_id);
        if (file) {
            if (resumable)
                repo_resume_point(&bf, file, full, &offset, &block);
            repo_block_fetch_ahead(&bf, file);
            drov_fs_file_unref(file);
        }
        __atomic_fetch_add(task->bytes_done, offset, __ATOMIC_RELAXED);
    }
    reuse_replaced_blocks(ctx, job, full, &bf);
    CheckoutRequest req = {};
    g_strlcpy(req.repo_id, ctx->repo_id, sizeof(req.repo_id));
    req.version = ctx->version;
    g_strlcpy(req.file_id, file_id, sizeof(req.file_id));
    req.file = job->file;
    req.worktree = ctx->worktree;
    req.in_repo_path = job->path;
    req.mode = job->de->mode;
    req.mtime = job->de->mtime;
    req.crypt = ctx->crypt;
    req.conflict_head_id = ctx->remote_head;
    req.force_conflict = job->user_changed;
    req.conflict_user = task->username ? task->username : task->email;
    req.resume_offset = offset;
    req.resume_block = block;
    req.resumable = resumable;
    req.target_absent = job->absent;
    req.expected_known = job->seen_known;
    req.expected = job->seen;
    req.expected_at = job->seen_at;
    req.expected_content = job->seen_id;
    int error_id = 0;
    int ret = write_in_place(job, full, &bf, &req)
                  ? 0
                  : drov_fs_manager_checkout_file(s->fs_mgr, s->commit_mgr, &req, &error_id,
                                                  repo_fetch_block, &bf.aux);
    if (ret == 0 && !req.conflicted)
        repo_block_shelf_add(ctx->shelf, full, bf.written);
    repo_block_fetch_finish(&bf);
    if (locked)
        drov_set_path_permission(full, DROV_PATH_PERM_RO, FALSE);
    if (ret < 0) {
        g_warning("Failed to checkout file %s.\n", full);
        if (error_id == CHECKOUT_ERROR_SIZE)
            repo_checkout_task_set_error(task, SYNC_ERR_SERVER);
        if (error_id == CHECKOUT_ERROR_TRANSFER || error_id == CHECKOUT_ERROR_SIZE)
            return REPO_CHECKOUT_TRANSFER_FAILED;
        if (error_id == CHECKOUT_ERROR_GONE)
            return REPO_CHECKOUT_PLACE_GONE;
        return error_id == CHECKOUT_ERROR_WRITE ? REPO_CHECKOUT_WRITE_FAILED
                                                : REPO_CHECKOUT_FAILED;
    }
    if (req.conflicted) {
        checkout_error(ctx, job->path, SYNC_ERR_CONCURRENT_UPDATE);
    } else if (!task->is_clone && ctx->mgr->conflict_regex) {
        GMatchInfo *match = NULL;
        if (g_regex_match(ctx->mgr->conflict_regex, job->path, (GRegexMatchFlags)0, &match)) {
            int start = 0, end = 0;
            g_match_info_fetch_pos(match, 0, &start, &end);
            g_autofree char *head = g_strndup(job->path, start);
            g_autofree char *orig = g_strconcat(head, job->path + end, NULL);
            g_message("path_conflict name : %s, orig_path : %s\n", job->path, orig);
            checkout_error(ctx, orig, SYNC_ERR_CONCURRENT_UPDATE);
        }
        g_match_info_free(match);
    }
    if (req.have_stat && !req.conflicted)
        index_fill_stat_info(job->ce, &req.stat);
    else
        refresh_entry(job->ce, full);
    return 0;
}

// The job's path and what is there (see wt_inside_path_lstat). A folder
// this checkout made held nothing when it was made: a file in it is taken
// as absent without a look (a file the user puts there meanwhile still
// stays, as the swap never replaces one it did not expect), and the
// checkout of the file checks the folders on the way just before it
// writes.
char *look_at_target(CheckoutContext *ctx, CheckoutJob *job, struct stat *st, int *err)
{
    if (!job->new_folder)
        return wt_inside_path_lstat(ctx->worktree, job->path, st, err);
    *err = ENOENT;
    return g_strconcat(ctx->worktree, "/", job->path, NULL);
}

// A clone's job may come before its file object: the worker waits for it,
// and takes it as the download parsed it when it is held. FALSE when it
// will not come.
gboolean object_arrived(CheckoutContext *ctx, CheckoutJob *job)
{
    char id[41];
    drov_bytes_to_hex(job->de->sha1, 20, id);
    DrovFsParsed got = {};
    if (repo_checkout_task_wait_object(ctx->task, id, &got) == 0) {
        job->file = got.file;
        got.file = NULL;
        drov_fs_parsed_clear(&got);  // a folder where the listing had a file
        return TRUE;
    }
    job->result = repo_checkout_task_canceled(ctx->task) ? REPO_CHECKOUT_CANCELED
                                                         : REPO_CHECKOUT_TRANSFER_FAILED;
    return FALSE;
}

void worker(gpointer data, gpointer user_data)
{
    CheckoutJob *job = (CheckoutJob *)data;
    Workers *w = (Workers *)user_data;
    CheckoutContext *ctx = w->ctx;
    job->result = 0;
    if (job->no_folder) {
        job->result = REPO_CHECKOUT_FAILED;
        job_done(w, job);
        return;
    }
    if (!job->skip && !object_arrived(ctx, job)) {
        job_done(w, job);
        return;
    }
    g_atomic_int_add(&ctx->idle_fetchers, -1);
    if (!job->skip) {
        checkout_publish(ctx, job->path, REPO_PATH_SYNCING, FALSE);
        // The confinement check's lstat of the name is its stat: no link.
        struct stat st;
        int err = 0;
        g_autofree char *full = look_at_target(ctx, job, &st, &err);
        job->absent = full && err == ENOENT;
        job->link = full && err == 0 && S_ISLNK(st.st_mode);
        gboolean write = TRUE;
        int found = full && err == 0 ? 0 : -1;
        if (found == 0 && S_ISREG(st.st_mode)) {
            DrovFSManager *fs = ctx->mgr->session->fs_mgr;
            if (!job->new_ce && !checkout_entry_is_local(ctx, job->ce) &&
                checkout_entry_unchanged(ctx, job->ce, full, &st)) {
                // Unchanged since the last sync: written unless current.
                job->seen_known = TRUE;
                job->seen = st;
                job->seen_at = g_get_real_time() / G_USEC_PER_SEC;
                memcpy(job->seen_id, job->ce->ce_id, 20);
                if (memcmp(job->ce->ce_id, job->de->sha1, 20) == 0) {
                    drovik_debug(DROVIK_DEBUG_SYNC,
                                 "wt and index are consistent. no need to checkout.\n");
                    if (st.st_mtime != job->de->mtime)
                        drov_set_file_mtime(full, job->de->mtime);
                    write = FALSE;
                }
            } else if (!job->new_ce && memcmp(job->ce->ce_id, job->de->sha1, 20) == 0) {
                // The server changed only the time: the user's edit is the
                // one change of the content. The file stays, and the entry
                // keeps the synced stat, so that the edit is committed.
                write = FALSE;
                job->current = job->kept_edit = TRUE;
            } else if (compare_file_content(fs, full, &st, job->de->sha1, ctx->crypt,
                                            ctx->version) == WT_CONTENT_SAME) {
                drovik_debug(DROVIK_DEBUG_SYNC, "update index only.\n");
                write = FALSE;
                job->keep_time = TRUE;
                job->st = st;
            } else {
                g_message("File %s is updated by user. Will checkout to conflict file later.\n",
                          full);
                job->user_changed = TRUE;
            }
            if (!write && !job->kept_edit) {
                job->current = TRUE;
                refresh_entry(job->ce, full);
            }
        }
        if (write) {
            job->result = write_file(ctx, job, full);
            if (repo_checkout_task_canceled(ctx->task)) {
                drovik_debug(DROVIK_DEBUG_SYNC, "Transfer canceled.\n");
                job->result = REPO_CHECKOUT_CANCELED;
            } else if (job->result == REPO_CHECKOUT_TRANSFER_FAILED) {
                g_warning("Transfer failed.\n");
            } else if (job->result == REPO_CHECKOUT_WRITE_FAILED) {
                g_warning("Failed to write into the worktree.\n");
            } else if (job->result == REPO_CHECKOUT_PLACE_GONE) {
                g_message("The folder of %s went while it was written; the checkout "
                          "stops and is done again after the user's change.\n", job->path);
            }
        }
    }
    g_atomic_int_inc(&ctx->idle_fetchers);
    job_done(w, job);
}

// One folder of a scheduled file, made when missing: 1 when made here, 0
// when it was there, -1 when it cannot be made or is no folder (a link
// included).
int make_folder(const char *full)
{
    if (drov_mkdir(full, 0777) == 0)
        return 1;
    // Made before, or by a worker that tries a file again meanwhile: what
    // counts is that a folder is there.
    struct stat st;
    if (drov_lstat(full, &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    g_warning("Failed to create directory %s.\n", full);
    return -1;
}

// Makes the folders of a safe path, walked once per folder of files and
// checkout (the file's own checkout checks them again just before it
// writes); *made: the file's folder was made here. 0, or -1 for a folder
// that cannot be made.
int prepare_folders(CheckoutContext *ctx, const char *path, gboolean *made)
{
    *made = FALSE;
    const char *last = strrchr(path, '/');
    if (!last)
        return 0;
    g_autofree char *dir = g_strndup(path, last - path);
    gpointer known;
    if (g_hash_table_lookup_extended(ctx->ready_dirs, dir, NULL, &known)) {
        *made = GPOINTER_TO_INT(known);
        return 0;
    }
    GString *full = g_string_new(ctx->worktree);
    int r = 0;
    for (const char *p = path; r >= 0 && p < last; p++) {
        const char *end = strchr(p, '/');
        g_string_append_c(full, '/');
        g_string_append_len(full, p, end - p);
        r = make_folder(full->str);
        p = end;
    }
    g_string_free(full, TRUE);
    if (r < 0)
        return -1;
    *made = r == 1;
    g_hash_table_insert(ctx->ready_dirs, g_steal_pointer(&dir), GINT_TO_POINTER(*made));
    return 0;
}

void schedule(Workers *w, DiffEntry *de)
{
    CheckoutContext *ctx = w->ctx;
    CheckoutJob *job = g_new0(CheckoutJob, 1);
    job->path = g_strdup(de->name);
    job->de = de;
    job->ce = entry_for(ctx, de, &job->new_ce);
    g_autofree char *other = NULL;
    if (!checkout_path_allowed(ctx, de->name, "checkout")) {
        job->skip = TRUE;
    } else if ((other = scheduled_conflict(ctx, de->name)) != NULL) {
        if (g_hash_table_add(ctx->conflict_reported, g_strdup(other))) {
            g_warning("Path %s is case conflict, skip checkout\n", other);
            checkout_error(ctx, other, SYNC_ERR_CASE_CONFLICT);
        }
        job->skip = job->case_conflict = TRUE;
    } else if (!wt_relpath_is_safe(de->name)) {
        g_warning("Refusing unsafe checkout path \"%s\".\n", de->name);
        job_free(job);
        return;
    } else if (prepare_folders(ctx, de->name, &job->new_folder) < 0) {
        // A full disk, no permission, a file of the user's in its place:
        // the file fails alone (shown, and tried again by the next
        // download) rather than the checkout ending done without it.
        job->no_folder = TRUE;
    }
    if (ctx->folds_case)
        remember_scheduled(ctx, de->name);
    if (g_hash_table_contains(w->pending, job->path)) {
        job_free(job);
        return;
    }
    g_hash_table_insert(w->pending, job->path, job);
    if (!job->skip) {
        char id[41];
        drov_bytes_to_hex(de->sha1, 20, id);
        if (GList **waiting = (GList **)g_hash_table_lookup(w->writing, id)) {
            *waiting = g_list_prepend(*waiting, job);
            w->held++;
            return;
        }
        g_hash_table_insert(w->writing, g_strdup(id), g_new0(GList *, 1));
    }
    g_thread_pool_push(w->pool, job, NULL);
}

void free_waiting(gpointer data)
{
    g_list_free(*(GList **)data);  // the jobs are pending's
    g_free(data);
}

// The job is done: the files of its content that waited for it go now.
void release_waiting(Workers *w, CheckoutJob *job)
{
    char id[41];
    drov_bytes_to_hex(job->de->sha1, 20, id);
    GList **waiting = job->skip ? NULL : (GList **)g_hash_table_lookup(w->writing, id);
    if (!waiting)
        return;
    *waiting = g_list_reverse(*waiting);
    for (GList *l = *waiting; l; l = l->next) {
        g_thread_pool_push(w->pool, l->data, NULL);
        w->held--;
    }
    g_list_free(*waiting);
    *waiting = NULL;
}

void make_empty_dir(CheckoutContext *ctx, DiffEntry *de)
{
    drovik_debug(DROVIK_DEBUG_SYNC, "Checkout empty dir %s.\n", de->name);
    gboolean is_new = FALSE;
    IndexEntry *ce = entry_for(ctx, de, &is_new);
    if (checkout_path_allowed(ctx, de->name, "checkout")) {
        g_autofree char *full = build_checkout_path(ctx->worktree, de->name,
                                                    (int)strlen(de->name));
        struct stat st;
        if (full && !(drov_stat(full, &st) == 0 && S_ISDIR(st.st_mode)) &&
            drov_mkdir(full, 0777) < 0)
            g_warning("Failed to create empty dir %s in checkout.\n", de->name);
        if (full && drov_set_file_mtime(full, de->mtime) < 0)
            g_warning("Failed to set mtime for %s.\n", full);
        if (full)
            refresh_entry(ce, full);
        checkout_publish(ctx, de->name, REPO_PATH_SYNCED, TRUE);
    }
    if (!is_new) {
        index_entry_set_mtime(ce, de->mtime);
    } else if (!(ce->ce_flags & ENTRY_REMOVE)) {
        index_add_entry(ctx->index, ce, INDEX_OPT_OK_TO_ADD | INDEX_OPT_OK_TO_REPLACE);
    } else {
        index_entry_free(ce);
    }
}

void record_result(CheckoutContext *ctx, CheckoutJob *job, gboolean *first_failure)
{
    if (job->result == REPO_CHECKOUT_FAILED) {
        char id[41];
        drov_bytes_to_hex(job->de->sha1, 20, id);
        g_ptr_array_add(ctx->failed, repo_checkout_retry_entry(id, job->path));
        if (*first_failure)
            checkout_error(ctx, job->path, SYNC_ERR_CHECKOUT_FAILED);
        else
            save_file_sync_error(ctx->mgr, ctx->repo_id, ctx->task->repo_name, job->path,
                                 SYNC_ERR_CHECKOUT_FAILED);
        *first_failure = FALSE;
    }
    // As in write_file: a file that was not there before is held by no one.
    if (!job->skip && !job->current && !job->absent && !job->link && job->result == 0 &&
        worktree_file_is_locked(job->path, ctx->worktree, FALSE)) {
        if (!locked_file_set_lookup(ctx->locked, job->path))
            checkout_error(ctx, job->path, SYNC_ERR_FILE_IN_USE);
        char id[41];
        drov_bytes_to_hex(job->de->sha1, 20, id);
        locked_file_set_add(ctx->locked, job->path, LOCKED_OP_UPDATE, job->ce->ce_mtime, id);
    }
    checkout_publish(ctx, job->path,
                     job->result == REPO_CHECKOUT_FAILED ? REPO_PATH_ERROR : REPO_PATH_SYNCED,
                     FALSE);
    // The index keeps what is on disk: an entry for a file that never
    // arrived would read as the user's deletion of it.
    if (job->result == REPO_CHECKOUT_FAILED)
        return;
    take_change(job->ce, job->de);
    // The entry must say what is on disk, or the file looks changed (and
    // is kept when the server deletes it) though it is the synced version.
    if (job->keep_time)
        index_entry_take_mtime(job->ce, &job->st);
    if (job->new_ce) {
        if (!(job->ce->ce_flags & ENTRY_REMOVE)) {
            index_add_entry(ctx->index, job->ce, INDEX_OPT_OK_TO_ADD | INDEX_OPT_OK_TO_REPLACE);
            job->ce = NULL;
        }
    } else {
        ctx->index->changed = TRUE;
    }
}

// Results the collector waits for at most before it is woken.
#define COLLECT_BATCH 64

int collect(Workers *w, int n_jobs)
{
    CheckoutContext *ctx = w->ctx;
    gboolean first_failure = TRUE;
    gint64 since_save = 0;
    for (int i = 0; i < n_jobs; i++) {
        // Jobs held for a content written first come only once its result
        // is taken here: the batch counts the others alone.
        int coming = n_jobs - i - w->held;
        auto *job = (CheckoutJob *)repo_checkout_results_pop(w->results,
                                                             (guint)CLAMP(coming, 1, COLLECT_BATCH));
        g_hash_table_remove(w->pending, job->path);
        if (ends_checkout(job->result)) {
            g_atomic_int_set(ctx->task->abort_workers, 1);
            int ret = job->result;
            job_free(job);
            return ret;
        }
        release_waiting(w, job);
        record_result(ctx, job, &first_failure);
        since_save += job->de->size;
        if (since_save >= CHECKOUT_SAVE_BYTES) {
            checkout_save_index(ctx);
            since_save = 0;
        }
        job_free(job);
    }
    return checkout_save_index(ctx) < 0 ? REPO_CHECKOUT_WRITE_FAILED : REPO_CHECKOUT_DONE;
}

}  // namespace

gboolean checkout_same_content(const IndexEntry *ce, const char *full, const struct stat *st,
                               void *data)
{
    CheckoutContext *ctx = (CheckoutContext *)data;
    return compare_file_content(ctx->mgr->session->fs_mgr, full, st, ce->ce_id, ctx->crypt,
                                ctx->version) == WT_CONTENT_SAME;
}

namespace {
int (*flush_replacement)(const char *worktree) = NULL;
}  // namespace

void repo_checkout_set_flush_for_tests(int (*flush)(const char *worktree))
{
    flush_replacement = flush;
}

// The files reach the disk before the index that describes them: after a
// power loss an entry never vouches for a file whose bytes were lost, which
// the next scan would take for the user's edit and upload. One flush of
// the file system costs less than one per file; it comes once per save.
int checkout_save_index(CheckoutContext *ctx)
{
    int flushed = flush_replacement ? flush_replacement(ctx->worktree)
                                    : drov_sync_filesystem(ctx->worktree);
    if (flushed < 0) {
        g_warning("Failed to flush the worktree %s: %s.\n", ctx->worktree, g_strerror(errno));
        return -1;
    }
    return update_index_file(ctx->index, ctx->index_path);
}

gboolean checkout_entry_is_local(CheckoutContext *ctx, const IndexEntry *ce)
{
    if (!ctx->local_ids)
        return FALSE;
    char hex[41];
    drov_bytes_to_hex(ce->ce_id, 20, hex);
    return g_hash_table_contains(ctx->local_ids, hex);
}

gboolean checkout_entry_unchanged(CheckoutContext *ctx, const IndexEntry *ce, const char *full,
                                  const struct stat *st)
{
    if ((ce->ce_mode & S_IFMT) != S_IFREG || !S_ISREG(st->st_mode))
        return FALSE;
    return wt_file_unchanged(ce, full, st, checkout_same_content, ctx);
}

gboolean checkout_path_allowed(CheckoutContext *ctx, const char *path, const char *what)
{
    int kind = 0;
    if (check_path_invalid_on_windows(path, &kind)) {
        g_warning("Path %s is invalid on Windows, skip %s\n", path, what);
        checkout_error(ctx, path, kind == 0 ? SYNC_ERR_PATH_TRAILING_SPACE_OR_PERIOD
                                            : SYNC_ERR_PATH_BAD_CHARACTERS);
        return FALSE;
    }
    // Only a file system that folds case can hold a name that differs in
    // case alone (as the scheduled paths are compared only there).
    g_autofree char *conflict = NULL;
    if (ctx->folds_case &&
        check_case_conflict_on_disk(ctx->worktree, path, &conflict, ctx->no_conflict_paths)) {
        if (g_hash_table_add(ctx->conflict_reported, g_strdup(conflict ? conflict : path))) {
            g_warning("Path %s is case conflict, skip %s\n", path, what);
            checkout_error(ctx, conflict ? conflict : path, SYNC_ERR_CASE_CONFLICT);
        }
        return FALSE;
    }
    return TRUE;
}

namespace {

void start_workers(Workers *w, CheckoutContext *ctx)
{
    *w = {ctx, repo_checkout_results_new(), NULL, g_hash_table_new(g_str_hash, g_str_equal),
          g_hash_table_new_full(g_str_hash, g_str_equal, g_free, free_waiting), 0,
          REPO_CHECKOUT_DONE};
    ctx->shelf = repo_block_shelf_new();
    g_atomic_int_set(&ctx->idle_fetchers, CHECKOUT_THREADS);
    w->pool = g_thread_pool_new(worker, w, CHECKOUT_THREADS, FALSE, NULL);
}

// A listing or a wait for the objects that failed (result): when a job
// had ended the checkout before, the objects stopped for it, and its
// result is the cause.
int stopped_by(Workers *w, int result)
{
    int first = g_atomic_int_get(&w->first_stop);
    g_atomic_int_set(w->ctx->task->abort_workers, 1);
    return first != REPO_CHECKOUT_DONE ? first : result;
}

// Once every job is scheduled (listed: the listing's result code): waits
// for the objects to be durable, collects the jobs' results into the index
// and ends the workers; a result code.
int finish_workers(Workers *w, int listed)
{
    CheckoutContext *ctx = w->ctx;
    int n_jobs = (int)g_hash_table_size(w->pending);
    int ret = REPO_CHECKOUT_DONE;
    // The workers write while the objects they read are flushed; the index
    // takes their results only once those objects are durable.
    if (listed != REPO_CHECKOUT_DONE) {
        ret = stopped_by(w, listed);
    } else if (repo_checkout_task_wait_objects(ctx->task) < 0) {
        ret = stopped_by(w, REPO_CHECKOUT_FAILED);
    } else if (n_jobs == 0) {
        if (ctx->results && checkout_save_index(ctx) < 0)
            ret = REPO_CHECKOUT_WRITE_FAILED;
    } else {
        ret = collect(w, n_jobs);
    }
    // Jobs not yet started are dropped; running ones end first.
    g_thread_pool_free(w->pool, TRUE, TRUE);
    // Jobs that ended after the collector stopped, then those never run.
    while (auto *job = (CheckoutJob *)repo_checkout_results_try_pop(w->results)) {
        g_hash_table_remove(w->pending, job->path);
        job_free(job);
    }
    GHashTableIter iter;
    gpointer value;
    g_hash_table_iter_init(&iter, w->pending);
    while (g_hash_table_iter_next(&iter, NULL, &value))
        job_free((CheckoutJob *)value);
    g_hash_table_destroy(w->pending);
    g_hash_table_destroy(w->writing);
    repo_checkout_results_free(w->results);
    g_clear_pointer(&ctx->shelf, repo_block_shelf_free);
    return ret;
}

// A listed entry of a clone's tree: owned by the results from now on.
void take_listed(CheckoutContext *ctx, DiffEntry *de, void *data)
{
    ctx->results = g_list_prepend(ctx->results, de);
    if (de->status == DIFF_STATUS_DIR_ADDED) {
        make_empty_dir(ctx, de);
        return;
    }
    __atomic_fetch_add(ctx->task->bytes_total, de->size, __ATOMIC_RELAXED);
    schedule((Workers *)data, de);
}

}  // namespace

int download_files(CheckoutContext *ctx)
{
    Workers w;
    start_workers(&w, ctx);
    for (GList *l = ctx->results; l; l = l->next) {
        DiffEntry *de = (DiffEntry *)l->data;
        if (de->status == DIFF_STATUS_ADDED || de->status == DIFF_STATUS_MODIFIED)
            schedule(&w, de);
        else if (de->status == DIFF_STATUS_DIR_ADDED)
            make_empty_dir(ctx, de);
    }
    return finish_workers(&w, REPO_CHECKOUT_DONE);
}

int download_tree(CheckoutContext *ctx, const char *root_id)
{
    Workers w;
    start_workers(&w, ctx);
    int listed = checkout_walk_arriving_tree(ctx, root_id, take_listed, &w);
    return finish_workers(&w, listed);
}

int drov_repo_checkout_locked_file(DrovRepo *repo, const char *file_id, const char *rel_path,
                                   guint32 mode, gint64 mtime, DrovikCrypt *crypt,
                                   const char *head_id, const struct stat *unchanged,
                                   gboolean *conflicted, const char *account,
                                   RepoCheckoutTask *task)
{
    DrovRepoManager *mgr = repo->manager;
    DrovikSession *s = mgr->session;
    *conflicted = FALSE;
    if (!is_object_id_valid(file_id) || !wt_relpath_is_safe(rel_path))
        return -1;
    RepoBlockFetch bf;
    repo_block_fetch_init(&bf, mgr, task, crypt, rel_path);
    gint64 offset = 0;
    int block = 0;
    gboolean resumable = FALSE;
    if (!crypt) {
        g_autofree char *full = wt_inside_path(repo->worktree, rel_path, TRUE);
        DrovFsFile *file = drov_fs_manager_get_file(s->fs_mgr, repo->id, repo->version, file_id);
        if (file && full)
            repo_resume_point(&bf, file, full, &offset, &block);
        if (file)
            resumable = file->file_size > REPO_RESUME_MIN_SIZE;
        if (file && resumable)
            repo_block_fetch_ahead(&bf, file);
        if (file)
            drov_fs_file_unref(file);
    }
    CheckoutRequest req = {};
    g_strlcpy(req.repo_id, repo->id, sizeof(req.repo_id));
    req.version = repo->version;
    g_strlcpy(req.file_id, file_id, sizeof(req.file_id));
    req.worktree = repo->worktree;
    req.in_repo_path = rel_path;
    req.mode = mode;
    req.mtime = mtime;
    req.crypt = crypt;
    req.conflict_head_id = head_id;
    // A file the caller did not find unchanged is the user's.
    req.force_conflict = unchanged == NULL;
    req.expected_known = unchanged != NULL;
    if (unchanged)
        req.expected = *unchanged;
    req.expected_at = g_get_real_time() / G_USEC_PER_SEC;
    req.conflict_user = account;
    req.resume_offset = offset;
    req.resume_block = block;
    req.resumable = resumable;
    int error_id = 0;
    int ret = drov_fs_manager_checkout_file(s->fs_mgr, s->commit_mgr, &req, &error_id,
                                            repo_fetch_block, &bf.aux);
    repo_block_fetch_finish(&bf);
    *conflicted = req.conflicted;
    return ret;
}
