// Walking the worktree into the index and the change set. Changed files
// are collected first and then indexed together on the indexing pool,
// which stores many small files much faster than one after another.
#include "repo-scan.h"
#include "repo-checkout-retry.h"
#include "repo-index-failures.h"
#include "repo-leftover-temps.h"

#include <errno.h>
#include <string.h>

#include "common/store/fs-mgr.h"
#include "common/store/index-pool.h"
#include "common/utils/dir-walk.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "common/worktree/change-set.h"
#include "common/worktree/index.h"
#include "common/worktree/wt-ops.h"
#include "job-mgr.h"
#include "log.h"
#include "repo-ignore.h"
#include "repo-locked-files.h"
#include "repo-perms.h"
#include "repo-sync-errors.h"
#include "session.h"
#include "store-flusher.h"
#include "sync-error.h"

namespace {

// Batches are indexed once they hold this many files or bytes.
#define PENDING_FILES_MAX 1024
#define PENDING_BYTES_MAX ((gint64)256 * 1024 * 1024)

struct PendingFile {
    char *path;
    char *full;
    struct stat st;
    // The version the index knows at the path, whose blocks the server
    // holds (or the store, until its commit is uploaded): the new content's
    // blocks that it has are not stored again. "" none.
    char held_id[41];
};

void pending_file_free(PendingFile *f)
{
    g_free(f->path);
    g_free(f->full);
    g_free(f);
}

// index_add_file asks its callback for the id of the file it adds; the
// ids were computed by the pool just before.
thread_local const uint8_t *t_file_id;

int precomputed_id(const char *, int, const char *, unsigned char sha1[20], DrovikCrypt *,
                   gboolean)
{
    if (!t_file_id)
        return -1;
    memcpy(sha1, t_file_id, 20);
    return 0;
}

char *join(const char *dir, const char *name)
{
    return *dir ? g_strconcat(dir, "/", name, NULL) : g_strdup(name);
}

char *full_path(RepoScan *s, const char *path)
{
    return *path ? g_strconcat(s->worktree, "/", path, NULL) : g_strdup(s->worktree);
}

gboolean dir_scanned(RepoScan *s, const char *path)
{
    for (GList *l = s->scanned_dirs; l; l = l->next) {
        const char *dir = (const char *)l->data;
        size_t n = strlen(dir);
        if (strcmp(path, dir) == 0 ||
            (n == 0 && *path) || (strncmp(path, dir, n) == 0 && path[n] == '/'))
            return TRUE;
    }
    return FALSE;
}

void report_index_error(RepoScan *s, const char *path)
{
    repo_index_failure_add(s->repo, path);
    send_file_sync_error(s->mgr, s->repo->id, s->repo->name, path, SYNC_ERR_INDEXING);
}

// TRUE when the file needs (re)indexing.
gboolean file_changed(RepoScan *s, const char *path, const struct stat *st)
{
    IndexEntry *ce = index_lookup_entry(s->index, path, FALSE);
    return !ce || index_entry_stage(ce) != 0 || (ce->ce_flags & ENTRY_REMOVE) ||
           index_entry_match_stat(ce, st, 0) != 0;
}

void apply_indexed(RepoScan *s, PendingFile *f, const DrovIndexFile *result);

}  // namespace

// A batch of files indexed on the indexing pool while the walk goes on;
// its results are applied on the walking thread, which alone touches the
// index and the change set.
struct IndexBatch {
    RepoScan *scan;
    GPtrArray *files;  // PendingFile
    DrovIndexFile *results;
    GThread *thread;
};

