#pragma once
// The manager's background threads: removal of deleted stores, office
// files locked on the server while they are open, and the one-time check
// for blocks encrypted with an all-zero key.
#include <glib.h>

#include "repo-mgr.h"

// A library created on the server after this time (2026-01-01 UTC) was
// never written with an all-zero key.
#define REPO_ENC_CHECK_CUTOFF 1767225600LL

struct OfficeLockRequest {
    char repo_id[37];
    char *path;  // the document, relative to the worktree
    gboolean lock;
};

void repo_threads_start(DrovRepoManager *mgr);
// Ends the threads and waits for them (before the manager is freed).
void repo_threads_stop(DrovRepoManager *mgr);
// The default pause: returns early when the manager stops.
void repo_thread_sleep(DrovRepoManager *mgr, unsigned int seconds);

// One pass of the cleanup thread over the deleted-store folder.
void repo_cleanup_deleted_stores(DrovRepoManager *mgr);

void repo_queue_office_lock(DrovRepoManager *mgr, const char *repo_id, const char *path,
                            gboolean lock);
void repo_handle_office_request(DrovRepoManager *mgr, OfficeLockRequest *req);
void office_lock_request_free(OfficeLockRequest *req);

gboolean repo_created_after_cutoff(DrovRepoManager *mgr, const char *repo_id);
// The encrypted-block check of one library; 0 when the walk ended.
int check_repo_enc_blocks(DrovRepoManager *mgr, DrovRepo *repo);
// The check thread's pass over every library (after its pause).
void repo_check_enc_repos(DrovRepoManager *mgr);
