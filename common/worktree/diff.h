#pragma once
// Tree diff: one parallel walk over two or three directory trees, and the
// two-way (commit) and three-way (merge) change lists built on it.
#include <glib.h>
#include <stdint.h>

struct DrovFSManager;
struct DrovCommitManager;
struct DrovCommit;
struct DrovFsDirent;

#define DIFF_TYPE_COMMITS 'C'

#define DIFF_STATUS_ADDED 'A'
#define DIFF_STATUS_DELETED 'D'
#define DIFF_STATUS_MODIFIED 'M'
#define DIFF_STATUS_RENAMED 'R'
#define DIFF_STATUS_DIR_ADDED 'B'
#define DIFF_STATUS_DIR_DELETED 'C'
#define DIFF_STATUS_DIR_RENAMED 'E'

struct DiffEntry {
    char type;
    char status;
    int unmerged_state;
    unsigned char sha1[20];
    char *name;
    char *new_name;
    gint64 mtime;
    uint32_t mode;
    char *modifier;
    gint64 size;
};

typedef int (*DiffFileCB)(int n, const char *basedir, DrovFsDirent *files[],
                          void *data);
typedef int (*DiffDirCB)(int n, const char *basedir, DrovFsDirent *dirs[],
                         void *data, gboolean *recurse);

struct DiffOptions {
    DrovFSManager *fs_mgr;
    char store_id[37];
    int version;
    DiffFileCB file_cb;
    DiffDirCB dir_cb;
    // Entries that are neither file nor folder (links, devices); NULL: not
    // visited.
    DiffFileCB other_cb;
    void *data;
};

// Results of the two callback sets.
struct DiffData {
    GList **results;
    gboolean fold_dir_diff;
    // Paths (char *) of the new tree's links and devices that the old one
    // lacks or had otherwise; NULL: not collected.
    GList **skipped;
};

int diff_trees(int n, const char *roots[], DiffOptions *opt);

// As diff_commit_roots, and *skipped gains the paths the new tree has as
// links or devices, which no checkout makes.
int diff_commit_roots_noting_skipped(DrovFSManager *fs_mgr, const char *store_id,
                                     int version, const char *old_root,
                                     const char *new_root, GList **results,
                                     GList **skipped, gboolean fold_dir_diff);
int diff_commits(DrovFSManager *fs_mgr, DrovCommit *old_commit,
                 DrovCommit *new_commit, GList **results,
                 gboolean fold_dir_diff);
int diff_commit_roots(DrovFSManager *fs_mgr, const char *store_id, int version,
                      const char *old_root, const char *new_root,
                      GList **results, gboolean fold_dir_diff);
int diff_merge(DrovCommitManager *commit_mgr, DrovFSManager *fs_mgr,
               DrovCommit *merge, GList **results, gboolean fold_dir_diff);
int diff_merge_roots(DrovFSManager *fs_mgr, const char *store_id, int version,
                     const char *merged_root, const char *p1_root,
                     const char *p2_root, GList **results,
                     gboolean fold_dir_diff);

DiffEntry *diff_entry_new(char type, char status, const unsigned char *sha1,
                          const char *name);
DiffEntry *diff_entry_new_from_dirent(char type, char status,
                                      DrovFsDirent *dent, const char *basedir);
void diff_entry_free(DiffEntry *de);
void diff_results_free(GList *results);

void diff_resolve_renames(GList **results);
// How well a deletion at old_name fits an addition of its content at
// new_name (higher is closer); equal fits are the pairing's guess.
int diff_rename_fit(const char *old_name, const char *new_name);
void diff_resolve_empty_dirs(GList **results);
char *diff_results_to_description(GList *results);
char *diff_results_to_text(GList *results);
