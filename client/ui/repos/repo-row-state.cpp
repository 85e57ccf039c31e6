/*
 * Works out what a library row shows by reading the item's records in a fixed order. A valid local
 * record decides alone; only without one does a clone task in progress count, and a row with
 * neither has an empty status. The status, tool tip and clickable-error functions share two
 * helpers for this order, so a change to either helper reaches all three. The icon and badge
 * functions return names rather than pictures, and nothing here keeps state between calls.
 */
#include "client/ui/repos/repo-row-state.h"

#include <QCoreApplication>
#include <algorithm>

#include "client/ui/repos/repo-item.h"
#include "client/ui/repos/repo-status.h"
#include "client/ui/repos/repo-tree-model.h"
#include "client/utils/display-texts.h"
#include "client/utils/sync-error-texts.h"

namespace {

// Covers a sync that ended as done while an error is still on record. Zero is a valid error id, so
// the test is >= 0 and only negative values mean none.
bool synchronizedWithError(const LocalRepo &local, int errorId)
{
    return local.syncState == LocalRepo::SYNC_STATE_DONE && errorId >= 0;
}

// A clone task counts only while there is no valid local record, so a task left over after the
// download cannot hide the library's sync state.
bool cloneInProgress(const RepoItem &item)
{
    const CloneTask &task = item.cloneTask();
    return !item.localRepo().isValid() && task.isValid() && task.isInProgress();
}

} // namespace

// Kind and text are chosen together, and the first match wins: syncing, then error, then a
// recorded error on a finished sync. Any other state of a synced library gives an empty text of
// Normal kind.
RepoRowStatus repoRowStatus(const RepoItem &item, int errorId)
{
    const LocalRepo &local = item.localRepo();
    if (local.isValid()) {
        if (local.syncState == LocalRepo::SYNC_STATE_ING)
            return {repoStatusText(item), RepoStatusKind::Syncing};
        if (local.syncState == LocalRepo::SYNC_STATE_ERROR)
            return {local.getErrorString(), RepoStatusKind::Error};
        // The kind stays Normal here because the sync itself finished; only the text tells of the
        // recorded error.
        if (synchronizedWithError(local, errorId))
            return {syncErrorIdToDetailedErrorStr(errorId), RepoStatusKind::Normal};
        return {};
    }
    if (cloneInProgress(item)) {
        const CloneTask &task = item.cloneTask();
        // A task may still count as in progress and already carry an error text; the error then
        // replaces the progress text.
        if (!task.errorStr.isEmpty())
            return {task.errorStr, RepoStatusKind::Error};
        return {task.stateStr, RepoStatusKind::Syncing};
    }
    return {};
}

QString repoRowToolTip(const RepoItem &item, int errorId)
{
    const LocalRepo &local = item.localRepo();
    if (local.isValid()) {
        if (local.syncState == LocalRepo::SYNC_STATE_ERROR)
            return local.getErrorString();
        if (synchronizedWithError(local, errorId))
            return syncErrorIdToDetailedErrorStr(errorId);
        // Unlike the row status, which is empty for a settled library, the tool tip falls back to
        // the daemon's own state text.
        return local.syncStateStr;
    }
    if (cloneInProgress(item)) {
        const CloneTask &task = item.cloneTask();
        return task.errorStr.isEmpty() ? task.stateStr : task.errorStr;
    }
    return QString();
}

// True in the cases where the row status reports an error text, including the finished sync whose
// status kind is Normal, so testing the kind alone would miss that one.
bool repoRowHasClickableError(const RepoItem &item, int errorId)
{
    const LocalRepo &local = item.localRepo();
    if (local.isValid())
        return local.syncState == LocalRepo::SYNC_STATE_ERROR || synchronizedWithError(local, errorId);
    return cloneInProgress(item) && !item.cloneTask().errorStr.isEmpty();
}

qint64 repoRowModifiedTime(const RepoItem &item)
{
    const LocalRepo &local = item.localRepo();
    // With a server time of 1000 and a local change at 1060 this gives 1060; without a local
    // record it gives 1000.
    return local.isValid() ? std::max(item.repo().mtime, local.lastModify) : item.repo().mtime;
}

bool repoRowIsLastKnown(const RepoItem &item, bool listLastKnown)
{
    return listLastKnown && !item.localRepo().isValid() && !cloneInProgress(item);
}

QString repoLastKnownText(const RepoItem &item)
{
    // The context string is part of the key Qt looks translations up by, so it has to match the
    // one in the translation files.
    return QCoreApplication::translate("RepoItemDelegate", "Last known \u00b7 %1")
        .arg(relativeTimeText(item.repo().mtime));
}

QString repoStateIconName(const RepoItem &item, int errorId, bool autoSync, const QString &previous)
{
    const LocalRepo &local = item.localRepo();
    if (!local.isValid())
        return QStringLiteral("cloud-unsynced");
    // Switched-off auto sync is tested before the errors, so such a library shows "pause" even
    // when its last sync failed.
    if (!autoSync)
        return QStringLiteral("pause");
    // Has to come before the switch, where the same library would be SYNC_STATE_DONE and get
    // "cloud-synced".
    if (synchronizedWithError(local, errorId))
        return QStringLiteral("exclamation");
    switch (local.syncState) {
    case LocalRepo::SYNC_STATE_DISABLED:
        return QStringLiteral("pause");
    case LocalRepo::SYNC_STATE_WAITING:
        return QStringLiteral("waiting");
    case LocalRepo::SYNC_STATE_INIT:
        // Keeping the previous name stops the icon from changing for a passing state; with no
        // previous name it shows as waiting.
        return previous.isEmpty() ? QStringLiteral("waiting") : previous;
    case LocalRepo::SYNC_STATE_ING:
        return QStringLiteral("cloud-sync");
    case LocalRepo::SYNC_STATE_DONE:
        return QStringLiteral("cloud-synced");
    case LocalRepo::SYNC_STATE_ERROR:
        return QStringLiteral("exclamation");
    default:
        return QStringLiteral("question");
    }
}

QString repoShareIconName(const ServerRepo &repo)
{
    if (repo.isPersonalRepo())
        return repo.isSubfolder() || repo.isVirtual ? QString() : QStringLiteral("share-own");
    if (repo.isSharedRepo())
        return QStringLiteral("share-me");
    // A group library with group id 0 gets no badge, and the same id keeps it out of the hiding
    // categories below. A writable group library shares its badge with the user's own.
    if (repo.isGroupRepo() && repo.groupId != 0)
        return repo.permission == QLatin1String("rw") ? QStringLiteral("share-own")
                                                      : QStringLiteral("share-group");
    return QString();
}

int repoHidingCategory(const ServerRepo &repo)
{
    if (repo.isPersonalRepo())
        return repo.isSubfolder() || repo.isVirtual ? -1 : RepoTreeModel::PERSONAL;
    if (repo.isSharedRepo())
        return RepoTreeModel::SHARED;
    if (repo.isGroupRepo() && repo.groupId == 0)
        return -1;
    // Reached by group libraries with a nonzero id, and by any record that is none of the three
    // kinds.
    return RepoTreeModel::GROUP;
}
