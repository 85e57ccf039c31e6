/*
 * Turns the daemon's library record into a LocalRepo, and its sync state words into the enum and
 * translated text that the views show. fromGObject copies the record's fields and leaves the sync
 * fields at their defaults. setSyncInfo fills those afterwards from a table and also reads
 * autoSync, so it has to run on a record that is already filled.
 */
#include "client/daemon-link/local-repo.h"

#include <QCoreApplication>

#include "client/utils/sync-error-texts.h"
#include "lib/repo.h"

namespace {

// The daemon's error id for "no error".
constexpr int kNoSyncError = 29;

// The context must equal the one in the table's QT_TRANSLATE_NOOP marks, or the translation is not
// found.
QString localRepoText(const char *text)
{
    return QCoreApplication::translate("LocalRepo", text);
}

struct StateRow {
    const char *daemonState;
    const char *shown; // nullptr: the shown text stays
    int syncState;
    int dataTransfer; // -1 unchanged, else the new flag
};

// The texts are kept untranslated and looked up on use, as the table may be set up before a
// translator is installed. Going from "downloading" to "merging" stays at SYNC_STATE_ING but
// clears hasDataTransfer, while "synchronized" leaves that flag as it was.
const StateRow kStates[] = {
    {"synchronized", QT_TRANSLATE_NOOP("LocalRepo", "synchronized"), LocalRepo::SYNC_STATE_DONE, -1},
    {"committing", QT_TRANSLATE_NOOP("LocalRepo", "indexing files"), LocalRepo::SYNC_STATE_ING, 0},
    {"initializing", QT_TRANSLATE_NOOP("LocalRepo", "sync initializing"), LocalRepo::SYNC_STATE_INIT, -1},
    {"downloading", QT_TRANSLATE_NOOP("LocalRepo", "downloading"), LocalRepo::SYNC_STATE_ING, 1},
    {"uploading", QT_TRANSLATE_NOOP("LocalRepo", "uploading"), LocalRepo::SYNC_STATE_ING, 1},
    {"merging", QT_TRANSLATE_NOOP("LocalRepo", "sync merging"), LocalRepo::SYNC_STATE_ING, 0},
    {"waiting for sync", QT_TRANSLATE_NOOP("LocalRepo", "waiting for sync"), LocalRepo::SYNC_STATE_WAITING, -1},
    {"relay not connected", QT_TRANSLATE_NOOP("LocalRepo", "server not connected"), LocalRepo::SYNC_STATE_WAITING, -1},
    {"relay authenticating", QT_TRANSLATE_NOOP("LocalRepo", "server authenticating"), LocalRepo::SYNC_STATE_WAITING, -1},
    {"auto sync is turned off", QT_TRANSLATE_NOOP("LocalRepo", "auto sync is turned off"), LocalRepo::SYNC_STATE_DISABLED, -1},
    {"cancel pending", QT_TRANSLATE_NOOP("LocalRepo", "sync initializing"), LocalRepo::SYNC_STATE_INIT, -1},
    {"error", nullptr, LocalRepo::SYNC_STATE_ERROR, -1},
};

const StateRow *findState(const QString &state)
{
    for (const StateRow &row : kStates)
        if (state == QLatin1String(row.daemonState))
            return &row;
    return nullptr;
}

} // namespace

// The strings are copied, so the result outlives the record. The account is not part of the record
// and is left for the caller to set.
LocalRepo LocalRepo::fromGObject(DrovikRepo *object)
{
    LocalRepo repo;
    repo.id = QString::fromUtf8(drovik_repo_get_id(object));
    repo.name = QString::fromUtf8(drovik_repo_get_name(object));
    repo.description = QString::fromUtf8(drovik_repo_get_desc(object));
    repo.encrypted = drovik_repo_get_encrypted(object);
    repo.worktree = QString::fromUtf8(drovik_repo_get_worktree(object));
    repo.autoSync = drovik_repo_get_auto_sync(object);
    repo.lastSyncTime = drovik_repo_get_last_sync_time(object);
    repo.lastModify = drovik_repo_get_last_modify(object);
    repo.worktreeInvalid = drovik_repo_get_worktree_invalid(object);
    repo.relayId = QString::fromUtf8(drovik_repo_get_relay_id(object));
    repo.version = drovik_repo_get_version(object);
    return repo;
}

// With autoSync off, "synchronized" first gives SYNC_STATE_DONE and then ends as
// SYNC_STATE_DISABLED, while "uploading" stays SYNC_STATE_ING. A word that is not in the table is
// logged and becomes SYNC_STATE_UNKNOWN, subject to the same override.
void LocalRepo::setSyncInfo(const QString &state, int error)
{
    const StateRow *row = findState(state);
    if (!row) {
        qWarning("unknown sync status: %s\n", qUtf8Printable(state));
        syncStateStr = localRepoText("unknown");
        syncState = SYNC_STATE_UNKNOWN;
    } else {
        if (row->shown)
            syncStateStr = localRepoText(row->shown);
        syncState = row->syncState;
        if (row->dataTransfer >= 0)
            hasDataTransfer = row->dataTransfer == 1;
        // An error state that comes with the "no error" id has no reason to show, so it gets a
        // general text.
        if (syncState == SYNC_STATE_ERROR)
            syncErrorStr = error == kNoSyncError ? localRepoText("unknown error") : syncErrorIdToErrorStr(error);
    }
    // With auto sync off the library only syncs on request; say so unless it
    // is syncing right now.
    if (!autoSync && syncState != SYNC_STATE_ING) {
        syncStateStr = localRepoText("auto sync is turned off");
        syncState = SYNC_STATE_DISABLED;
    }
}
