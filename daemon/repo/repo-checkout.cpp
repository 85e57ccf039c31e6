// Bringing a worktree up to a downloaded commit: diff, deletions,
// renames, then the new and changed files.
#include "repo-checkout-priv.h"
#include "repo-checkout-retry.h"

#include <errno.h>
#include <string.h>

#include "common/store/branch.h"
#include "common/store/commit-mgr.h"
#include "common/store/crypt.h"
#include "common/store/fs-mgr.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "common/utils/paths.h"
#include "common/worktree/conflict-name.h"
#include "common/worktree/diff.h"
#include "common/worktree/index.h"
#include "common/worktree/wt-ops.h"
#include "common/worktree/wt-path.h"
#include "log.h"
#include "repo-db.h"
#include "repo-ignore.h"
#include "repo-locked-files.h"
#include "repo-rebase.h"
#include "repo-sync-errors.h"
#include "session.h"
#include "sync-error.h"
#include "platform/readonly-mark.h"

namespace {

// Used for a task without its own callback, so that such a checkout is never canceled.
gboolean default_canceled(void *)
{
    return FALSE;
}

// Additions of what is at path in the remote tree, in tree order; a
// result code (failed when the path is not there).
int additions_at(CheckoutContext *ctx, const char *path, const char *root_id, GList **added)
{
    // The lookup's error is dropped: a missing entry is all that counts here, and the caller
    // decides whether that ends the checkout or just drops a retry.
    DrovFSManager *fs = ctx->mgr->session->fs_mgr;
    GError *error = NULL;
    DrovFsDirent *dent = drov_fs_manager_get_dirent_by_path(fs, ctx->repo_id, ctx->version,
                                                            root_id, path, &error);
    g_clear_error(&error);
    if (!dent) {
        g_warning("Failed to find %s in repo %s\n", path, ctx->repo_id);
        return REPO_CHECKOUT_FAILED;
    }
    // The list must be empty on entry, because it is reversed as a whole at the end:
    // checkout_list_dir prepends what it finds. After a failure it may hold the entries listed so
    // far, and they are the caller's to use or free.
    int ret = REPO_CHECKOUT_DONE;
    if (S_ISDIR(dent->mode)) {
        ret = checkout_list_dir(ctx, dent->id, path, added);
    } else {
        g_autofree char *dir = g_path_get_dirname(path);
        // The entry's name is this base followed by the file's own name: "docs/a.txt" gives
        // "docs/" and a file at the top, whose dirname is ".", gives an empty base.
        g_autofree char *base = strcmp(dir, ".") == 0 ? g_strdup("") : g_strconcat(dir, "/", NULL);
        *added = g_list_prepend(*added, diff_entry_new_from_dirent(DIFF_TYPE_COMMITS, 'A', dent,
                                                                   base));
    }
    drov_fs_dirent_free(dent);
    *added = g_list_reverse(*added);
    return ret;
}

// Appends additions of what is at path in the remote tree.
int additions_for(CheckoutContext *ctx, const char *path, const char *root_id)
{
    // Entries listed before a failure are appended too, so that they are freed with the results.
    GList *added = NULL;
    int ret = additions_at(ctx, path, root_id, &added);
    ctx->results = g_list_concat(ctx->results, added);
    return ret;
}

// Turns a rename into additions of what is at its new path.
int rename_to_additions(CheckoutContext *ctx, DiffEntry *de, const char *root_id)
{
    return additions_for(ctx, de->new_name, root_id);
}

// A folder the server renamed, while a local commit not on the server yet
// deleted files in it: the files the index lacks are downloaded under the
// new name, as the server keeps them there (its move wins over the
// deletion, as it does for a deletion not committed yet).
int download_missing_below(CheckoutContext *ctx, const char *folder, const char *root_id)
{
    // Must run after the index was renamed, since the lookup uses the new names: a file found
    // there moved along and needs no download. Empty folders from the listing are dropped, as only
    // files are wanted.
    GList *added = NULL;
    int ret = additions_at(ctx, folder, root_id, &added);
    for (GList *l = added; l; l = l->next) {
        DiffEntry *de = (DiffEntry *)l->data;
        if (de->status == DIFF_STATUS_ADDED && !index_lookup_entry(ctx->index, de->name, FALSE))
            ctx->results = g_list_append(ctx->results, de);
        else
            diff_entry_free(de);
    }
    g_list_free(added);
    return ret;
}

// Files an earlier checkout could not write: each is checked out again
// while the remote tree still holds the version that failed at its path
// and the index lacks it. A path this checkout changes anyway is left to
// its diff entry; one whose version the tree no longer holds is dropped.
void add_retries(CheckoutContext *ctx, const char *root_id)
{
    g_autoptr(GHashTable) list = repo_checkout_retry_load(ctx->mgr, ctx->repo_id);
    if (!list)
        return;
    // Set even when each retry turns out to be dropped below: it makes the checkout store the list
    // again at its end, which is how entries that are done with leave it.
    ctx->had_retries = TRUE;
    // The table borrows its keys from the results and frees none of them. A rename counts by its
    // new path, since that is where the file will be.
    g_autoptr(GHashTable) changed = g_hash_table_new(g_str_hash, g_str_equal);
    for (GList *l = ctx->results; l; l = l->next) {
        DiffEntry *de = (DiffEntry *)l->data;
        g_hash_table_add(changed, de->new_name ? de->new_name : de->name);
    }
    GHashTableIter it;
    gpointer path, failed_id;
    g_hash_table_iter_init(&it, list);
    while (g_hash_table_iter_next(&it, &path, &failed_id)) {
        GList *added = NULL;
        if (g_hash_table_contains(changed, path) ||
            additions_at(ctx, (const char *)path, root_id, &added) != REPO_CHECKOUT_DONE) {
            // A path that is gone from the remote tree ends here as well. A listing that failed
            // halfway may have left entries, so the list is freed in either case.
            g_list_free_full(added, (GDestroyNotify)diff_entry_free);
            continue;
        }
        for (GList *l = added; l; l = l->next) {
            DiffEntry *de = (DiffEntry *)l->data;
            char id[41];
            drov_bytes_to_hex(de->sha1, 20, id);
            IndexEntry *ce = index_lookup_entry(ctx->index, de->name, FALSE);
            // With version A on the retry list, a tree that now holds version B at the path gives
            // no retry; with A still there, the file is added unless the index entry already has
            // A's id. The list keeps ids as 40 hex digits, the entries as 20 bytes, hence the
            // conversion above.
            if (de->status == DIFF_STATUS_ADDED && strcmp(id, (const char *)failed_id) == 0 &&
                !(ce && memcmp(ce->ce_id, de->sha1, 20) == 0))
                ctx->results = g_list_append(ctx->results, de);
            else
                diff_entry_free(de);
        }
        // Only the links are left to free: the loop gave each entry to the results or freed it.
        g_list_free(added);
    }
}

// A path for which wt_inside_path gives nothing counts as not on disk.
gboolean on_disk(CheckoutContext *ctx, const char *path)
{
    g_autofree char *full = wt_inside_path(ctx->worktree, path, TRUE);
    struct stat st;
    return full && drov_stat(full, &st) == 0;
}

// A folder is asked about as a whole. For a file the answer also takes in whether another user has
// locked it on the server.
gboolean held_by_program(CheckoutContext *ctx, const char *path, gboolean is_dir)
{
    g_autofree char *full = g_strconcat(ctx->worktree, "/", path, NULL);
    if (is_dir)
        return worktree_dir_is_locked(full, ctx->worktree);
    return worktree_file_is_locked(full, ctx->worktree, checkout_locked_on_server(ctx, path));
}

// Runs before anything on disk is changed, so that a folder or file in use stops the checkout with
// no change half made. The old path is tested, as that is the one to be moved or removed. Plain
// file deletions are not looked at: delete_file puts off a file in use by itself, through the
// locked-files set. The first path in use ends the search and is the one reported.
int check_locked_paths(CheckoutContext *ctx)
{
    for (GList *l = ctx->results; l; l = l->next) {
        DiffEntry *de = (DiffEntry *)l->data;
        if ((de->status == DIFF_STATUS_DIR_DELETED || de->status == DIFF_STATUS_DIR_RENAMED) &&
            held_by_program(ctx, de->name, TRUE)) {
            g_warning("File(s) in dir %s are locked by other program, skip rename/delete.\n",
                      de->name);
            checkout_error(ctx, de->name, SYNC_ERR_FOLDER_IN_USE);
            return REPO_CHECKOUT_FILES_LOCKED;
        }
        if (de->status == DIFF_STATUS_RENAMED && held_by_program(ctx, de->name, FALSE)) {
            g_warning("File %s is locked by other program, skip rename.\n", de->name);
            checkout_error(ctx, de->name, SYNC_ERR_FILE_IN_USE);
            return REPO_CHECKOUT_FILES_LOCKED;
        }
    }
    return REPO_CHECKOUT_DONE;
}

// Called for a file another user has locked on the server, before it is deleted or renamed, so
// that the file's permissions do not get in the way.
void make_writable(CheckoutContext *ctx, const char *path)
{
    g_autofree char *full = wt_inside_path(ctx->worktree, path, TRUE);
    if (full)
        drov_unset_path_permission(full, FALSE);
}

// Whether the index entry holds what the server's tree held at its path
// (server_id; NULL: nothing there): only then may the server's deletion
// take the file. An entry the server never had is the user's, whatever
// its stat says: a commit that missed it (out-of-date events) must not
// let a download delete it.
gboolean server_had(const IndexEntry *ce, const unsigned char *server_id)
{
    // Both ids are the 20 raw bytes, not hex.
    return server_id && memcmp(ce->ce_id, server_id, 20) == 0;
}

// server_id: the file's id in the tree the checkout comes from.
void delete_file(CheckoutContext *ctx, DiffEntry *de, const unsigned char *server_id)
{
    drovik_debug(DROVIK_DEBUG_SYNC, "Delete file %s.\n", de->name);
    IndexEntry *ce = index_lookup_entry(ctx->index, de->name, FALSE);
    // Without an index entry the file, if there is one, is not known as synced, so it is not
    // touched.
    if (!ce)
        return;
    // The index entry stays along with the file, so the file goes on being tracked as the user's.
    if (checkout_entry_is_local(ctx, ce) || !server_had(ce, server_id)) {
        g_message("%s was changed here and not uploaded yet; it stays.\n", de->name);
        return;
    }
    // For a name Windows cannot hold, nothing is tried on disk and just the index entry goes.
    if (!check_path_invalid_on_windows(de->name, NULL)) {
        if (checkout_locked_on_server(ctx, de->name))
            make_writable(ctx, de->name);
        if (held_by_program(ctx, de->name, FALSE)) {
            // The error is reported when the file is first found in use; a later checkout that
            // finds it in the set already stays quiet.
            if (!locked_file_set_lookup(ctx->locked, de->name))
                checkout_error(ctx, de->name, SYNC_ERR_FILE_IN_USE);
            // The deletion is noted in the set with the modification time from the index entry,
            // which must therefore be read before the entry is removed below.
            locked_file_set_add(ctx->locked, de->name, LOCKED_OP_DELETE, ce->ce_mtime, NULL);
        } else {
            // The file is free now, so a deletion put off earlier must not remain noted.
            locked_file_set_remove(ctx->locked, de->name, FALSE);
            if (check_case_conflict_on_disk(ctx->worktree, de->name, NULL,
                                            ctx->no_conflict_paths)) {
                g_warning("Path %s is case conflict, skip delete\n", de->name);
                checkout_error(ctx, de->name, SYNC_ERR_CASE_CONFLICT);
            } else {
                // A file the user changed since the last sync stays.
                delete_worktree_path(ctx->worktree, de->name, ce, checkout_same_content, ctx);
            }
        }
    }
    // Entry first, parent second: checkout_record_empty_parent does nothing while the index still
    // holds the path. The entry goes even when the file stayed because it was in use or in a case
    // conflict.
    index_remove_path(ctx->index, de->name, NULL);
    checkout_record_empty_parent(ctx, de->name);
}

// The files of the server's folder dir_id, by their paths below dir.
GHashTable *server_files_below(CheckoutContext *ctx, const char *dir, const char *dir_id,
                               GList **entries)
{
    // The table borrows names and ids from entries, so entries must live as long as lookups are
    // made. It has no free functions, so destroying it after them is fine.
    GHashTable *files = g_hash_table_new(g_str_hash, g_str_equal);
    g_autofree char *prefix = g_strconcat(dir, "/", NULL);
    DrovFSManager *fs = ctx->mgr->session->fs_mgr;
    // Comparing the empty tree with the folder reports each of its files as added. If that fails,
    // the files missing from the table count as not the server's in server_had, so they are kept
    // rather than deleted.
    if (diff_commit_roots(fs, ctx->repo_id, ctx->version, DROV_EMPTY_OBJECT_ID, dir_id, entries,
                          FALSE) < 0)
        g_warning("Failed to list folder %s of repo %.8s.\n", dir, ctx->repo_id);
    // The diff names files relative to the folder, while the index uses paths from the worktree's
    // root: below "docs", "a.txt" becomes "docs/a.txt". The entry takes over the new string, which
    // is also the table's key.
    for (GList *l = *entries; l; l = l->next) {
        DiffEntry *e = (DiffEntry *)l->data;
        char *full = g_strconcat(prefix, e->name, NULL);
        g_free(e->name);
        e->name = full;
        g_hash_table_insert(files, e->name, e->sha1);
    }
    return files;
}

// The files below a folder the server removed, when one of them holds a
// local change not on the server yet, or content the server's folder did
// not have there; NULL when none does.
GPtrArray *files_below_with_local_change(CheckoutContext *ctx, const char *dir,
                                         GHashTable *server_files)
{
    // The slash at the end keeps neighbors out: the prefix "docs/" matches "docs/a.txt" but not
    // "docs2/a.txt".
    g_autofree char *prefix = g_strconcat(dir, "/", NULL);
    size_t len = strlen(prefix);
    GPtrArray *below = g_ptr_array_new_with_free_func(g_free);
    gboolean local = FALSE;
    for (unsigned int i = 0; i < ctx->index->cache_nr; i++) {
        IndexEntry *ce = ctx->index->entries[i];
        if (strncmp(ce->name, prefix, len) != 0 || index_entry_is_dir(ce))
            continue;
        // Once one local file is found the tests are skipped, but the loop goes on, because the
        // caller needs all the files below and not just the changed ones.
        local = local || checkout_entry_is_local(ctx, ce) ||
                !server_had(ce, (const unsigned char *)g_hash_table_lookup(server_files,
                                                                            ce->name));
        // Paths are copied because delete_file removes index entries while the caller walks this
        // list.
        g_ptr_array_add(below, g_strdup(ce->name));
    }
    if (!local)
        g_clear_pointer(&below, g_ptr_array_unref);
    return below;
}

// Takes one of two ways. If no file below holds local work, the folder goes as a whole, through
// the recycle bin. Otherwise each file is put through delete_file, which judges it by its own id
// in the server's folder, and the folder itself is left in place for what stays.
void delete_dir(CheckoutContext *ctx, DiffEntry *de)
{
    drovik_debug(DROVIK_DEBUG_SYNC, "Delete dir %s.\n", de->name);
    char dir_id[41];
    drov_bytes_to_hex(de->sha1, 20, dir_id);
    GList *entries = NULL;
    g_autoptr(GHashTable) server_files = server_files_below(ctx, de->name, dir_id, &entries);
    GPtrArray *below = files_below_with_local_change(ctx, de->name, server_files);
    gboolean by_file = below != NULL;
    if (by_file) {
        // File by file then: the local changes stay, the rest goes.
        for (guint i = 0; i < below->len; i++) {
            const char *path = (const char *)below->pdata[i];
            // The id given here is the folder's and serves only to fill the entry: delete_file
            // reads the entry's name and takes the file's id from its last argument.
            DiffEntry *file = diff_entry_new(DIFF_TYPE_COMMITS, DIFF_STATUS_DELETED, de->sha1,
                                             path);
            delete_file(ctx, file,
                        (const unsigned char *)g_hash_table_lookup(server_files, path));
            diff_entry_free(file);
        }
        g_ptr_array_unref(below);
    }
    // Not earlier: the lookups in the loop above read names and ids that belong to these entries.
    diff_results_free(entries);
    if (by_file)
        return;
    // In these two cases nothing on disk is removed, yet the index entries below still go.
    if (check_path_invalid_on_windows(de->name, NULL)) {
        g_warning("Path %s is invalid on Windows, skip delete.\n", de->name);
    } else if (check_case_conflict_on_disk(ctx->worktree, de->name, NULL,
                                           ctx->no_conflict_paths)) {
        g_warning("Path %s is case conflict, skip delete\n", de->name);
        checkout_error(ctx, de->name, SYNC_ERR_CASE_CONFLICT);
    } else {
        delete_dir_with_recycle_bin(ctx, de->name);
    }
    index_remove_path(ctx->index, de->name, NULL);
    checkout_record_empty_parent(ctx, de->name);
}

// Moves a user's file out of the way of a rename: it keeps its content
// under a fresh "(N)" name and is committed from there.
int rename_in_worktree(CheckoutContext *ctx, const char *old_path, const char *new_path)
{
    g_autofree char *from = wt_inside_path(ctx->worktree, old_path, TRUE);
    // A source that is not there is no failure: there is nothing to move.
    if (!from || !drov_path_exists(from))
        return 0;
    g_autofree char *to = build_checkout_path(ctx->worktree, new_path, (int)strlen(new_path));
    if (!to)
        return -1;
    // Never replaces a file: if the target exists the call fails with EEXIST, and errno must be
    // read before another call can change it.
    if (drov_rename_noreplace(from, to) == 0)
        return 0;
    if (errno == EEXIST) {
        // The file in the way moves to the free name first, then the rename is tried again, still
        // without replacing, in case something new took the target in between.
        g_autofree char *aside = wt_fresh_name(to);
        if (aside && drov_rename_noreplace(to, aside) == 0) {
            g_message("Kept local file %s as %s.\n", to, aside);
            if (drov_rename_noreplace(from, to) == 0)
                return 0;
        }
    }
    g_warning("Failed to rename %s to %s: %s.\n", from, to, g_strerror(errno));
    return -1;
}

// Called when the new name cannot be checked out, so that the file or folder does not stay under a
// name the server has dropped. A folder goes through the recycle bin. A file is removed only if
// the index knows it, and the entry and the content comparison are passed along so that a changed
// file can be told apart.
void delete_old_of_conflicting_rename(CheckoutContext *ctx, DiffEntry *de)
{
    if (de->status == DIFF_STATUS_DIR_RENAMED) {
        delete_dir_with_recycle_bin(ctx, de->name);
        return;
    }
    IndexEntry *ce = index_lookup_entry(ctx->index, de->name, FALSE);
    if (ce)
        delete_worktree_path(ctx->worktree, de->name, ce, checkout_same_content, ctx);
}

// The case rules of a rename; TRUE when it must become additions.
gboolean rename_needs_addition(CheckoutContext *ctx, DiffEntry *de)
{
    // Both names are tested before anything moves, since a rename on disk would change the
    // answers. FALSE does not promise that the file was moved: it may also have been refused, or
    // the rename may have failed. The caller finds out by looking for each renamed file on disk.
    gboolean old_c = check_case_conflict_on_disk(ctx->worktree, de->name, NULL,
                                                 ctx->no_conflict_paths);
    gboolean new_c = check_case_conflict_on_disk(ctx->worktree, de->new_name, NULL,
                                                 ctx->no_conflict_paths);
    // Only where the file system folds case is a case-only rename the
    // same file; elsewhere it is an ordinary rename.
    gboolean case_only = ctx->folds_case && g_ascii_strcasecmp(de->name, de->new_name) == 0;
    if (case_only) {
        if (old_c) {
            g_warning("Path %s is renamed to %s, which has case conflict and will not be "
                      "checked out.\n", de->name, de->new_name);
            checkout_error(ctx, de->new_name, SYNC_ERR_CASE_CONFLICT);
            return FALSE;
        }
        // In a case-only rename, such as "Readme" to "README", a conflict at the new name is the
        // expected state, met by the file's old spelling, and leads to the rename on disk. Without
        // one there is no such file to rename, so the new path is downloaded.
        if (!new_c)
            return TRUE;
        rename_in_worktree(ctx, de->name, de->new_name);
        return FALSE;
    }
    // The old name was in conflict and the new one is not, so the content is fetched under the new
    // name instead of being moved from the old.
    if (old_c && !new_c) {
        g_message("Case conflict path %s is renamed to %s without case conflict, check it out\n",
                  de->name, de->new_name);
        return TRUE;
    }
    if (new_c) {
        g_warning("Path %s is renamed to %s, which has case conflict and will not be checked "
                  "out.%s\n", de->name, de->new_name, old_c ? "" : " Delete it");
        checkout_error(ctx, de->new_name, SYNC_ERR_CASE_CONFLICT);
        // With a conflict at the old name too, what lies there on disk may belong to the other
        // path, so it is left alone.
        if (!old_c)
            delete_old_of_conflicting_rename(ctx, de);
        return FALSE;
    }
    rename_in_worktree(ctx, de->name, de->new_name);
    return FALSE;
}

// What note_renamed is handed through index_rename_path's data pointer; the list owns its paths.
struct RenamedEntries {
    CheckoutContext *ctx;
    GPtrArray *missing;  // renamed files that are not on disk
};

// Called for the entries index_rename_path has renamed, so the name is already the new one. A file
// not found there is just noted: download_instead removes entries from the index, which has to
// wait until the renaming is over. Other entries are shown as synced.
void note_renamed(IndexEntry *ce, void *data)
{
    RenamedEntries *r = (RenamedEntries *)data;
    if (!index_entry_is_dir(ce) && !on_disk(r->ctx, ce->name))
        g_ptr_array_add(r->missing, g_strdup(ce->name));
    else if (!r->ctx->task->is_clone)
        checkout_publish(r->ctx, ce->name, REPO_PATH_SYNCED, index_entry_is_dir(ce));
}

// The user moved or removed a file since the last sync, in a change not
// yet committed: renamed along in the index it would name a file that is
// not there, and the next commit would upload that entry without its file.
// The renamed version is downloaded instead and the old entry goes; the
// user's own change is committed from its event.
int download_instead(CheckoutContext *ctx, const char *old_path, const char *new_path,
                     const char *root_id)
{
    // The entry must go before its parent is recorded, which is skipped while the index holds the
    // path. Old and new path may be the same, as for files found missing after a folder's rename.
    index_remove_path(ctx->index, old_path, NULL);
    checkout_record_empty_parent(ctx, old_path);
    return additions_for(ctx, new_path, root_id);
}

// Moves the path on disk, then in the index, then asks for whatever did not come along. The early
// returns above the index step are for renames that turn into downloads or cannot be done. The
// additions land at the end of the results, which download_files works through later.
int apply_rename(CheckoutContext *ctx, DiffEntry *de, const char *root_id)
{
    drovik_debug(DROVIK_DEBUG_SYNC, "Rename %s to %s.\n", de->name, de->new_name);
    int kind = 0;
    if (check_path_invalid_on_windows(de->new_name, &kind)) {
        g_warning("Path %s is invalid on Windows, skip rename.\n", de->new_name);
        checkout_error(ctx, de->new_name,
                       kind == 0 ? SYNC_ERR_PATH_TRAILING_SPACE_OR_PERIOD
                                 : SYNC_ERR_PATH_BAD_CHARACTERS);
        return REPO_CHECKOUT_DONE;
    }
    // A name Windows cannot hold offers nothing on disk to move, so the new path is downloaded.
    if (check_path_invalid_on_windows(de->name, NULL))
        return rename_to_additions(ctx, de, root_id);
    // Tested before the rename, because rename_in_worktree takes a missing source for success.
    if (!ctx->task->is_clone && !on_disk(ctx, de->name))
        return download_instead(ctx, de->name, de->new_name, root_id);
    if (checkout_locked_on_server(ctx, de->name))
        make_writable(ctx, de->name);
    if (rename_needs_addition(ctx, de))
        return rename_to_additions(ctx, de, root_id);
    RenamedEntries renamed = {ctx, g_ptr_array_new_with_free_func(g_free)};
    index_rename_path(ctx->index, de->name, de->new_name, NULL, note_renamed, &renamed);
    checkout_record_empty_parent(ctx, de->name);
    int ret = REPO_CHECKOUT_DONE;
    // The files that a local commit deleted have no index entry, so note_renamed cannot see them;
    // this finds them by comparing the server's folder with the renamed index.
    if (ctx->local_ids && de->status == DIFF_STATUS_DIR_RENAMED)
        ret = download_missing_below(ctx, de->new_name, root_id);
    for (guint i = 0; i < renamed.missing->len && ret == REPO_CHECKOUT_DONE; i++) {
        const char *path = (const char *)renamed.missing->pdata[i];
        // The index already uses the new name, so it serves as both the old and the new path.
        ret = download_instead(ctx, path, path, root_id);
    }
    g_ptr_array_free(renamed.missing, TRUE);
    return ret;
}

// A result code.
int apply_deletes_and_renames(CheckoutContext *ctx, gboolean has_local_tree,
                              const char *remote_root)
{
    // All deletions come before the first rename, so that a path the server removed is free when
    // something else is renamed to it.
    for (GList *l = ctx->results; l; l = l->next) {
        DiffEntry *de = (DiffEntry *)l->data;
        if (de->status == DIFF_STATUS_DELETED)
            delete_file(ctx, de, de->sha1);
        else if (de->status == DIFF_STATUS_DIR_DELETED && has_local_tree)
            delete_dir(ctx, de);
    }
    // The renames are gathered first because apply_rename appends to the results, and this way the
    // walk does not run on into the new entries. The entries still belong to the results, so just
    // the links are freed afterwards.
    GList *renames = NULL;
    for (GList *l = ctx->results; l; l = l->next) {
        DiffEntry *de = (DiffEntry *)l->data;
        if (de->status == DIFF_STATUS_RENAMED || de->status == DIFF_STATUS_DIR_RENAMED)
            renames = g_list_prepend(renames, de);
    }
    renames = g_list_reverse(renames);
    int ret = REPO_CHECKOUT_DONE;
    for (GList *l = renames; l && ret == REPO_CHECKOUT_DONE; l = l->next)
        ret = apply_rename(ctx, (DiffEntry *)l->data, remote_root);
    g_list_free(renames);
    return ret;
}

// Version 1 has a 16-byte key, so 32 hex digits; other versions have 32 bytes, so 64 digits. The
// iv is 16 bytes, or 32 digits. The encrypted flag is set only when both were decoded, and
// make_crypt reads it as the sign that a usable key was found.
gboolean read_stored_keys(sqlite3_stmt *stmt, void *data)
{
    DrovRepo *tmp = (DrovRepo *)data;
    const char *key = (const char *)sqlite3_column_text(stmt, 0);
    const char *iv = (const char *)sqlite3_column_text(stmt, 1);
    int key_len = tmp->enc_version == 1 ? 16 : 32;
    if (key && iv && (int)strlen(key) >= key_len * 2 && strlen(iv) >= 32 &&
        drov_hex_to_bytes(key, tmp->enc_key, key_len) == 0 &&
        drov_hex_to_bytes(iv, tmp->enc_iv, 16) == 0)
        tmp->encrypted = TRUE;
    return FALSE;
}

// The key of an encrypted remote head; -1 when none can be had.
int make_crypt(CheckoutContext *ctx, DrovRepo *repo, DrovCommit *remote)
{
    // The crypt stays unset for a library that is not encrypted, and that is success.
    if (!remote->encrypted)
        return 0;
    // The key comes from one of three places: a clone with a password unwraps the key in the
    // remote commit, a clone without one reads the key stored in the database, and any other
    // checkout uses the key the library holds in memory. The library is read in the last case
    // alone, so a clone may pass NULL for it.
    RepoCheckoutTask *task = ctx->task;
    unsigned char key[32] = {0}, iv[16] = {0};
    if (task->is_clone && task->passwd) {
        if (drovik_decrypt_repo_enc_key(remote->enc_version, task->passwd, remote->random_key,
                                        remote->salt, key, iv) < 0) {
            g_warning("Failed to decrypt repo enc key: %s\n", ctx->repo_id);
            return -1;
        }
    } else if (task->is_clone) {
        DrovRepo tmp = {};
        tmp.enc_version = remote->enc_version;
        repo_db_foreach(ctx->mgr, "SELECT key, iv FROM RepoKeys WHERE repo_id=?",
                        read_stored_keys, &tmp, {ctx->repo_id});
        if (!tmp.encrypted)
            return -1;
        memcpy(key, tmp.enc_key, 32);
        memcpy(iv, tmp.enc_iv, 16);
        memset(tmp.enc_key, 0, sizeof(tmp.enc_key));
    } else {
        memcpy(key, repo->enc_key, 32);
        memcpy(iv, repo->enc_iv, 16);
    }
    ctx->crypt = drovik_crypt_new(remote->enc_version, key, iv);
    memset(key, 0, sizeof(key));
    return 0;
}

// Must follow the deletions and renames, which can still append additions. New and changed files
// count and plain renames do not: an added file of 100 bytes, a changed one of 50 and a renamed
// one of 70 give 150.
void add_download_total(CheckoutContext *ctx)
{
    gint64 total = 0;
    for (GList *l = ctx->results; l; l = l->next) {
        DiffEntry *de = (DiffEntry *)l->data;
        if (de->status == DIFF_STATUS_ADDED || de->status == DIFF_STATUS_MODIFIED)
            total += de->size;
    }
    // Added rather than set, as the counter may be one the task's owner supplied. It is only a
    // number to show, so no ordering with other memory is needed.
    __atomic_fetch_add(ctx->task->bytes_total, total, __ATOMIC_RELAXED);
}

// Releases the branch and commits on whichever return run_checkout takes. Each may still be NULL,
// for a clone or after an early failure. The root ids used there point into these commits, so this
// must live until the checkout is over.
struct Held {
    DrovBranch *master = NULL;
    DrovCommit *local = NULL;
    DrovCommit *remote = NULL;
    ~Held()
    {
        if (master)
            drov_branch_unref(master);
        if (local)
            drov_commit_unref(local);
        if (remote)
            drov_commit_unref(remote);
    }
};

// Runs once, after every outcome, and after the failed files were saved, since it drops their
// list. The local ids are tested because they may never have been loaded, and GLib does not accept
// NULL there; the other tables are made before the checkout starts.
void context_clear(CheckoutContext *ctx)
{
    index_free(ctx->index);
    g_free(ctx->index_path);
    drovik_crypt_free(ctx->crypt);
    diff_results_free(ctx->results);
    locked_file_set_free(ctx->locked);
    free_ignore_list(ctx->ignore);
    g_hash_table_destroy(ctx->no_conflict_paths);
    g_hash_table_destroy(ctx->conflict_reported);
    g_hash_table_destroy(ctx->scheduled_lower);
    g_hash_table_destroy(ctx->ready_dirs);
    if (ctx->local_ids)
        g_hash_table_destroy(ctx->local_ids);
    g_ptr_array_unref(ctx->failed);
}

// A clone adds every path of the tree to a new worktree (files already
// there are compared, as in any checkout): it deletes and renames nothing,
// so its files are written as the tree is listed, while the download may
// still bring the objects; only the index waits for all of them.
int checkout_clone(CheckoutContext *ctx, DrovCommit *remote)
{
    // No library is passed: for a clone the key comes from the password or the database.
    if (make_crypt(ctx, NULL, remote) < 0)
        return REPO_CHECKOUT_FAILED;
    ctx->ignore = load_ignore_list(ctx->worktree, ctx->mgr->session->sync_extra_temp_file);
    ctx->locked = drov_repo_manager_load_locked_files(ctx->mgr, ctx->repo_id);
    return download_tree(ctx, remote->root_id);
}

// Everything that can refuse the checkout without touching the worktree comes first: loading, the
// diff, expanding folders, the check for files in use and the key. Then come deletions and
// renames, the saved index, and the downloads last. A clone leaves early for checkout_clone, as it
// has nothing to compare, delete or rename.
int run_checkout(CheckoutContext *ctx, const char *remote_head_id)
{
    DrovRepoManager *mgr = ctx->mgr;
    DrovikSession *s = mgr->session;
    RepoCheckoutTask *task = ctx->task;
    if (index_read_file(ctx->index, ctx->index_path, ctx->version) < 0) {
        g_warning("Failed to load index.\n");
        return REPO_CHECKOUT_FAILED;
    }
    Held held;
    DrovRepo *repo = NULL;
    if (task->is_clone) {
        ctx->worktree = task->worktree;
    } else {
        repo = drov_repo_manager_get_repo(mgr, ctx->repo_id);
        // A library the manager does not know ends the checkout as done and not as failed.
        if (!repo) {
            g_warning("Failed to get repo %.8s.\n", ctx->repo_id);
            return REPO_CHECKOUT_DONE;
        }
        held.master = drov_branch_manager_get_branch(s->branch_mgr, ctx->repo_id, "master");
        if (!held.master) {
            g_warning("Failed to get master branch for repo %.8s.\n", ctx->repo_id);
            return REPO_CHECKOUT_FAILED;
        }
        held.local = drov_commit_manager_get_commit(s->commit_mgr, ctx->repo_id, ctx->version,
                                                    held.master->commit_id);
        if (!held.local) {
            g_warning("Failed to get master head %s of repo %.8s.\n", held.master->commit_id,
                      ctx->repo_id);
            return REPO_CHECKOUT_FAILED;
        }
        ctx->worktree = repo->worktree;
    }
    if (!ctx->worktree)
        return REPO_CHECKOUT_FAILED;
    // Needed before the first index lookup and before the case rules for renames, which both
    // depend on it.
    ctx->folds_case = wt_fs_folds_case(ctx->worktree);
    ctx->index->folds_case = ctx->folds_case;
    held.remote = drov_commit_manager_get_commit(s->commit_mgr, ctx->repo_id, ctx->version,
                                                 remote_head_id);
    if (!held.remote) {
        g_warning("Failed to get remote head %s of repo %.8s.\n", remote_head_id, ctx->repo_id);
        return REPO_CHECKOUT_FAILED;
    }
    if (task->is_clone)
        return checkout_clone(ctx, held.remote);
    const char *local_root = held.local ? held.local->root_id : DROV_EMPTY_OBJECT_ID;
    GList *skipped = NULL;
    int diffed = diff_commit_roots_noting_skipped(s->fs_mgr, ctx->repo_id, ctx->version,
                                                  local_root, held.remote->root_id,
                                                  &ctx->results, &skipped, TRUE);
    // Reported before the result of the diff is looked at, so that the user learns of these paths
    // even if the diff failed.
    for (GList *p = skipped; p; p = p->next)
        checkout_skip_entry(ctx, (const char *)p->data);
    g_list_free_full(skipped, g_free);
    if (diffed < 0) {
        g_warning("Failed to diff for repo %.8s.\n", ctx->repo_id);
        // The reason for a failed diff is looked for at the remote root: if it is missing or no
        // folder the server is blamed, and if it cannot be read, the local store.
        return checkout_dir_failure(ctx, held.remote->root_id);
    }
    if (repo)
        ctx->local_ids = repo_rebase_local_ids(mgr, repo);
    // The choice between copies looks for the user's new files, leaving
    // out what the rules never sync.
    ctx->ignore = load_ignore_list(ctx->worktree, mgr->session->sync_extra_temp_file);
    checkout_keep_local_work_in_place(ctx);
    // After the diff, so that a path it already covers is not added twice, and before the folders
    // are expanded, where the results so far are counted towards the bound on listed paths.
    add_retries(ctx, held.remote->root_id);
    int ret = checkout_expand_added_dirs(ctx);
    if (ret != REPO_CHECKOUT_DONE)
        return ret;
    // Needs the complete results, and must come before the first change on disk.
    ret = check_locked_paths(ctx);
    if (ret != REPO_CHECKOUT_DONE)
        return ret;
    if (make_crypt(ctx, repo, held.remote) < 0)
        return REPO_CHECKOUT_FAILED;
    ctx->locked = drov_repo_manager_load_locked_files(mgr, ctx->repo_id);
    // A clone's worktree is new; any other is changed only by a checkout
    // recorded as under way, so that a restart resumes it.
    if (!task->is_clone && repo_checkout_task_wait_objects(task) < 0)
        return REPO_CHECKOUT_FAILED;
    gboolean has_local_tree = held.local && strcmp(local_root, DROV_EMPTY_OBJECT_ID) != 0;
    ret = apply_deletes_and_renames(ctx, has_local_tree, held.remote->root_id);
    if (ret != REPO_CHECKOUT_DONE)
        return ret;
    // Deletions and renames are already done on disk, so the index is saved before the downloads
    // begin; if those are interrupted, it still matches what was moved and removed.
    if (ctx->index->changed) {
        if (repo_checkout_task_wait_objects(task) < 0)
            return REPO_CHECKOUT_FAILED;
        if (checkout_save_index(ctx) < 0)
            return REPO_CHECKOUT_WRITE_FAILED;
    }
    add_download_total(ctx);
    return download_files(ctx);
}

}  // namespace

