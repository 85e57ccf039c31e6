/*
 * Picks a row's status text from its records: a valid local record first, otherwise a clone task
 * in progress, whose error text goes before its state text. Settled libraries give an empty
 * string.
 */
#include "client/ui/repos/repo-status.h"

#include "client/ui/repos/repo-item.h"

QString repoStatusText(const RepoItem &item)
{
    const LocalRepo &local = item.localRepo();
    if (!local.isValid()) {
        const CloneTask &task = item.cloneTask();
        if (!task.isValid() || !task.isInProgress())
            return QString();
        return task.errorStr.isEmpty() ? task.stateStr : task.errorStr;
    }
    if (local.syncState == LocalRepo::SYNC_STATE_ING) {
        if (!local.hasDataTransfer)
            return local.syncStateStr;
        // A state text of "downloading" at 42 percent gives "downloading, 42%".
        return QStringLiteral("%1, %2%").arg(local.syncStateStr).arg(local.transferPercentage);
    }
    if (local.syncState == LocalRepo::SYNC_STATE_ERROR)
        return local.getErrorString();
    return QString();
}
