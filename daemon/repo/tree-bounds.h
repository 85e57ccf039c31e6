#pragma once
// What a checkout accepts of a tree the server describes. Directory
// objects can be named many times over, so a few small objects can
// describe millions of paths, or a chain of folders deeper than any path
// a worktree can hold. The defaults are far beyond any real library; tests
// lower them through the environment (read once; a value that is not a
// positive number keeps the default).
#include <glib.h>

// Paths (files and folders) one checkout lists
// (ZELVORA_MAX_TREE_ENTRIES, 2 000 000).
gint64 tree_bounds_max_entries(void);
// Folder levels below the library's root (ZELVORA_MAX_TREE_DEPTH, 1024:
// a path of that many levels is at least 2 KiB long).
int tree_bounds_max_depth(void);
