#pragma once
// Files a checkout could not write while the head moved past them (no
// permission in their folder, say), kept per library with the version
// that failed: the next checkout, or a download of the same head when the
// server has nothing new, tries them again. A file that arrives, or whose
// version the head no longer holds at its path, leaves the list.
#include <glib.h>

#include "repo-mgr.h"

// Paths kept; a checkout that fails more files reports them all, and the
// rest are tried again once the server changes them.
#define CHECKOUT_RETRY_MAX 1000
// Between two downloads of an unchanged head made only to try again.
#define CHECKOUT_RETRY_SPACING_SECS 300

// One entry of the list (g_free): the file id and the path.
char *repo_checkout_retry_entry(const char *file_id, const char *path);
// Replaces the library's list with entries (empty: none left); 0 or -1.
int repo_checkout_retry_save(DrovRepoManager *mgr, const char *repo_id, GPtrArray *entries);
// Adds one entry to the list; 0 or -1.
int repo_checkout_retry_add(DrovRepoManager *mgr, const char *repo_id, const char *file_id,
                            const char *path);
// The list as path -> file id (both owned), or NULL when there is none.
GHashTable *repo_checkout_retry_load(DrovRepoManager *mgr, const char *repo_id);
