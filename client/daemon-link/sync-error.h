#pragma once
// One file sync error of the daemon's error table, with its display texts.
#include <QString>
#include <QtGlobal>

struct DrovikFileSyncError;

class SyncError
{
public:
    int id = 0;
    QString repoId;
    QString repoName;
    QString path;
    qint64 timestamp = 0;
    int errorId = 0;
    // Kept by the sync-error list, which folds long entries.
    bool isExpanded = true;
    bool isExpandable = true;
    QString readableTimeStamp;
    QString errorStr;

    // From the daemon's file sync error record, texts filled.
    static SyncError fromGObject(DrovikFileSyncError *object);
    void translateErrorStr();
};
