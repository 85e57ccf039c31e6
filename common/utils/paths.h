#pragma once
// Path names: the daemon's paths are UTF-8 with '/' separators.
#include <glib.h>

// The form of a path handed to the operating system. On this system that is
// the path itself; returns a new copy (g_free).
char *drov_win32_long_path(const char *path);

// The name as stored under the worktree: a copy of the first len bytes of
// name when worktree/name exists, NULL otherwise. There are no short
// (8.3) names here, so nothing needs expanding.
char *drov_get_long_path(const char *worktree, const char *name, int len);

// '~' at the start becomes the home directory; trailing '/' and '\\' are
// removed. NULL when the result would exceed DROV_PATH_MAX bytes.
#define DROV_PATH_MAX 4096
char *drov_expand_path(const char *path);

// Copy with one trailing '/' removed.
char *drov_strip_trailing_slash(const char *str);

// TRUE when some component of a '/'-separated relative path cannot exist on
// Windows (kind 0: ends in ' ' or '.'; kind 1: "." / ".." or a forbidden
// character). Kind is written only when it is not NULL.
gboolean check_path_invalid_on_windows(const char *path, int *kind);

// TRUE when the last component of some prefix of path differs only in case
// from the name stored on disk. conflict_path (optional) receives a copy of
// that prefix; no_conflict_paths (a set of strings, g_str_hash, owning its
// keys) remembers prefixes already found clean.
gboolean check_case_conflict_on_disk(const char *worktree, const char *path,
                                     char **conflict_path,
                                     GHashTable *no_conflict_paths);

// TRUE when the first len bytes of name are one path component that is
// safe to join to a folder: not empty, not "." or "..", and without '/',
// '\\' or NUL. name need not be NUL-terminated.
gboolean drov_name_is_component(const char *name, size_t len);

// Copy of the text before the first '/', NULL when there is none.
char *drov_leading_component(const char *path);

// Copy beginning with '/' and without trailing '/' ("/" stays "/").
char *drov_rooted_path(const char *path);

// "<dir>/<first two chars of id>/<rest of id>" into buf; -1 when it does not fit.
int drov_fanout_path(char *buf, size_t size, const char *dir, const char *id);

// Creates dir and its 256 subdirectories "00" to "ff".
int drov_make_fanout_dirs(const char *dir);

// Name longer than 4 bytes ending in ".eml" ignoring case.
gboolean is_eml_file(const char *name);