namespace {

gpointer index_batch(gpointer data)
{
    IndexBatch *b = (IndexBatch *)data;
    DrovikSession *session = b->scan->mgr->session;
    drov_fs_manager_index_files_noted(session->fs_mgr, b->scan->repo->id,
                                      b->scan->repo->version, b->results, b->files->len,
                                      b->scan->crypt, TRUE, !session->disable_block_hash,
                                      INDEX_POOL_THREADS, b->scan->notes);
    return NULL;
}

// Waits for the batch being indexed; NULL when there is none.
IndexBatch *take_indexed(RepoScan *s)
{
    IndexBatch *b = s->indexing;
    if (!b)
        return NULL;
    s->indexing = NULL;
    if (b->thread)
        g_thread_join(b->thread);
    else
        index_batch(b);
    return b;
}

void apply_batch(RepoScan *s, IndexBatch *b)
{
    if (!b)
        return;
    for (guint i = 0; i < b->files->len; i++)
        apply_indexed(s, (PendingFile *)b->files->pdata[i], &b->results[i]);
    g_ptr_array_free(b->files, TRUE);
    g_free(b->results);
    g_free(b);
}

// Waits for the batch being indexed and applies it.
void finish_batch(RepoScan *s)
{
    apply_batch(s, take_indexed(s));
}

// What the batches before wrote goes to the disk while the next one is
// indexed, instead of all of it in the flush before the commit.
void flush_indexed(RepoScan *s)
{
    if (!s->notes || !s->notes->written)
        return;
    if (!s->flusher)
        s->flusher = store_flusher_new(s->notes->written);
    if (s->flusher)
        store_flusher_request(s->flusher);
}

void stop_flushing(RepoScan *s)
{
    store_flusher_free(s->flusher);
    s->flusher = NULL;
}

// Hands the pending files to the pool and goes on walking. The batch
// before this one is applied while the pool indexes this one: the pool
// only reads the files and writes the store, the walking thread alone
// touches the index and the change set.
void start_batch(RepoScan *s)
{
    IndexBatch *done = take_indexed(s);
    // A commit that stops indexes nothing more: its pending files wait for
    // the next one.
    if (s->pending->len == 0 || scan_stopping(s)) {
        apply_batch(s, done);
        return;
    }
    if (done)
        flush_indexed(s);
    IndexBatch *b = g_new0(IndexBatch, 1);
    b->scan = s;
    b->files = s->pending;
    s->pending = g_ptr_array_new_with_free_func((GDestroyNotify)pending_file_free);
    s->pending_bytes = 0;
    b->results = g_new0(DrovIndexFile, b->files->len);
    for (guint i = 0; i < b->files->len; i++) {
        PendingFile *f = (PendingFile *)b->files->pdata[i];
        b->results[i].path = f->full;
        b->results[i].held_id = f->held_id[0] ? f->held_id : NULL;
    }
    // Without a thread the batch is indexed when it is finished.
    b->thread = g_thread_try_new("repo-index", index_batch, b, NULL);
    s->indexing = b;
    apply_batch(s, done);
}

// The content the index recorded at path at the last commit or checkout,
// into id; "" when there is none to rely on (a conflict stage, an entry
// being removed, no regular file).
void held_content(RepoScan *s, const char *path, char id[41])
{
    id[0] = 0;
    IndexEntry *ce = index_lookup_entry(s->index, path, FALSE);
    if (ce && index_entry_stage(ce) == 0 && !(ce->ce_flags & ENTRY_REMOVE) &&
        S_ISREG(ce->ce_mode))
        drov_bytes_to_hex(ce->ce_id, 20, id);
}

// held: whether the blocks of the version the index knows at path may be
// taken as held (see PendingFile.held_id).
void queue_for_indexing(RepoScan *s, const char *path, const char *full, const struct stat *st,
                        gboolean held = TRUE)
{
    PendingFile *f = g_new0(PendingFile, 1);
    if (held)
        held_content(s, path, f->held_id);
    f->path = g_strdup(path);
    f->full = g_strdup(full);
    f->st = *st;
    g_ptr_array_add(s->pending, f);
    s->pending_bytes += st->st_size;
    if (s->pending->len >= PENDING_FILES_MAX || s->pending_bytes >= PENDING_BYTES_MAX)
        start_batch(s);
}

void apply_indexed(RepoScan *s, PendingFile *f, const DrovIndexFile *result)
{
    drovik_debug(DROVIK_DEBUG_SYNC, "Indexed %s (%" G_GINT64_FORMAT " bytes).\n", f->path,
                 (gint64)f->st.st_size);
    if (result->result < 0) {
        g_warning("Failed to index file %s.\n", f->full);
        scan_publish(s, f->path, REPO_PATH_ERROR, FALSE);
        if (drov_path_exists(f->full))
            report_index_error(s, f->path);
        return;
    }
    gboolean added = FALSE;
    t_file_id = result->sha1;
    int ret = index_add_file(s->repo->id, s->repo->version, s->index, f->path, f->full, &f->st,
                             s->crypt, precomputed_id, s->modifier, &added);
    t_file_id = NULL;
    if (ret < 0) {
        scan_publish(s, f->path, REPO_PATH_ERROR, FALSE);
        return;
    }
    repo_index_failure_clear(s->mgr, s->repo, f->path);
    if (!added) {
        scan_publish(s, f->path, REPO_PATH_SYNCED, FALSE);
        return;
    }
    IndexEntry *ce = index_lookup_entry(s->index, f->path, FALSE);
    if (ce && s->changeset) {
        scan_keep_unseen_version(s, f->path);
        changeset_apply_change(s->changeset, 'A', ce->ce_id, &f->st, s->modifier, f->path, NULL);
    }
    s->verify_paths = g_list_prepend(s->verify_paths, g_strdup(f->path));
}

// Files whose content the user cannot change here are left out; a change
// of the user's that therefore cannot be uploaded is reported.
gboolean skip_unwritable(RepoScan *s, const char *path, const char *full, const struct stat *st,
                         gboolean report)
{
    gboolean writable = scan_path_writable(s, path);
    gboolean locked = scan_locked_on_server(s, path);
    // A file left out is never indexed, so its content is what confirms a
    // racily clean entry here.
    gboolean changed = writable && !locked ? file_changed(s, path, st)
                                           : scan_file_changed(s, path, full, st);
    if (report && !changed)
        scan_publish(s, path, REPO_PATH_SYNCED, FALSE);
    else if (report && writable && !locked)
        scan_publish(s, path, REPO_PATH_SYNCING, FALSE);
    if (changed && !writable)
        send_file_sync_error(s->mgr, s->repo->id, s->repo->name, path,
                             SYNC_ERR_WRITE_IN_READONLY);
    return !writable || locked;
}

// FALSE when the locked-files set says the file must wait.
gboolean locked_file_allows(RepoScan *s, const char *path, const struct stat *st)
{
    LockedFile *lf = locked_file_set_lookup(s->locked, path);
    if (!lf)
        return TRUE;
    if (strcmp(lf->operation, LOCKED_OP_UPDATE) == 0)
        return FALSE;
    if (lf->old_mtime == (gint64)st->st_mtime)
        return FALSE;
    locked_file_set_remove(s->locked, path, FALSE);
    return TRUE;
}

int add_file(RepoScan *s, const char *path, const char *full, const struct stat *st,
             gboolean report, GQueue **remain)
{
    if (skip_unwritable(s, path, full, st, report))
        return 0;
    if (!locked_file_allows(s, path, st))
        return 0;
    if (remain && *remain) {
        s->total_bytes += st->st_size;
        g_queue_push_tail(*remain, g_strdup(path));
        return 0;
    }
    if (!file_changed(s, path, st)) {
        scan_publish(s, path, REPO_PATH_SYNCED, FALSE);
        return 0;
    }
    queue_for_indexing(s, path, full, st);
    s->total_bytes += st->st_size;
    if (remain && s->total_bytes >= REPO_PARTIAL_COMMIT_SIZE)
        *remain = g_queue_new();
    return 0;
}

struct FolderWalk {
    RepoScan *s;
    const char *path;
    const char *full;
    gboolean report;
    gboolean ignored;
    GQueue **remain;
    int counted;
};

void walk_ignored(RepoScan *s, const char *path, const char *full);

int folder_entry(const char *dir, const char *name, void *data, gboolean *)
{
    FolderWalk *w = (FolderWalk *)data;
    RepoScan *s = w->s;
    g_autofree char *path = join(w->path, name);
    g_autofree char *full = g_strconcat(dir, "/", name, NULL);
    gboolean ignored = should_ignore_file(dir, name, s->ignore);
    if (ignored && s->drop_leftover_temps)
        scan_drop_leftover_temp(s, path, full);
    if (ignored || w->ignored) {
        if (w->report) {
            struct stat st;
            if (drov_stat(full, &st) == 0 && S_ISDIR(st.st_mode))
                walk_ignored(s, path, full);
            else
                scan_publish(s, path, REPO_PATH_IGNORED, FALSE);
        }
        return 0;
    }
    struct stat st;
    if (drov_stat(full, &st) < 0) {
        g_warning("Failed to stat %s.\n", full);
        scan_publish(s, path, REPO_PATH_ERROR, FALSE);
        return 0;
    }
    if (S_ISDIR(st.st_mode)) {
        add_recursive(s, path, w->report, w->remain);
    } else if (S_ISREG(st.st_mode)) {
        add_file(s, path, full, &st, w->report, w->remain);
    } else {
        drov_note_skipped_link(full);
        return 0;
    }
    w->counted++;
    return 0;
}

void walk_ignored(RepoScan *s, const char *path, const char *full)
{
    FolderWalk w = {s, path, full, TRUE, TRUE, NULL, 0};
    drov_traverse_directory(full, folder_entry, &w);
    scan_publish(s, path, REPO_PATH_IGNORED, TRUE);
}

gboolean parent_is_documents(const char *full)
{
    g_autofree char *parent = g_path_get_dirname(full);
    g_autofree char *base = g_path_get_basename(parent);
    return strcmp(base, "Documents") == 0;
}

int collect_name(const char *, const char *name, void *data, gboolean *)
{
    g_ptr_array_add((GPtrArray *)data, g_strdup(name));
    return 0;
}

gint compare_names(gconstpointer a, gconstpointer b)
{
    return strcmp(*(const char *const *)a, *(const char *const *)b);
}

// Entries are visited in name order, so that the index, which is kept
// sorted, grows at its end instead of moving its entries for every file.
int walk_sorted(const char *full, FolderWalk *w)
{
    GPtrArray *names = g_ptr_array_new_with_free_func(g_free);
    int n = drov_traverse_directory(full, collect_name, names);
    if (n >= 0) {
        g_ptr_array_sort(names, compare_names);
        gboolean stop = FALSE;
        for (guint i = 0; i < names->len && !scan_stopping(w->s); i++)
            folder_entry(full, (const char *)names->pdata[i], w, &stop);
    }
    g_ptr_array_free(names, TRUE);
    return n;
}

int add_folder(RepoScan *s, const char *path, const char *full, const struct stat *st,
               gboolean report, GQueue **remain)
{
    FolderWalk w = {s, path, full, report, FALSE, remain, 0};
    int n = walk_sorted(full, &w);
    if (n < 0) {
        scan_publish(s, path, REPO_PATH_ERROR, TRUE);
        if (!parent_is_documents(full))
            report_index_error(s, path);
        return 0;
    }
    gboolean writable = *path && scan_path_writable(s, path);
    if (report && n == 0) {
        if (index_lookup_entry(s->index, path, FALSE))
            scan_publish(s, path, REPO_PATH_SYNCED, TRUE);
        else if (writable)
            scan_publish(s, path, REPO_PATH_SYNCING, TRUE);
    }
    if (w.counted > 0 || !*path || !writable)
        return 0;
    if (remain && *remain) {
        g_queue_push_tail(*remain, g_strdup(path));
        return 0;
    }
    if (index_add_empty_dir(s->index, path, st) == 1 && s->changeset)
        changeset_apply_change(s->changeset, 'B', NULL, st, s->modifier, path, NULL);
    return 0;
}

}  // namespace

