#pragma once
// Names and paths that are never synced: built-in patterns, temporary
// files (unless "sync_extra_temp_file" is on) and the user's patterns in
// "zelvora-ignore.txt" at the top of the worktree.
#include <glib.h>

#define REPO_IGNORE_FILE "zelvora-ignore.txt"
#define REPO_NAME_MAX 255  // bytes; longer names are never synced

// The rules of one worktree for one run: the user's patterns and whether
// temporary files are synced.
struct RepoIgnoreList {
    char *worktree;
    GPtrArray *patterns;  // GPatternSpec *, matched against paths below worktree
    gboolean sync_temp_files;  // the session's "sync_extra_temp_file" at load
};

// Compiles the built-in patterns once for the process.
void repo_ignore_init(void);

// A list without patterns when the worktree has no ignore file (or an
// unreadable one).
RepoIgnoreList *load_ignore_list(const char *worktree, gboolean sync_temp_files);
void free_ignore_list(RepoIgnoreList *list);
// full_path lies inside the list's worktree; a folder is matched with a
// trailing "/".
gboolean match_ignore_list(RepoIgnoreList *list, const char *full_path);

gboolean is_default_ignored_name(const char *name);
gboolean is_temp_file_name(const char *name);
// The name rules; with dir_path (a full folder path) also the user's list.
// A NULL list: no patterns, temporary files not synced.
gboolean should_ignore_file(const char *dir_path, const char *name,
                            RepoIgnoreList *list);
// Every component of a worktree-relative path, then the user's list.
gboolean should_ignore_path(const char *worktree, const char *rel_path,
                            RepoIgnoreList *list);
// TRUE when every entry of the folder is ignored (an empty one counts).
gboolean dir_has_only_ignored_entries(const char *dir_path, RepoIgnoreList *list);
