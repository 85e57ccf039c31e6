/*
 * Paces messages by the clock its caller passes in: post only stores or counts, and takeDue hands
 * out one message and moves the next due time.
 */
#include "client/ui/tray/balloon-queue.h"

#include <QCoreApplication>

#include "client/utils/brand.h"

void BalloonQueue::post(const TrayMessage &message)
{
    for (const TrayMessage &waiting : mQueue)
        if (waiting.title == message.title && waiting.message == message.message)
            return;
    if (mQueue.size() >= kMaxWaiting) {
        mOverflow++;
        return;
    }
    mQueue.append(message);
}

std::optional<TrayMessage> BalloonQueue::takeDue(qint64 nowMsec)
{
    if (isEmpty() || nowMsec < mNextMsec)
        return std::nullopt;
    TrayMessage next;
    if (!mQueue.isEmpty()) {
        next = mQueue.takeFirst();
    } else {
        // The summary waits until the list is empty: with 10 waiting and 3 different ones posted
        // after them, it comes eleventh and reports 3.
        next.title = brandName();
        next.message = QCoreApplication::translate("DrovikTrayIcon", "%n more notifications", nullptr, mOverflow);
        mOverflow = 0;
    }
    mLastRepoId = next.repoId;
    mLastCommitId = next.commitId;
    mNextMsec = nowMsec + kIntervalMsec;
    return next;
}
