/*
 * Holds addresses waiting for a fetch in a list, with two hashes beside it: the time until which
 * an address may not be queued again, and its pause after failures.
 */
#include "client/services/pending-avatar-queue.h"

#include <algorithm>

void PendingAvatarQueue::enqueue(const QString &email, qint64 nowMsec)
{
    if (mQueue.contains(email))
        return;
    const auto throttle = mThrottle.constFind(email);
    // The stored time itself still counts as too early: queued at 0, an address is refused up to
    // 300000 and taken at 300001.
    if (throttle != mThrottle.constEnd() && *throttle >= nowMsec)
        return;
    mThrottle.insert(email, nowMsec + kThrottleMsec);
    mQueue.append(email);
}

QString PendingAvatarQueue::dequeue()
{
    const int length = int(mQueue.size());
    // One pass over the starting length ends the loop even when all addresses pause. Those passed
    // over go to the back: with a pausing and b ready, a b c becomes c a.
    for (int i = 0; i < length; ++i) {
        const QString email = mQueue.takeFirst();
        if (mRetry.value(email).remaining == 0)
            return email;
        mQueue.append(email);
    }
    return QString();
}

void PendingAvatarQueue::tick()
{
    for (const QString &email : std::as_const(mQueue)) {
        auto it = mRetry.find(email);
        if (it != mRetry.end())
            it->remaining = std::max(it->remaining - 1, 0);
    }
}

void PendingAvatarQueue::backOff(const QString &email)
{
    RetryState &state = mRetry[email];
    state.interval = 2 * std::max(state.interval, 1);
    state.remaining = state.interval;
}

void PendingAvatarQueue::clearRetry(const QString &email)
{
    mRetry.remove(email);
}

void PendingAvatarQueue::clear()
{
    mQueue.clear();
    mThrottle.clear();
    mRetry.clear();
}
