// One commit of local changes: index, change set, new tree, commit object.
#include "repo-commit.h"

#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/store/block-mgr.h"
#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "common/store/crypt.h"
#include "common/store/flush-list.h"
#include "common/store/fs-mgr.h"
#include "common/store/index-blocks.h"
#include "common/store/obj-batch.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "common/utils/text.h"
#include "common/worktree/change-set.h"
#include "common/worktree/diff.h"
#include "common/worktree/index.h"
#include "common/worktree/wt-monitor.h"
#include "common/worktree/wt-ops.h"
#include "common/worktree/wt-path.h"
#include "env-settings.h"
#include "http-upload-early.h"
#include "log.h"
#include "repo-ignore.h"
#include "repo-locked-files.h"
#include "repo-rebase.h"
#include "repo-scan.h"
#include "rpc-errors.h"
#include "session.h"
#include "zelvora-version.h"

namespace {

// Everything one commit holds, released whatever the outcome.
struct CommitRun {
    DrovRepo *repo;
    WorktreeIndex *index = NULL;
    ChangeSet *changeset = NULL;
    DrovikCrypt *crypt = NULL;
    LockedFileSet *locked = NULL;
    RepoIgnoreList *ignore = NULL;
    DrovCommit *head = NULL;
    GList *events = NULL;
    RepoScan scan = {};
    gboolean scan_ready = FALSE;
    // Blocks and fs objects this commit stored: flushed before it is written.
    DrovFlushList *written = drov_flush_list_new();
    DrovIndexNotes notes = {written, NULL, NULL, NULL, NULL, NULL, NULL};
    EarlyUpload *early = NULL;

