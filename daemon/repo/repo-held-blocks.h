#pragma once
// The blocks a commit left to the version before (held, see
// drov_fs_manager_index_blocks_noted), taken again from the worktree when
// the upload finds them neither on the server nor in the block store.
#include <glib.h>

struct CdcStop;
struct DrovRepoManager;

// Stores the blocks named in wanted that the file at path in the library's
// worktree still has (cut and encrypted as its commits do), taking them out
// of wanted. stop (NULL: none) is asked between reads. The number found,
// or -1 (logged) when the library or the file cannot be read or the
// reading was stopped. Any thread.
int repo_restore_held_blocks(DrovRepoManager *mgr, const char *repo_id, const char *path,
                             GHashTable *wanted, const CdcStop *stop);
