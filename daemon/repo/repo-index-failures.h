#pragma once
// Files of a library that failed to index (a full data folder, say). While
// one waits, a sync run does not end as "synchronized"; a later scan
// indexes it, and its error rows go then. Only commits touch these, one at
// a time.
#include <glib.h>

struct DrovRepo;
struct DrovRepoManager;

void repo_index_failure_add(DrovRepo *repo, const char *path);
// path was indexed: its failure and its error rows go.
void repo_index_failure_clear(DrovRepoManager *mgr, DrovRepo *repo, const char *path);
// Failures of files that are gone are dropped; TRUE when a file still waits.
gboolean repo_index_failures_waiting(DrovRepoManager *mgr, DrovRepo *repo);
void repo_index_failures_free(DrovRepo *repo);
