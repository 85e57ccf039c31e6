#pragma once
// Small operations on a library's worktree used by checkout and commit.
#include <glib.h>
#include <stdint.h>
#include <sys/stat.h>

struct DrovikCrypt;
struct DrovFSManager;
struct IndexEntry;
struct WorktreeIndex;

// The repository manager's built-in ignore test, so that a folder holding
// only such files can still be removed. Unset: nothing counts as ignored.
typedef gboolean (*WtIgnoredNameFunc)(const char *name);
void wt_ops_set_ignored_name_func(WtIgnoredNameFunc func);

// worktree + "/" + name with the folders on the way created; NULL when the
// name is unsafe or a folder on the way is a link or cannot be made.
char *build_checkout_path(const char *worktree, const char *name, int len);
// Whether the file at `full` holds the content `ce` recorded.
typedef gboolean (*WtSameContentFunc)(const IndexEntry *ce, const char *full,
                                      const struct stat *st, void *data);
// Whether the worktree file (st from drov_stat, as the index records it)
// is still the version `ce` recorded: by its stat, or by its content
// through `same` when only its time differs or cannot vouch for it (racily
// clean). Without `same` such a file counts as changed.
gboolean wt_file_unchanged(const IndexEntry *ce, const char *full, const struct stat *st,
                           WtSameContentFunc same, void *data);
// Removes `name`: a folder when `ce` is NULL or a folder entry, else a file
// still as `ce` recorded it (wt_file_unchanged; mail files always go).
// 0 removed or nothing to remove; -1 kept (changed by the user) or failed.
int delete_worktree_path(const char *worktree, const char *name, const IndexEntry *ce,
                         WtSameContentFunc same, void *data);
int worktree_remove_dir(const char *path);

// Outcome of a content comparison: an unreadable file is neither.
enum {
    WT_CONTENT_SAME = 0,
    WT_CONTENT_DIFFERENT = 1,
    WT_CONTENT_ERROR = -1,
};
int compare_file_content(DrovFSManager *fs_mgr, const char *path,
                         const struct stat *st, const unsigned char *file_id,
                         DrovikCrypt *crypt, int repo_version);

// Other programs cannot hold files exclusively here: always FALSE.
gboolean worktree_file_is_locked(const char *path, const char *worktree,
                                 gboolean for_reading);
gboolean worktree_dir_is_locked(const char *path, const char *worktree);

// Writes the index through "<path>.shadow" and renames it into place.
int update_index_file(WorktreeIndex *index, const char *index_path);
