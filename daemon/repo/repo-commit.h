#pragma once
// Turning what changed in a library's worktree into a new commit.
#include <glib.h>

#include "repo-mgr.h"

// A new commit id (g_free); NULL without an error when there is nothing to
// commit or the library has no head; NULL with an error in the "drovik"
// domain on failure. full_scan scans the whole worktree instead of
// applying the monitor's events; skip_verify skips the check of the
// change set when the tree did not change.
char *drov_repo_index_commit(DrovRepo *repo, gboolean full_scan, gboolean skip_verify,
                             GError **error);
// Before a commit that scans the whole worktree, on the main thread (which
// owns the monitor): the monitor's events of the writes made so far are
// queued; returns the scan's start (0: no monitor of the library).
gint64 drov_repo_note_full_scan(DrovRepo *repo);
// After that commit succeeded, on the main thread: the events queued before
// the scan began no longer make the next commit index those files again.
// A scan that failed notes nothing, so its events are indexed as before.
void drov_repo_full_scan_done(DrovRepo *repo, gint64 began);
