#pragma once
// Moving the configuration and data directories to another folder: the
// fast move (a rename), the copy that stands in when a rename is not
// possible, the rewrite of zelvora.ini, the journal that undoes a move that
// failed half-way, and the hand-over of copied-away directories to the
// restarted client. Each function writes its message to *error only on
// failure and only when error is not null.
#include <QList>
#include <QString>
#include <QStringList>

// Whether the directory holds any entry, hidden ones included.
bool directoryHoldsEntries(const QString &dir);

bool moveDirectory(const QString &source, const QString &target, const QString &sourceLabel,
                   const QString &targetLabel, QString *error);
// Links are re-created, never followed. A progress counter, when given,
// counts every entry; every 64 of them pending events (but user input) run.
bool copyDirectoryRecursively(const QString &source, const QString &target, const QString &sourceLabel,
                              const QString &targetLabel, QString *error, int *progress);
// Replaces zelvora.ini in configDir in one step: its whole content becomes
// dataDir, without line end. A failure leaves the old file as it was.
bool writeDataDirToIni(const QString &configDir, const QString &dataDir, QString *error);
// Names the old directories that still exist to the restarted client in
// ZELVORA_POST_RESTART_CLEANUP (a compact JSON array); removes the
// variable when none is left.
bool setPostRestartCleanup(const QStringList &paths, QString *error);

// Every change a move made, in order, so that a failure can undo them all.
class MigrationJournal
{
public:
    void renamed(const QString &from, const QString &to) { mSteps.append({Renamed, from, to}); }
    // Recorded before the copy starts, so a partial copy is undone too.
    void copying(const QString &from, const QString &to) { mSteps.append({Copied, from, to}); }
    void createdFolder(const QString &path) { mSteps.append({Created, QString(), path}); }
    bool isEmpty() const { return mSteps.isEmpty(); }

    // Undoes the steps last first: renames back, removes copies and the
    // folders made. False when something stays changed; *error names it.
    bool rollBack(QString *error);

private:
    enum Kind { Renamed, Copied, Created };
    struct Step {
        Kind kind;
        QString from;
        QString to;
    };
    QList<Step> mSteps;
};
