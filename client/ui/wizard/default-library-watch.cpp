/*
 * Turns successive polls of a clone task list into one verdict. Each poll looks up the watched
 * library's task: a missing or invalid one adds to a count, a valid one resets it, and the task's
 * state may then settle the verdict.
 */
#include "client/ui/wizard/default-library-watch.h"

#include "client/daemon-link/clone-task.h"

DefaultLibraryWatch::DefaultLibraryWatch(const QString &repoId, int maxPollsWithoutTask)
    : mRepoId(repoId), mMaxMissing(maxPollsWithoutTask)
{
}

DefaultLibraryWatch::Verdict DefaultLibraryWatch::poll(bool read, const QList<CloneTask> &tasks)
{
    if (mVerdict != Waiting)
        return mVerdict;
    const CloneTask *task = nullptr;
    for (const CloneTask &candidate : tasks) {
        if (read && candidate.repoId == mRepoId)
            task = &candidate; // the last one counts
    }
    if (!task || !task->isValid()) {
        // With a limit of 3, two misses in a row still return Waiting and the third gives Failed;
        // a valid task in between restarts the count.
        if (++mMissing >= mMaxMissing) {
            mVerdict = Failed;
            mFailure = read ? tr("The download of the default library has not started.")
                            : tr("The sync service does not answer, the download of the default library "
                                 "cannot be followed.");
        }
        return mVerdict;
    }
    mMissing = 0;
    if (task->state == QLatin1String("done")) {
        mVerdict = Done;
    } else if (task->state == QLatin1String("error")) {
        mVerdict = Failed;
        mFailure = tr("Error when downloading the default library: %1").arg(task->errorStr);
    } else if (task->state == QLatin1String("canceled")) {
        mVerdict = Failed;
        mFailure = tr("The download of the default library was canceled.");
    }
    return mVerdict;
}
