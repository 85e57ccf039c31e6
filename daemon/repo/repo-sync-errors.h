#pragma once
// File sync errors: one row per library and path in FileSyncError, listed
// by the GUI client, and a "sync.error" notification the first time each
// (library, path, error) is recorded in this run.
#include <glib.h>

#include "repo-mgr.h"

// Records the error (path NULL: the whole library); 0 or -1.
int save_file_sync_error(DrovRepoManager *mgr, const char *repo_id, const char *repo_name,
                         const char *path, int err_id);
// Records it, sets it as the error of the library's sync task and
// notifies the client unless this error was already announced. Without
// a name the library must be known, else nothing happens.
void send_file_sync_error(DrovRepoManager *mgr, const char *repo_id, const char *repo_name,
                          const char *path, int err_id);
// Newest first: a list of DrovikFileSyncError records.
GList *drov_repo_manager_get_file_sync_errors(DrovRepoManager *mgr, int offset, int limit);
int drov_repo_manager_del_file_sync_error_by_id(DrovRepoManager *mgr, int id);
// The rows of one path's error err_id.
int del_file_sync_error(DrovRepoManager *mgr, const char *repo_id, const char *path, int err_id);
// A library's errors with err_id, or all of them for a negative err_id.
int drov_repo_manager_del_repo_file_sync_errors(DrovRepoManager *mgr, const char *repo_id,
                                                int err_id);

void repo_notified_error_free(gpointer entry);

// The body of a sync error report (JSON text, g_free).
char *sync_error_report_body(const char *domain, const char *block_id, const char *file_path,
                             const char *repo_id, const char *user_name,
                             const char *device_name);
// Posts a report when the configuration key "sync_error_report_url" names
// an HTTPS endpoint; off (nothing sent) by default. Runs on the caller's
// thread.
void report_sync_error(DrovRepoManager *mgr, const char *block_id, const char *file_path,
                       const char *repo_id, const char *user_name, const char *device_name,
                       const char *domain);
