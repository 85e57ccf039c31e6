#pragma once
// Branches: named pointers from a library to one of its commits ("local",
// "master"), kept in branch.db.
#include <glib.h>
#include <sqlite3.h>

struct DrovBranch {
    int ref_count;  // atomic: records are shared between threads
    char *name;
    char repo_id[37];
    char commit_id[41];
};

struct DrovBranchManager {
    char *db_path;
    sqlite3 *db;
    GMutex lock;
};

DrovBranch *drov_branch_new(const char *name, const char *repo_id,
                            const char *commit_id);
void drov_branch_ref(DrovBranch *branch);
void drov_branch_unref(DrovBranch *branch);
void drov_branch_free(DrovBranch *branch);
void drov_branch_set_commit(DrovBranch *branch, const char *commit_id);
void drov_branch_list_free(GList *blist);

// branch.db in data_dir; the database is opened by init.
DrovBranchManager *drov_branch_manager_new(const char *data_dir);
int drov_branch_manager_init(DrovBranchManager *mgr);
void drov_branch_manager_free(DrovBranchManager *mgr);

// Writes report failure (-1) so that callers never believe a head moved
// when it did not.
int drov_branch_manager_add_branch(DrovBranchManager *mgr, DrovBranch *branch);
int drov_branch_manager_update_branch(DrovBranchManager *mgr,
                                      DrovBranch *branch);
int drov_branch_manager_del_branch(DrovBranchManager *mgr, const char *repo_id,
                                   const char *name);
// "fetch_head" gives "local" when it exists, else "master".
DrovBranch *drov_branch_manager_get_branch(DrovBranchManager *mgr,
                                           const char *repo_id,
                                           const char *name);
gboolean drov_branch_manager_branch_exists(DrovBranchManager *mgr,
                                           const char *repo_id,
                                           const char *name);
GList *drov_branch_manager_get_branch_list(DrovBranchManager *mgr,
                                           const char *repo_id);
