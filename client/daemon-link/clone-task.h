#pragma once
// A clone or download of a library in progress, as the daemon reports it,
// with the translated progress text the clone-task list shows.
#include <QString>
#include <QtGlobal>

struct DrovikCloneTask;

class CloneTask
{
public:
    QString repoId;
    QString repoName;
    QString worktree;
    QString state;
    QString rtState;
    QString errorStr;
    int error = 0;
    QString stateStr;
    qint64 blockDone = 0;
    qint64 blockTotal = 0;
    int fsObjectsDone = 0;
    int fsObjectsTotal = 0;

    // From the daemon's clone task record; transfer counters and texts stay empty.
    static CloneTask fromGObject(DrovikCloneTask *object);

    void translateStateInfo();

    bool isCancelable() const;
    bool isRemovable() const;
    bool isInProgress() const;
    bool isValid() const { return !repoId.isEmpty(); }

    friend bool operator==(const CloneTask &a, const CloneTask &b) = default;
};
