/*
 * Expands each of the six property lists of lib/repo.h into its class's property numbers, property
 * table, spec, type function, constructor and accessors, so a property added to a list needs no
 * edit here.
 */
#include "lib/repo.h"

DROVIK_DEFINE_RECORD(drovik_repo, DrovikRepo, DROVIK_REPO_PROPS, "lib/repo")
DROVIK_DEFINE_RECORD(drovik_sync_task, DrovikSyncTask, DROVIK_SYNC_TASK_PROPS, "lib/repo")
DROVIK_DEFINE_RECORD(drovik_session_info, DrovikSessionInfo, DROVIK_SESSION_INFO_PROPS, "lib/repo")
DROVIK_DEFINE_RECORD(drovik_diff_entry, DrovikDiffEntry, DROVIK_DIFF_ENTRY_PROPS, "lib/repo")
DROVIK_DEFINE_RECORD(drovik_encryption_info, DrovikEncryptionInfo, DROVIK_ENCRYPTION_INFO_PROPS,
                     "lib/repo")
DROVIK_DEFINE_RECORD(drovik_file_sync_error, DrovikFileSyncError, DROVIK_FILE_SYNC_ERROR_PROPS,
                     "lib/repo")
