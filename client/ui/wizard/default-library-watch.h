#pragma once
// Follows the daemon's clone task of the default library, one poll at a
// time, and says when to stop: the task is done, it failed or was
// canceled, or it could not be found for too many polls in a row (the
// daemon lost it, or does not answer).
#include <QCoreApplication>
#include <QList>
#include <QString>

class CloneTask;

class DefaultLibraryWatch
{
    Q_DECLARE_TR_FUNCTIONS(DefaultLibraryWatch)

public:
    enum Verdict { Waiting, Done, Failed };

    static constexpr int kMaxPollsWithoutTask = 30;

    explicit DefaultLibraryWatch(const QString &repoId = QString(), int maxPollsWithoutTask = kMaxPollsWithoutTask);

    // One poll: `read` is false when the daemon's task list could not be
    // read. Once the verdict is Done or Failed it stays so.
    Verdict poll(bool read, const QList<CloneTask> &tasks);
    Verdict verdict() const { return mVerdict; }
    // What to tell the user after Failed.
    QString failureText() const { return mFailure; }

private:
    QString mRepoId;
    int mMaxMissing;
    int mMissing = 0;
    Verdict mVerdict = Waiting;
    QString mFailure;
};
