/*
 * Copies one of the daemon's file sync error records into a plain value that owns its strings, and
 * derives the two display texts from the time and the error id.
 */
#include "client/daemon-link/sync-error.h"

#include "client/utils/display-texts.h"
#include "client/utils/sync-error-texts.h"
#include "lib/repo.h"

SyncError SyncError::fromGObject(DrovikFileSyncError *object)
{
    SyncError error;
    error.id = drovik_file_sync_error_get_id(object);
    error.repoId = QString::fromUtf8(drovik_file_sync_error_get_repo_id(object));
    error.repoName = QString::fromUtf8(drovik_file_sync_error_get_repo_name(object));
    error.path = QString::fromUtf8(drovik_file_sync_error_get_path(object));
    error.errorId = drovik_file_sync_error_get_err_id(object);
    error.timestamp = drovik_file_sync_error_get_timestamp(object);
    // Must follow the assignments above, since it reads timestamp and errorId.
    error.translateErrorStr();
    return error;
}

void SyncError::translateErrorStr()
{
    readableTimeStamp = relativeTimeText(timestamp);
    errorStr = syncErrorIdToErrorStr(errorId);
}