    explicit CommitRun(DrovRepo *r) : repo(r) {}
    ~CommitRun()
    {
        if (scan_ready)
            repo_scan_clear(&scan);
        int sent = early_upload_finish(early);
        if (sent > 0)
            drovik_debug(DROVIK_DEBUG_TRANSFER, "%d blocks of %.8s were sent while indexing.\n",
                         sent, repo->id);
        drov_flush_list_free(written);
        drov_obj_batch_close(notes.fs_objects);
        drov_obj_batch_close(notes.blocks);
        repo->changeset = NULL;
        changeset_free(changeset);
        index_free(index);
        drovik_crypt_free(crypt);
        locked_file_set_free(locked);
        free_ignore_list(ignore);
        if (head)
            drov_commit_unref(head);
        g_list_free_full(events, (GDestroyNotify)wt_event_free);
    }
};

void copy_encryption(DrovRepo *repo, DrovCommit *commit)
{
    commit->encrypted = TRUE;
    commit->enc_version = repo->enc_version;
    gboolean hashed = repo->pwd_hash_algo != NULL;
    if (repo->enc_version >= 2)
        commit->random_key = g_strdup(repo->random_key);
    if (repo->enc_version >= 3)
        commit->salt = g_strdup(repo->salt);
    if (hashed) {
        commit->pwd_hash = g_strdup(repo->pwd_hash);
        commit->pwd_hash_algo = g_strdup(repo->pwd_hash_algo);
        commit->pwd_hash_params = g_strdup(repo->pwd_hash_params);
    } else {
        commit->magic = g_strdup(repo->magic);
    }
}

// Writes the commit once what it names is flushed, and moves the head
// branch to it; the new id or NULL.
char *commit_tree(DrovRepo *repo, const char *root_id, const char *desc, DrovFlushList *written)
{
    DrovikSession *s = repo->manager->session;
    DrovCommit *commit = drov_commit_new(NULL, repo->id, root_id,
                                         repo->email ? repo->email : "unknown", s->client_id,
                                         desc, 0);
    commit->parent_id = g_strdup(repo->head->commit_id);
    commit->device_name = drovik_session_dup_client_name(s);
    commit->client_version = g_strdup(ZELVORA_PROTOCOL_CLIENT_VERSION);
    commit->repo_name = g_strdup(repo->name);
    commit->repo_desc = g_strdup(repo->desc);
    if (repo->encrypted)
        copy_encryption(repo, commit);
    commit->no_local_history = repo->no_local_history;
    commit->version = repo->version;
    char *id = NULL;
    if (drov_commit_manager_add_commit_after(s->commit_mgr, commit, written) == 0) {
        drov_branch_set_commit(repo->head, commit->commit_id);
        if (drov_branch_manager_update_branch(s->branch_mgr, repo->head) == 0) {
            id = g_strdup(commit->commit_id);
            drov_bounded_copy(repo->root_id, root_id, sizeof(repo->root_id));
            repo->last_modify = commit->ctime;
        }
    }
    drov_commit_unref(commit);
    return id;
}

void block_stored(const char *block_id, void *data)
{
    early_upload_add((EarlyUpload *)data, block_id);
}

// Smaller blocks (small files, the ends of files) go through the store as
// before: taking those of 10,000 small files saved eight system calls a
// file but no CPU (the sending threads' frees of buffers the indexing
// threads allocated cost as much in page faults and arena locks), and the
// commit then waited for their sends instead of overlapping them with the
// upload's fs objects.
const int kTakeMin = 64 * 1024;

gboolean take_block(const char *block_id, DrovBlockOffer *offer, void *data)
{
    return offer->len >= kTakeMin && early_upload_take((EarlyUpload *)data, block_id, offer);
}

// A block taken for the early sends that did not reach the server goes
// where indexing would have put it.
int keep_block(const char *block_id, const void *bytes, int len, void *data)
{
    CommitRun *run = (CommitRun *)data;
    DrovRepo *repo = run->repo;
    return drov_index_store_block(repo->manager->session->fs_mgr, &run->notes, repo->id,
                                  repo->version, block_id, bytes, len);
}

// What the early sends may hold in memory: EARLY_UPLOAD_HOLD_BYTES, or
// ZELVORA_UPLOAD_HOLD_KB KiB (at most 1 GiB), which tests and measurements
// set.
gsize early_hold_budget(void)
{
    gint64 kb = drov_env_positive("ZELVORA_UPLOAD_HOLD_KB", EARLY_UPLOAD_HOLD_BYTES / 1024);
    return (gsize)MIN(kb, (gint64)1 << 20) * 1024;
}

gboolean commit_stopping(void *data)
{
    return scan_stopping((RepoScan *)data);
}

// The blocks this commit makes go to the server as they are made, when
// the library can upload (the upload after the commit sends the rest):
// from memory, never stored, while what is held for them stays within
// the early upload's budget, and from the store past it.
void send_blocks_early(CommitRun &run)
{
    DrovRepo *repo = run.repo;
    HttpTxManager *tx = repo->manager->session->http_tx_mgr;
    if (!tx || !repo->token || !repo->effective_host || repo->is_readonly || repo->version <= 0)
        return;
    g_autofree char *host = g_strdup(repo->effective_host);
    g_autofree char *token = g_strdup(repo->token);
    HttpTxUploadArgs a = {};
    a.repo_id = repo->id;
    a.repo_version = repo->version;
    a.host = host;
    a.token = token;
    a.use_fileserver_port = repo->use_fileserver_port;
    a.repo_name = repo->name;
    run.early = early_upload_start(tx, &a);
    if (run.early) {
        run.notes.block_stored = block_stored;
        run.notes.take_block = take_block;
        run.notes.data = run.early;
        early_upload_hold(run.early, early_hold_budget(), keep_block, &run);
        run.notes.buffers = early_upload_buffers(run.early);
    }
}

void log_events(DrovRepo *repo, const char *commit_id, GList *events)
{
    if (!events)
        return;
    GString *text = g_string_new(NULL);
    g_string_append_printf(text, "%s %s %s\n", repo->name, repo->id, commit_id);
    int n = 1;
    for (GList *l = events; l; l = l->next, n++) {
        WTEvent *e = (WTEvent *)l->data;
        g_string_append_printf(text, "[event %d] %s, %s %s\n", n, wt_event_type_name(e->type),
                               e->path ? e->path : "", e->new_path ? e->new_path : "");
    }
    drovik_event_message(text->str);
    g_string_free(text, TRUE);
}

void verify_unchanged(CommitRun &run)
{
    for (GList *l = run.scan.verify_paths; l; l = l->next) {
        const char *path = (const char *)l->data;
        IndexEntry *ce = index_lookup_entry(run.index, path, FALSE);
        if (!ce)
            continue;
        g_message("checking %s in changeset.\n", path);
        changeset_verify_entry(run.changeset, path, ce->ce_id, ce->ce_mode, ce->ce_mtime);
    }
}

int save_index(CommitRun &run)
{
    g_autofree char *path = drov_repo_manager_index_path(run.repo->manager, run.repo->id);
    return update_index_file(run.index, path);
}

// After a full scan the index holds what is in the worktree. A file it
// holds that the tree lacks was taken out by an event that was not the
// user's: it is indexed again and goes back in, so that nothing on disk
// stays unsynced while the library says it is synchronized. Returns how
// many went back.
int put_back_indexed_files(CommitRun &run)
{
    std::vector<std::string> missing;
    for (unsigned int i = 0; i < run.index->cache_nr; i++) {
        IndexEntry *ce = run.index->entries[i];
        if (!S_ISREG(ce->ce_mode) || changeset_has_path(run.changeset, ce->name) ||
            should_ignore_path(run.repo->worktree, ce->name, run.ignore) ||
            !scan_path_writable(&run.scan, ce->name))
            continue;
        g_warning("%s is indexed in %s(%.8s) but not in its tree: it is added back.\n", ce->name,
                  run.repo->name, run.repo->id);
        missing.emplace_back(ce->name);
    }
    for (const std::string &path : missing)
        scan_index_again(&run.scan, path.c_str());
    if (!missing.empty())
        repo_scan_flush(&run.scan);
    return (int)missing.size();
}

// Files the new tree deletes that are still in the worktree. Such a
// deletion comes from an event that was not the user's or is out of date
// (a folder a download renamed twice, a file made again since): the file
// is added back, and no deletion of a file that is there reaches the
// server. root is replaced when anything was added back.
void keep_files_that_are_there(CommitRun &run, char **root)
{
    DrovRepo *repo = run.repo;
    DrovFSManager *fs = repo->manager->session->fs_mgr;
    GList *results = NULL;
    if (diff_commit_roots(fs, repo->id, repo->version, run.head->root_id, *root, &results,
                          FALSE) < 0)
        return;
    std::vector<std::string> kept;
    for (GList *l = results; l; l = l->next) {
        DiffEntry *de = (DiffEntry *)l->data;
        if (de->status != DIFF_STATUS_DELETED)
            continue;
        struct stat st;
        g_autofree char *full = wt_inside_path(repo->worktree, de->name, TRUE);
        if (!full || drov_lstat(full, &st) < 0 || !S_ISREG(st.st_mode) ||
            should_ignore_path(repo->worktree, de->name, run.ignore))
            continue;
        g_warning("%s is in the worktree of %s(%.8s): its deletion is not committed.\n",
                  de->name, repo->name, repo->id);
        kept.emplace_back(de->name);
    }
    diff_results_free(results);
    // Indexed again from the disk: the index may know the file unchanged
    // (a scan would skip it) while its blocks are gone since its upload.
    for (const std::string &path : kept)
        scan_index_again(&run.scan, path.c_str());
    if (kept.empty() || repo_scan_flush(&run.scan) < 0)
        return;
    if (char *again = changeset_commit_tree(run.changeset)) {
        g_free(*root);
        *root = again;
    }
}

WTStatus *worktree_status(DrovRepo *repo)
{
    DrovWTMonitor *monitor = repo->manager->session->wt_monitor;
    return monitor ? drov_wt_monitor_get_worktree_status(monitor, repo->id) : NULL;
}

int collect_changes(CommitRun &run, gboolean full_scan)
{
    DrovRepo *repo = run.repo;
    if (full_scan) {
        if (scan_worktree_for_changes(&run.scan) < 0) {
            g_warning("Failed to scan worktree for changes.\n");
            return -1;
        }
        return 0;
    }
    WTStatus *status = worktree_status(repo);
    if (!status) {
        g_warning("Can't find worktree status for repo %s(%.8s).\n", repo->name, repo->id);
        return -1;
    }
    int ret = apply_worktree_changes_to_index(&run.scan, status, &run.events);
    wt_status_unref(status);
    if (ret < 0)
        g_warning("Failed to apply worktree changes to index.\n");
    return ret;
}

// The daemon is stopping: the walk may have ended early, so nothing of this
// run is written and the library stays at its head; the next start's scan
// commits the changes.
gboolean stopped_by_daemon(CommitRun &run, GError **error)
{
    if (!scan_stopping(&run.scan))
        return FALSE;
    g_message("The commit of %s(%.8s) ends for the daemon's stop.\n", run.repo->name,
              run.repo->id);
    g_set_error(error, DROVIK_DOMAIN, DROVIK_ERR_GENERAL, "Stopped");
    return TRUE;
}

}  // namespace

