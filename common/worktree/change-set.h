#pragma once
// A library's directory tree as of its head commit, edited path by path
// during a commit pass and written back as new directory objects.
#include <glib.h>
#include <stdint.h>
#include <sys/stat.h>

struct DrovFSManager;
struct DrovFlushList;
struct ChangeSetDir;

struct ChangeSetDirent {
    uint32_t mode;
    char id[41];
    char *name;
    gint64 mtime;
    char *modifier;
    gint64 size;
    ChangeSetDir *subdir;
};

struct ChangeSetDir {
    int version;
    char dir_id[41];
    GHashTable *dents;        // name -> ChangeSetDirent (owned)
    GHashTable *lower_dents;  // lower-case name -> the same dirent
};

struct ChangeSet {
    DrovFSManager *fs_mgr;
    char repo_id[37];
    ChangeSetDir *root;
    GRegex *case_conflict_pattern;
    // Set by the owner when the worktree folds letter case: only then is
    // a new spelling of an existing name a rename of it.
    gboolean folds_case;
    // Set by the owner: the folder objects the commit names are noted
    // here for its flush.
    DrovFlushList *written;
};

ChangeSet *changeset_new(DrovFSManager *fs_mgr, const char *repo_id,
                         int version, const char *root_id);
void changeset_free(ChangeSet *changeset);

void changeset_apply_change(ChangeSet *changeset, char status,
                            const unsigned char *sha1, const struct stat *st,
                            const char *modifier, const char *path,
                            const char *new_path);
void changeset_add_path(ChangeSet *changeset, const unsigned char *sha1,
                        const struct stat *st, const char *modifier,
                        const char *path, ChangeSetDirent *moving);
ChangeSetDirent *changeset_delete_dirent(ChangeSet *changeset, const char *path,
                                         gboolean *parent_empty);
// Whether the tree as edited so far has an entry at path (loads the
// folders on the way).
gboolean changeset_has_path(ChangeSet *changeset, const char *path);
void changeset_remove_path(ChangeSet *changeset, char status, const char *path,
                           gboolean remove_empty_parents, const char *top_dir);
// Removes path as the user saw it: a file only while the tree holds the
// version seen_id, a folder only once nothing is left in it. A newer
// version that never reached the worktree (its checkout failed) stays,
// with its folder, as it does when a commit is carried over a newer head.
void changeset_remove_seen(ChangeSet *changeset, const char *path,
                           const unsigned char *seen_id,
                           gboolean remove_empty_parents, const char *top_dir);
gboolean changeset_verify_entry(ChangeSet *changeset, const char *path,
                                const unsigned char *sha1, uint32_t mode,
                                gint64 mtime);
// The new root id (g_free), or NULL when a directory could not be saved.
char *changeset_commit_tree(ChangeSet *changeset);

void changeset_dirent_free(ChangeSetDirent *dent);
