#pragma once
// Turning what changed in a library's worktree into a new commit.
#include <glib.h>

#include "daemon/repo-mgr.h"

// A new commit id (g_free); NULL without an error when there is nothing to
// commit or the library has no head; NULL with an error in the "drovik"
// domain on failure. full_scan scans the whole worktree instead of
// applying the monitor's events; skip_verify skips the check of the
// change set when the tree did not change.
char *drov_repo_index_commit(DrovRepo *repo, gboolean full_scan, gboolean skip_verify,
                             GError **error);
// Before a commit that scans the whole worktree, on the main thread (which
// owns the monitor): the monitor's events of the writes made so far are
// queued, and the scan's start is noted, so that the events it covers do
// not make the next commit index those files again.
void drov_repo_note_full_scan(DrovRepo *repo);
