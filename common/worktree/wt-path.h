#pragma once
// Checks that keep worktree operations inside the worktree: names from
// directory objects, paths from peers and modifiers are outside input.
#include <glib.h>
#include <sys/stat.h>

// One path component: not empty, ".", ".." and without '/' or '\\'.
gboolean wt_name_is_safe(const char *name);
// A relative '/'-separated path of safe components.
gboolean wt_relpath_is_safe(const char *path);
// 0 when relpath is safe and no existing component of worktree/relpath is
// a symbolic link (the last component too when check_last), else -1 with
// errno set. Stops at the first missing component: nothing below exists.
int wt_check_inside(const char *worktree, const char *relpath,
                    gboolean check_last);
// "<worktree>/<relpath>" after wt_check_inside; NULL when refused.
char *wt_inside_path(const char *worktree, const char *relpath,
                     gboolean check_last);
// wt_inside_path without check_last that also leaves the folder holding
// the last component unchecked when that folder is inside the worktree
// (*folder_left): the caller checks it as it opens a file in it with
// O_NOFOLLOW (a link there fails the open), or with wt_check_folder.
char *wt_inside_path_but_folder(const char *worktree, const char *relpath,
                                gboolean *folder_left);
// 0 unless the folder holding path is a symbolic link: -1 with errno
// ELOOP then, logged.
int wt_check_folder(const char *path);
// wt_inside_path with check_last that also tells what is at the path: *err
// 0 and *st from lstat, or *err the errno of the lstat that failed, ENOENT
// when nothing is there. A link on the way is refused; a link at the path
// itself is reported (S_ISLNK), for the caller to leave alone.
char *wt_inside_path_lstat(const char *worktree, const char *relpath,
                           struct stat *st, int *err);
// A modifier fit to go into a file name: separators and control
// characters become '_', at most 64 bytes of whole UTF-8 characters.
char *wt_clean_modifier(const char *modifier);
// TRUE when the file system holding dir treats names differing only in
// letter case as the same file.
gboolean wt_fs_folds_case(const char *dir);