// The counters and the abort flag point into the task itself, so it must not be copied or moved
// afterwards; a caller may aim them at its own variables instead. The callbacks start out NULL,
// for which the functions below have defaults, so a caller sets the ones it needs after this call.
void repo_checkout_task_init(RepoCheckoutTask *task)
{
    memset(task, 0, sizeof(*task));
    task->own_error = SYNC_ERR_NONE;
    task->abort_workers = &task->own_abort;
    task->bytes_total = &task->own_total;
    task->bytes_done = &task->own_done;
    task->tx_bytes = &task->own_tx;
}

gboolean repo_checkout_task_canceled(RepoCheckoutTask *task)
{
    return (task->is_canceled ? task->is_canceled : default_canceled)(task->owner);
}

// Without a callback there is no download to wait for, and 0 lets the checkout go on.
int repo_checkout_task_wait_objects(RepoCheckoutTask *task)
{
    return task->wait_objects ? task->wait_objects(task->owner) : 0;
}

int repo_checkout_task_wait_object(RepoCheckoutTask *task, const char *id, DrovFsParsed *got)
{
    if (task->wait_object)
        return task->wait_object(task->owner, id, got);
    // Cleared so that the caller finds no parsed object and reads it from the store instead.
    if (got)
        *got = {NULL, NULL};
    return 0;
}

