#pragma once
// A local commit the server refused because its head had moved is not
// lost: the server's head is downloaded (the checkout keeps every file the
// local commit changed) and the local commit's changes are committed again
// on top of it. The commits are named by the repo properties "rebase-base"
// (the server head the local commit was made on) and "rebase-local" (the
// local commit), set before the download and cleared by the commit that
// carries the changes; a restart in between finds them there.
#include <glib.h>

struct ChangeSet;
struct DrovRepo;
struct DrovRepoManager;
struct WorktreeIndex;

// Records that the library's local head (not yet on the server) is to be
// carried over a download of the server head; nothing when the local head
// is the server head it knows or a rebase is already recorded.
void repo_rebase_begin(DrovRepoManager *mgr, DrovRepo *repo);
gboolean repo_rebase_pending(DrovRepoManager *mgr, const char *repo_id);
// Recorded, and the download has moved the library's head to the server's:
// the next commit carries the local commit's changes.
gboolean repo_rebase_due(DrovRepoManager *mgr, DrovRepo *repo);

// The contents (hex ids) of the files the recorded local commit wrote, a
// set of strings; NULL when no rebase is recorded. A checkout never takes
// an indexed file with one of these for synced: it follows the file through
// the server's renames, which a set of paths would not.
GHashTable *repo_rebase_local_ids(DrovRepoManager *mgr, DrovRepo *repo);

// Puts the local commit's changes, as the index has them after the
// download, into changeset (made from the new head's tree): every indexed
// file whose content the local commit wrote and the head does not have at
// that path, and the removal of every file the local commit deleted that
// the head still has unchanged. The number of changes made, or -1.
int repo_rebase_replay(DrovRepoManager *mgr, DrovRepo *repo, WorktreeIndex *index,
                       ChangeSet *changeset, const char *head_root);
void repo_rebase_end(DrovRepoManager *mgr, const char *repo_id);
