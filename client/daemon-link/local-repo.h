#pragma once
// A library synced on this machine, as the daemon reports it, with the
// translated state texts the views show.
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include "client/utils/account.h"

struct DrovikRepo;

class LocalRepo
{
public:
    enum SyncState {
        SYNC_STATE_DISABLED = 0,
        SYNC_STATE_WAITING = 1,
        SYNC_STATE_INIT = 2,
        SYNC_STATE_ING = 3,
        SYNC_STATE_DONE = 4,
        SYNC_STATE_ERROR = 5,
        SYNC_STATE_UNKNOWN = 6,
    };

    QString id;
    QString name;
    QString description;
    QString worktree;
    bool encrypted = false;
    bool autoSync = false;
    bool worktreeInvalid = false;
    int version = 0;
    QString relayId;
    // The account the library was synced with; set by the library list.
    Account account;
    qint64 lastSyncTime = 0;
    // The time of the library's newest commit here, made or taken (s).
    qint64 lastModify = 0;
    int syncState = SYNC_STATE_DISABLED;
    QString rtState;
    QString syncStateStr;
    QString syncErrorStr;
    int transferPercentage = 0;
    int transferRate = 0;
    bool hasDataTransfer = false;

    // From the daemon's library record.
    static LocalRepo fromGObject(DrovikRepo *object);

    // Maps the daemon's sync state text (and error id for "error") onto the
    // shown text and SyncState.
    void setSyncInfo(const QString &state, int error);
    QString getErrorString() const { return syncErrorStr; }
    bool isValid() const { return !id.isEmpty(); }

    friend bool operator==(const LocalRepo &a, const LocalRepo &b) = default;
};

Q_DECLARE_METATYPE(LocalRepo)