void repo_checkout_task_set_error(RepoCheckoutTask *task, int error)
{
    if (task->set_error)
        task->set_error(task->owner, error);
    else
        g_atomic_int_compare_and_exchange(&task->own_error, SYNC_ERR_NONE, error);
}

// Nothing is published for a clone, whichever caller asks.
void checkout_publish(CheckoutContext *ctx, const char *path, int status, gboolean is_dir)
{
    DrovRepoHooks *h = &ctx->mgr->hooks;
    if (h->set_path_status && !ctx->task->is_clone)
        h->set_path_status(h->data, ctx->repo_id, path, status, is_dir);
}

void checkout_error(CheckoutContext *ctx, const char *path, int err_id)
{
    send_file_sync_error(ctx->mgr, ctx->repo_id, ctx->task->repo_name, path, err_id);
}

// Without the hook no file counts as locked, and neither does one in any other lock state, such as
// a lock of the user's own.
gboolean checkout_locked_on_server(CheckoutContext *ctx, const char *path)
{
    DrovRepoHooks *h = &ctx->mgr->hooks;
    return h->lock_state && h->lock_state(h->data, ctx->repo_id, path) == REPO_LOCK_BY_OTHER;
}

// Call it after the path left the index. The folder that held it may now be empty, and with no
// entry of its own it would vanish from the index while still on disk. For "a/b.txt" that folder
// is "a"; a path without a slash lies in the root, which needs no entry.
void checkout_record_empty_parent(CheckoutContext *ctx, const char *path)
{
    if (index_lookup_entry(ctx->index, path, FALSE))
        return;
    const char *slash = strrchr(path, '/');
    if (!slash)
        return;
    g_autofree char *parent = g_strndup(path, slash - path);
    g_autofree char *full = wt_inside_path(ctx->worktree, parent, TRUE);
    struct stat st;
    if (full && drov_stat(full, &st) == 0 && S_ISDIR(st.st_mode))
        index_add_empty_dir(ctx->index, parent, &st);
}