gboolean scan_stopping(RepoScan *s)
{
    return drov_job_manager_stopping(s->mgr->session->job_mgr);
}

void repo_scan_init(RepoScan *s, DrovRepo *repo, WorktreeIndex *index, ChangeSet *changeset,
                    DrovikCrypt *crypt, RepoIgnoreList *ignore, LockedFileSet *locked)
{
    memset(s, 0, sizeof(*s));
    s->mgr = repo->manager;
    s->repo = repo;
    s->worktree = repo->worktree;
    s->index = index;
    s->changeset = changeset;
    s->crypt = crypt;
    s->ignore = ignore;
    s->locked = locked;
    s->modifier = repo->email ? repo->email : "unknown";
    s->pending = g_ptr_array_new_with_free_func((GDestroyNotify)pending_file_free);
    s->retry = repo_checkout_retry_load(s->mgr, repo->id);
}

void repo_scan_clear(RepoScan *s)
{
    finish_batch(s);
    stop_flushing(s);
    g_list_free_full(s->scanned_dirs, g_free);
    s->scanned_dirs = NULL;
    g_list_free_full(s->verify_paths, g_free);
    s->verify_paths = NULL;
    g_list_free_full(s->rename_targets, g_free);
    s->rename_targets = NULL;
    if (s->pending)
        g_ptr_array_free(s->pending, TRUE);
    s->pending = NULL;
    if (s->retry)
        g_hash_table_destroy(s->retry);
    s->retry = NULL;
}

