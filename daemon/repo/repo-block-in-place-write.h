#pragma once
// A change to a large file written into the worktree file itself: only the
// blocks whose bytes it lacks are written, instead of a new copy of the
// whole file (a GiB written and flushed for a MiB changed). The blocks are
// fetched (or copied by id) into a stage in memory first, each checked
// against its id; the file is then written under a write lease, which the
// kernel grants only while no one else has the file open and which holds
// back anyone who opens it until the blocks are in. So no reader or writer
// meets a file half old, half new, and a descriptor or mapping the user
// still holds sends the change through a temporary file as before (whose
// swap keeps an edit made through it as a conflict copy). The blocks are
// journalled before they are written (repo-patch-journal.h), so that a
// stop in the middle leaves a file the next start makes the old version.
#include <glib.h>
#include <sys/stat.h>

struct RepoBlockFetch;

struct RepoInPlaceTarget {
    const char *full;
    // The file as the checkout judged it the index's version, and when.
    const struct stat *expected;
    gint64 expected_at;
    gint64 mtime;  // the new version's; 0: the time of writing
};

// bf: set up by repo_block_fetch_reuse for this file (its replaced blocks
// and in-place blocks), with no block fetched yet. 1 when the file holds
// the new version, *st its stat; 0 when nothing of the file changed (not
// a file for this, or it changed meanwhile, or a block could not be had):
// the caller writes it through a temporary file then, taking the blocks
// already staged from the stage.
int repo_in_place_update(RepoBlockFetch *bf, const RepoInPlaceTarget *t, struct stat *st);
