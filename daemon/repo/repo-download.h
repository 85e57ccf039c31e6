#pragma once
// The local half of a download, which the sync and clone managers hand the
// transfer manager as the download's step once the commit and its objects
// are stored: the checkout of the commit, then the update of the library's
// head (for a clone, the library and its branches are made). Job thread.
#include "repo-mgr.h"

struct HttpTxTask;

// The step (data: the repository manager); its outcome is the task's error.
void repo_download_checkout(HttpTxTask *task, void *repo_mgr);

// What follows a checkout that ended with result (a REPO_CHECKOUT_* code):
// waits for the flush of the objects, then records the head when the
// checkout was done, or sets the task's error for the user (a canceled
// checkout sets none). Nothing is recorded after a failed flush.
void repo_download_finish(DrovRepoManager *mgr, HttpTxTask *task, int result);