int repo_scan_flush(RepoScan *s)
{
    start_batch(s);
    finish_batch(s);
    stop_flushing(s);
    return 0;
}

namespace {

gboolean scan_same_content(const IndexEntry *ce, const char *full, const struct stat *st,
                           void *data)
{
    RepoScan *s = (RepoScan *)data;
    return compare_file_content(s->mgr->session->fs_mgr, full, st, ce->ce_id, s->crypt,
                                s->repo->version) == WT_CONTENT_SAME;
}

}  // namespace

gboolean scan_file_changed(RepoScan *s, const char *path, const char *full,
                           const struct stat *st)
{
    if (!file_changed(s, path, st))
        return FALSE;
    IndexEntry *ce = index_lookup_entry(s->index, path, FALSE);
    if (!ce || index_entry_stage(ce) != 0 || (ce->ce_flags & ENTRY_REMOVE) ||
        !wt_file_unchanged(ce, full, st, scan_same_content, s))
        return TRUE;
    // Confirmed: the entry takes the stat (and stops being racy once the
    // file has been left alone long enough).
    index_fill_stat_info(ce, st);
    s->index->changed = TRUE;
    return FALSE;
}

gboolean scan_path_writable(RepoScan *s, const char *path)
{
    return is_path_writable(s->mgr, s->repo->id, s->repo->is_readonly, path);
}

