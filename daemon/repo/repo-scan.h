#pragma once
// The steps of a commit: walking the worktree into the index and the
// change set. One scan belongs to one commit on one thread.
#include <glib.h>
#include <sys/stat.h>

#include "repo-mgr.h"

struct WorktreeIndex;
struct IndexEntry;
struct DrovikCrypt;
struct RepoIgnoreList;
struct LockedFileSet;
struct WTStatus;
struct WTEvent;

// Changed content that makes a commit stop and leave the rest for the next.
#define REPO_PARTIAL_COMMIT_SIZE ((gint64)104857600)

struct RepoScan {
    DrovRepoManager *mgr;
    DrovRepo *repo;
    const char *worktree;
    WorktreeIndex *index;
    ChangeSet *changeset;
    DrovikCrypt *crypt;
    RepoIgnoreList *ignore;
    LockedFileSet *locked;  // libraries of version 1 or more
    const char *modifier;
    gint64 total_bytes;     // changed content added so far
    GList *scanned_dirs;    // folders scanned in this run of create events
    GPtrArray *pending;     // files found changed, waiting to be indexed
    gint64 pending_bytes;
    struct IndexBatch *indexing;  // the batch being indexed meanwhile, or NULL
    struct StoreFlusher *flusher; // flushes indexed batches while the next is indexed
    const struct DrovIndexNotes *notes;  // told what indexing stores (not owned), or NULL
    GList *verify_paths;    // files added or updated in this run
    GList *rename_targets;  // new names of this run's folder renames
    gboolean drop_leftover_temps;  // a full scan: see repo-leftover-temps.h
    GHashTable *retry;      // files a checkout could not write (repo-checkout-retry.h), or NULL
};

void repo_scan_init(RepoScan *s, DrovRepo *repo, WorktreeIndex *index, ChangeSet *changeset,
                    DrovikCrypt *crypt, RepoIgnoreList *ignore, LockedFileSet *locked);
// Indexes what is still pending and frees the scan's own state.
void repo_scan_clear(RepoScan *s);
// Indexes the pending files and applies them to the index and the change
// set before it returns. Single files failing are reported, not fatal.
int repo_scan_flush(RepoScan *s);

// TRUE once the daemon's stop asked its jobs to end: the walks and the
// indexing give up, and the commit that checks it after them stops.
gboolean scan_stopping(RepoScan *s);

int scan_worktree_for_changes(RepoScan *s);
// Adds a path (the empty path: the whole worktree). With remain, files
// past the partial-commit size are queued there instead.
int add_path_to_index(RepoScan *s, const char *path, GQueue **remain);
int add_recursive(RepoScan *s, const char *path, gboolean report, GQueue **remain);
int add_remaining_files(RepoScan *s, GQueue *remain);
// Indexes a file again from its content, its entry dropped first, so that
// its blocks are stored again: an entry outlives the blocks it names once
// they were uploaded. Applied to the change set by repo_scan_flush.
int scan_index_again(RepoScan *s, const char *path);
// Drops index entries whose files are gone, below prefix ("" everything).
void remove_deleted(RepoScan *s, const char *prefix);
// Takes an index entry's file or empty folder out of the change set as
// the user saw it (see changeset_remove_seen), with the folders it leaves
// empty up to top_dir.
void scan_forget_entry(RepoScan *s, const IndexEntry *ce, const char *top_dir);
// The same for the user's deletion of path, a file or a whole folder,
// before its entries leave the index: only what the index held goes.
void scan_forget_path(RepoScan *s, const char *path);
// Before the user's new content of path goes into the change set: when
// the tree holds there a version of the server's that never reached this
// disk (its checkout failed), that version moves to a conflict name, as
// a concurrent edit's would, and the next checkout writes it there.
void scan_keep_unseen_version(RepoScan *s, const char *path);
// After path left the index: its parent becomes an empty folder entry
// when nothing synced is left in it.
void record_empty_parent(RepoScan *s, const char *path);

// Whether a file differs from its index entry; when only its time differs
// or cannot vouch for it (racily clean), the content tells, and a file
// confirmed unchanged gives its entry the new stat.
gboolean scan_file_changed(RepoScan *s, const char *path, const char *full,
                           const struct stat *st);
gboolean scan_path_writable(RepoScan *s, const char *path);
gboolean scan_locked_on_server(RepoScan *s, const char *path);
void scan_publish(RepoScan *s, const char *path, int status, gboolean is_dir);
void scan_drop_status(RepoScan *s, const char *path);
// An office lock file's document, relative to the worktree, or NULL.
char *find_office_file_path(DrovRepoManager *mgr, const char *worktree, const char *path);

// Applies the worktree monitor's queued events; events lists copies of
// the handled events for the events log.
int apply_worktree_changes_to_index(RepoScan *s, WTStatus *status, GList **events);