int drov_repo_fetch_and_checkout(DrovRepoManager *mgr, RepoCheckoutTask *task,
                                 const char *remote_head_id)
{
    // Checked before anything is allocated, so this return has nothing to free.
    if (!is_uuid_valid(task->repo_id) || !is_object_id_valid(remote_head_id))
        return REPO_CHECKOUT_FAILED;
    CheckoutContext ctx = {};
    ctx.mgr = mgr;
    ctx.task = task;
    g_strlcpy(ctx.repo_id, task->repo_id, sizeof(ctx.repo_id));
    g_strlcpy(ctx.remote_head, remote_head_id, sizeof(ctx.remote_head));
    ctx.version = task->repo_version;
    ctx.index = index_new();
    ctx.index_path = drov_repo_manager_index_path(mgr, task->repo_id);
    ctx.no_conflict_paths = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    ctx.conflict_reported = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    ctx.scheduled_lower = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    ctx.ready_dirs = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    ctx.failed = g_ptr_array_new_with_free_func(g_free);
    int ret = run_checkout(&ctx, remote_head_id);
    // The list is replaced only by a checkout that got through, with the files that failed this
    // time; an empty list clears the old one. After any other result the stored list stays as it
    // was for the next attempt. With no retries and no failures there is nothing to write.
    if (ret == REPO_CHECKOUT_DONE && (ctx.had_retries || ctx.failed->len > 0))
        repo_checkout_retry_save(mgr, task->repo_id, ctx.failed);
    context_clear(&ctx);
    return ret;
}