gboolean scan_locked_on_server(RepoScan *s, const char *path)
{
    DrovRepoHooks *h = &s->mgr->hooks;
    return h->lock_state && h->lock_state(h->data, s->repo->id, path) == REPO_LOCK_BY_OTHER;
}

void scan_publish(RepoScan *s, const char *path, int status, gboolean is_dir)
{
    DrovRepoHooks *h = &s->mgr->hooks;
    if (h->set_path_status)
        h->set_path_status(h->data, s->repo->id, path, status, is_dir);
}

void scan_drop_status(RepoScan *s, const char *path)
{
    DrovRepoHooks *h = &s->mgr->hooks;
    if (h->drop_path_status)
        h->drop_path_status(h->data, s->repo->id, path);
}

int add_recursive(RepoScan *s, const char *path, gboolean report, GQueue **remain)
{
    g_autofree char *full = full_path(s, path);
    struct stat st;
    if (drov_stat(full, &st) < 0) {
        g_warning("Failed to stat %s.\n", full);
        scan_publish(s, path, REPO_PATH_ERROR, FALSE);
        return -1;
    }
    if (S_ISREG(st.st_mode))
        return add_file(s, path, full, &st, report, remain);
    if (S_ISDIR(st.st_mode))
        return add_folder(s, path, full, &st, report, remain);
    drov_note_skipped_link(full);
    return 0;
}

int add_path_to_index(RepoScan *s, const char *path, GQueue **remain)
{
    if (!*path) {
        remove_deleted(s, "");
        return add_recursive(s, "", TRUE, remain);
    }
    if (dir_scanned(s, path)) {
        drovik_debug(DROVIK_DEBUG_SYNC, "%s has been scanned before, skip adding.\n", path);
        return 0;
    }
    if (should_ignore_path(s->worktree, path, s->ignore))
        return 0;
    g_autofree char *full = full_path(s, path);
    struct stat st;
    if (drov_stat(full, &st) < 0) {
        if (errno != ENOENT)
            report_index_error(s, path);
        g_warning("Failed to stat %s: %s.\n", full, g_strerror(errno));
        return -1;
    }
    if (S_ISDIR(st.st_mode))
        s->scanned_dirs = g_list_prepend(s->scanned_dirs, g_strdup(path));
    return add_recursive(s, path, FALSE, remain);
}

int add_remaining_files(RepoScan *s, GQueue *remain)
{
    while (s->total_bytes < REPO_PARTIAL_COMMIT_SIZE && !g_queue_is_empty(remain)) {
        g_autofree char *path = (char *)g_queue_pop_head(remain);
        g_autofree char *full = full_path(s, path);
        struct stat st;
        if (drov_stat(full, &st) < 0) {
            g_warning("Failed to stat %s: %s.\n", full, g_strerror(errno));
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            if (file_changed(s, path, &st)) {
                queue_for_indexing(s, path, full, &st);
                s->total_bytes += st.st_size;
            } else {
                scan_publish(s, path, REPO_PATH_SYNCED, FALSE);
            }
        } else if (S_ISDIR(st.st_mode) && dir_has_only_ignored_entries(full, s->ignore)) {
            if (index_add_empty_dir(s->index, path, &st) == 1 && s->changeset)
                changeset_apply_change(s->changeset, 'B', NULL, &st, s->modifier, path, NULL);
        }
    }
    return repo_scan_flush(s);
}

int scan_index_again(RepoScan *s, const char *path)
{
    g_autofree char *full = full_path(s, path);
    struct stat st;
    if (drov_lstat(full, &st) < 0 || !S_ISREG(st.st_mode))
        return -1;
    if (skip_unwritable(s, path, full, &st, FALSE) || !locked_file_allows(s, path, &st))
        return 0;
    // Its blocks are stored again: they went with the upload.
    index_remove_file(s->index, path);
    queue_for_indexing(s, path, full, &st, FALSE);
    s->total_bytes += st.st_size;
    return 0;
}

int scan_worktree_for_changes(RepoScan *s)
{
    s->drop_leftover_temps = TRUE;
    remove_deleted(s, "");
    int ret = add_recursive(s, "", FALSE, NULL);
    repo_scan_flush(s);
    return ret;
}
