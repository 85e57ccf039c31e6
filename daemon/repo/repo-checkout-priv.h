#pragma once
// What the steps of one checkout share.
#include <glib.h>
#include <sys/stat.h>

#include "repo-checkout.h"

struct IndexEntry;

struct WorktreeIndex;
struct DrovikCrypt;
struct RepoIgnoreList;
struct LockedFileSet;
struct DiffEntry;
struct RepoBlockShelf;

struct CheckoutContext {
    DrovRepoManager *mgr;
    RepoCheckoutTask *task;
    char repo_id[37];
    int version;
    const char *worktree;
    gboolean folds_case;
    WorktreeIndex *index;
    char *index_path;
    DrovikCrypt *crypt;
    GList *results;  // DiffEntry, in order
    char remote_head[41];
    LockedFileSet *locked;
    RepoIgnoreList *ignore;
    GHashTable *no_conflict_paths;  // tested for case conflicts on disk
    GHashTable *conflict_reported;  // case-conflict paths already reported
    GHashTable *scheduled_lower;    // lower-case scheduled path -> path
    // Workers with no file to write: a large file's blocks are fetched on
    // that many extra threads at most.
    gint idle_fetchers;
    // Contents a local commit not yet on the server wrote (repo-rebase.h);
    // NULL when there is none. Read by the workers, never changed then.
    GHashTable *local_ids;
    // Paths the checkout has listed, against the tree bounds.
    gint64 listed;
    // Blocks of the files written so far, for the files that repeat them.
    RepoBlockShelf *shelf;
    // Folders of the scheduled files, each looked at once: relative path ->
    // TRUE when the checkout made it. Collecting thread only.
    GHashTable *ready_dirs;
    // Files that failed alone (retry list entries), and whether the list
    // held any before: see repo-checkout-retry.h.
    GPtrArray *failed;
    gboolean had_retries;
};

// The index entry holds content of a local commit not yet on the server:
// the file is the user's, whatever its stat says.
gboolean checkout_entry_is_local(CheckoutContext *ctx, const IndexEntry *ce);

// Renames of one of several copies of a content: the copy without local
// work is taken as the moved one (repo-checkout-copies.cpp).
void checkout_keep_local_work_in_place(CheckoutContext *ctx);

// Path states and file sync errors of the checkout's library.
void checkout_publish(CheckoutContext *ctx, const char *path, int status, gboolean is_dir);
void checkout_error(CheckoutContext *ctx, const char *path, int err_id);
// Links and devices in the server's tree are not made; the user learns
// which (error 3, "Path is invalid").
void checkout_skip_entry(CheckoutContext *ctx, const char *path);
// The Windows-name and case-conflict checks; TRUE when the path may be
// written. Reports what it refuses (error 5, 6 or 37).
gboolean checkout_path_allowed(CheckoutContext *ctx, const char *path, const char *what);
// After path left the index: its parent becomes an empty folder entry.
void checkout_record_empty_parent(CheckoutContext *ctx, const char *path);
// Whether another user holds the server lock of path.
gboolean checkout_locked_on_server(CheckoutContext *ctx, const char *path);

// Moves a deleted folder that still holds local work to the recycle bin.
int delete_dir_with_recycle_bin(CheckoutContext *ctx, const char *path);
// The worktree file holds the content the entry recorded (a
// WtSameContentFunc; `data` is the context).
gboolean checkout_same_content(const IndexEntry *ce, const char *full, const struct stat *st,
                               void *data);
// The worktree file is what the entry recorded at the last sync: by its
// stat, or by its content when the stat cannot vouch for it.
// Flushes what the checkout wrote to the worktree's disk, then saves the
// index; 0, or -1 (nothing saved) when either failed.
int checkout_save_index(CheckoutContext *ctx);
gboolean checkout_entry_unchanged(CheckoutContext *ctx, const IndexEntry *ce, const char *full,
                                  const struct stat *st);
// A remote folder that did not load: refused (server error set) when the
// server did not send it or it is no folder, failed when the local store
// cannot read it.
int checkout_dir_failure(CheckoutContext *ctx, const char *dir_id);
// Replaces every added folder of the results with the files and empty
// folders below it, which go to the end of the list; a result code.
int checkout_expand_added_dirs(CheckoutContext *ctx);
// Prepends (in reverse tree order) the files and empty folders below the
// remote folder dir_id at path; a result code.
int checkout_list_dir(CheckoutContext *ctx, const char *dir_id, const char *path, GList **out);
// Takes one listed file or empty folder (the sink owns it then).
typedef void (*CheckoutEntrySink)(CheckoutContext *ctx, DiffEntry *de, void *data);
// Lists the tree of a clone below root_id while its objects may still
// arrive: each folder is listed once it is stored (see
// RepoCheckoutTask.wait_object), its files and empty folders handed to
// take as they are listed. The walk takes a folder's last sub-folder
// first, the order the server lists a tree in, so that it waits for the
// folders in the order they come. Within the tree bounds; a result code.
int checkout_walk_arriving_tree(CheckoutContext *ctx, const char *root_id,
                                CheckoutEntrySink take, void *data);
// Writes the new and changed files; a result code.
int download_files(CheckoutContext *ctx);
// A clone's checkout of the tree below root_id: each file goes to the
// workers as soon as its folder is listed (checkout_walk_arriving_tree),
// and a worker starts on it once its object is stored; a result code.
int download_tree(CheckoutContext *ctx, const char *root_id);
