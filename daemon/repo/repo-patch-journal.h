#pragma once
// A change written into a worktree file in place is journalled first: the
// old and the new bytes of each range written, flushed before the file is
// touched. A daemon or machine stopped in the middle of the writing would
// otherwise leave a file half old, half new, which the next scan takes
// for the user's edit and commits. The next start finds the journal and
// puts the old bytes back where the file holds only bytes of the two
// versions, so that the file is the old version again and the checkout
// comes again; a file the user wrote into since is left as it is.
#include <glib.h>
#include <sys/stat.h>

struct RepoPatchRange {
    gint64 offset;
    gint64 len;
};

// A journal's ranges hold at most this many bytes, and it names at most
// REPO_PATCH_MAX_RANGES ranges; a journal found beyond either is not used.
#define REPO_PATCH_MAX_BYTES ((gint64)256 << 20)
#define REPO_PATCH_MAX_RANGES 65536

// Journals the writing of ranges into the file open as fd (its stat st, at
// full), the new bytes being at the same offsets of stage. The journal's
// path (g_free) once it is on the disk, or NULL (logged): then the file
// must not be written in place.
char *repo_patch_journal_write(const char *dir, const char *full, int fd, const struct stat *st,
                               const RepoPatchRange *ranges, int n_ranges, int stage);
// Puts the old bytes of the journal's first n_ranges ranges back into fd,
// the file it journals, unflushed: a write that failed part way is undone
// from the journal. FALSE when the journal or the file fails.
gboolean repo_patch_journal_put_back(const char *journal, int fd, int n_ranges);
// The file written is flushed (or its old bytes are back): its journal goes.
void repo_patch_journal_remove(const char *journal);
// Puts back what the journals left in dir name, and removes them; the
// number of files put back. At start, before any checkout.
int repo_patch_journal_recover(const char *dir);
