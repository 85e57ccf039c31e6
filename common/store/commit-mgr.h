#pragma once
// The commit manager: stores, loads and walks commits in the "commits"
// object store.
#include "common/store/commit.h"
#include "common/store/obj-store.h"

struct DrovCommitManager {
    DrovObjStore *obj_store;
};

// Return FALSE to report a failure; set *stop to skip this commit's parents.
typedef gboolean (*CommitTraverseFunc)(DrovCommit *commit, void *data,
                                       gboolean *stop);

// The store lives under data_dir; NULL when it cannot be created.
DrovCommitManager *drov_commit_manager_new(const char *data_dir);
int drov_commit_manager_init(DrovCommitManager *mgr);
void drov_commit_manager_free(DrovCommitManager *mgr);

// Flushes the file system first, so the blocks and fs objects a commit names
// reach the disk before it does; then writes the commit durably.
int drov_commit_manager_add_commit(DrovCommitManager *mgr, DrovCommit *commit);
// As add_commit when written lists everything the commit names that may
// not be on the disk yet: only those files are flushed first.
int drov_commit_manager_add_commit_after(DrovCommitManager *mgr,
                                         DrovCommit *commit,
                                         DrovFlushList *written);
DrovCommit *drov_commit_manager_get_commit(DrovCommitManager *mgr,
                                           const char *repo_id, int version,
                                           const char *id);
// Tries version 1, then version 0.
DrovCommit *drov_commit_manager_get_commit_compatible(DrovCommitManager *mgr,
                                                      const char *repo_id,
                                                      const char *id);
void drov_commit_manager_del_commit(DrovCommitManager *mgr,
                                    const char *repo_id, int version,
                                    const char *id);
gboolean drov_commit_manager_commit_exists(DrovCommitManager *mgr,
                                           const char *repo_id, int version,
                                           const char *id);

// Newest first by ctime. Missing parents fail the walk (unless skip_errors).
gboolean drov_commit_manager_traverse_commit_tree(
    DrovCommitManager *mgr, const char *repo_id, int version,
    const char *head, CommitTraverseFunc func, void *data,
    gboolean skip_errors);
// Passes silently over missing parents.
gboolean drov_commit_manager_traverse_commit_tree_truncated(
    DrovCommitManager *mgr, const char *repo_id, int version,
    const char *head, CommitTraverseFunc func, void *data,
    gboolean skip_errors);
// Stops after limit commits when limit > 0.
gboolean drov_commit_manager_traverse_commit_tree_with_limit(
    DrovCommitManager *mgr, const char *repo_id, int version,
    const char *head, CommitTraverseFunc func, int limit, void *data,
    gboolean skip_errors);