gint64 drov_repo_note_full_scan(DrovRepo *repo)
{
    WTStatus *status = worktree_status(repo);
    if (!status)
        return 0;
    // The monitor reads the kernel's notifications before it answers a
    // command.
    drov_wt_monitor_refresh_repo(repo->manager->session->wt_monitor, repo->id);
    wt_status_unref(status);
    return g_get_monotonic_time();
}

void drov_repo_full_scan_done(DrovRepo *repo, gint64 began)
{
    WTStatus *status = worktree_status(repo);
    if (!status)
        return;
    if (began > status->scan_began)
        status->scan_began = began;
    wt_status_unref(status);
}

char *drov_repo_index_commit(DrovRepo *repo, gboolean full_scan, gboolean skip_verify,
                             GError **error)
{
    DrovRepoManager *mgr = repo->manager;
    DrovikSession *s = mgr->session;
    if (!repo->head) {
        g_warning("Head for repo '%s'(%.8s) is not set.\n", repo->name, repo->id);
        return NULL;
    }
    if (drov_repo_check_worktree(repo) < 0)
        return NULL;

    CommitRun run(repo);
    run.index = index_new();
    run.index->folds_case = wt_fs_folds_case(repo->worktree);
    g_autofree char *index_path = drov_repo_manager_index_path(mgr, repo->id);
    if (index_read_file(run.index, index_path, repo->version) < 0) {
        g_warning("Failed to load index.\n");
        g_set_error(error, DROVIK_DOMAIN, DROVIK_ERR_INTERNAL, "Internal data structure error");
        return NULL;
    }
    run.head = drov_commit_manager_get_commit(s->commit_mgr, repo->id, repo->version,
                                              repo->head->commit_id);
    if (!run.head) {
        g_warning("Head commit %s for repo %s not found\n", repo->head->commit_id, repo->id);
        g_set_error(error, DROVIK_DOMAIN, DROVIK_ERR_INTERNAL, "Data corrupt");
        return NULL;
    }
    run.changeset = changeset_new(s->fs_mgr, repo->id, repo->version, run.head->root_id);
    if (!run.changeset) {
        g_set_error(error, DROVIK_DOMAIN, DROVIK_ERR_INTERNAL, "Internal data structure error");
        return NULL;
    }
    run.changeset->folds_case = run.index->folds_case;
    run.changeset->written = run.written;
    repo->changeset = run.changeset;
    if (repo->encrypted)
        run.crypt = drovik_crypt_new(repo->enc_version, repo->enc_key, repo->enc_iv);
    if (repo->version > 0)
        run.locked = drov_repo_manager_load_locked_files(mgr, repo->id);
    run.ignore = load_ignore_list(repo->worktree, mgr->session->sync_extra_temp_file);
    repo_scan_init(&run.scan, repo, run.index, run.changeset, run.crypt, run.ignore, run.locked);
    // NULL (logged): each file object is written by its path instead.
    run.notes.fs_objects = drov_obj_batch_open(s->fs_mgr->obj_store, repo->id, repo->version);
    run.notes.blocks = drov_block_manager_open_batch(s->block_mgr, repo->id);
    send_blocks_early(run);
    run.scan.notes = &run.notes;
    run.scan_ready = TRUE;

    // The refused local commit came before the changes made since: it is
    // replayed first, so that a folder renamed since takes along what the
    // commit left of it (and no file it deleted).
    gboolean rebasing = repo_rebase_due(mgr, repo);
    int carried = rebasing ? repo_rebase_replay(mgr, repo, run.index, run.changeset,
                                                run.head->root_id)
                           : 0;
    if (carried < 0) {
        g_set_error(error, DROVIK_DOMAIN, DROVIK_ERR_INTERNAL, "Failed to carry local changes");
        return NULL;
    }
    int collected = collect_changes(run, full_scan);
    if (stopped_by_daemon(run, error))
        return NULL;
    if (collected < 0) {
        g_set_error(error, DROVIK_DOMAIN, DROVIK_ERR_GENERAL, "Failed to add");
        return NULL;
    }
    int put_back = full_scan ? put_back_indexed_files(run) : 0;
    if (!run.index->changed && carried == 0 && put_back == 0) {
        if (rebasing)
            repo_rebase_end(mgr, repo->id);
        return NULL;
    }

    g_autofree char *root = changeset_commit_tree(run.changeset);
    if (!root) {
        g_warning("Create commit tree failed for repo %s\n", repo->id);
        g_set_error(error, DROVIK_DOMAIN, DROVIK_ERR_GENERAL, "Failed to generate commit");
        return NULL;
    }
    keep_files_that_are_there(run, &root);
    if (stopped_by_daemon(run, error))
        return NULL;
    if (strcmp(root, run.head->root_id) == 0) {
        g_message("No change to the fs tree of repo %s\n", repo->id);
        if (!skip_verify && !full_scan)
            verify_unchanged(run);
        if (save_index(run) == 0 && rebasing)
            repo_rebase_end(mgr, repo->id);
        return NULL;
    }
    GList *results = NULL;
    diff_commit_roots(s->fs_mgr, repo->id, repo->version, run.head->root_id, root, &results,
                      TRUE);
    g_autofree char *desc = diff_results_to_description(results);
    diff_results_free(results);

    // Every block the commit names is on the server or in the store (and
    // noted for the flush) before the commit is written.
    if (early_upload_settle(run.early, commit_stopping, &run.scan) < 0) {
        g_set_error(error, DROVIK_DOMAIN, DROVIK_ERR_INTERNAL, "Failed to store blocks");
        return NULL;
    }
    if (stopped_by_daemon(run, error))
        return NULL;
    char *commit_id = commit_tree(repo, root, desc ? desc : "", run.written);
    if (!commit_id) {
        g_warning("Failed to save commit file\n");
        g_set_error(error, DROVIK_DOMAIN, DROVIK_ERR_INTERNAL, "Internal error");
        return NULL;
    }
    log_events(repo, commit_id, run.events);
    if (save_index(run) < 0) {
        g_free(commit_id);
        g_set_error(error, DROVIK_DOMAIN, DROVIK_ERR_INTERNAL, "Internal error");
        return NULL;
    }
    if (rebasing)
        repo_rebase_end(mgr, repo->id);
    g_signal_emit_by_name(s, "repo-committed", repo);
    return commit_id;
}
