#include "client/daemon-link/sync-error.h"

#include "client/daemon-link/gobject-props.h"
#include "client/utils/display-texts.h"
#include "client/utils/sync-error-texts.h"

SyncError SyncError::fromGObject(GObject *object)
{
    SyncError error;
    error.id = propInt(object, "id");
    error.repoId = propString(object, "repo_id");
    error.repoName = propString(object, "repo_name");
    error.path = propString(object, "path");
    error.errorId = propInt(object, "err_id");
    error.timestamp = propInt64(object, "timestamp");
    error.translateErrorStr();
    return error;
}

void SyncError::translateErrorStr()
{
    readableTimeStamp = relativeTimeText(timestamp);
    errorStr = syncErrorIdToErrorStr(errorId);
}
