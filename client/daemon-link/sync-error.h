#pragma once
// One file sync error of the daemon's error table, with its display texts.
#include <QString>
#include <QtGlobal>

typedef struct _GObject GObject;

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

    // From a DrovikFileSyncError object, texts filled.
    static SyncError fromGObject(GObject *object);
    void translateErrorStr();
};
