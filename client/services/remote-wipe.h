#pragma once
// The deleting half of a remote wipe, run on the global thread pool: the
// folders of the unsynced libraries and the account's cached cloud files.
// A folder is deleted only when it is a real folder (not a link) that is
// neither "/" nor the home, configuration or data folder, nor above one of
// them.
#include <QList>
#include <QObject>
#include <QRunnable>
#include <QStringList>

struct WipeTarget {
    QString name;
    QString worktree;
};

class WipeFilesThread : public QObject, public QRunnable
{
    Q_OBJECT
public:
    // protectedDirs: folders that must survive (with everything above them).
    WipeFilesThread(const QList<WipeTarget> &repos, const QStringList &files, const QStringList &protectedDirs);
    void run() override;

    // Why the worktree must not be deleted; empty when it may.
    static QString refusal(const QString &worktree, const QStringList &protectedDirs);

signals:
    void done();

private:
    const QList<WipeTarget> mRepos;
    const QStringList mFiles;
    const QStringList mProtected;
};
