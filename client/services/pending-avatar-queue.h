#pragma once
// The avatar service's queue of e-mail addresses to fetch: first in, first
// out, no duplicates, an address queued at most once per throttle time,
// and a growing pause (in check ticks) after each failed fetch.
#include <QHash>
#include <QList>
#include <QString>

class PendingAvatarQueue
{
public:
    static constexpr qint64 kThrottleMsec = 300000;

    void enqueue(const QString &email, qint64 nowMsec);
    // The first address whose pause is over, taken off the queue; "" when
    // none is ready.
    QString dequeue();
    // One check tick: every queued address's pause shrinks by one.
    void tick();
    // After a failure: a pause of 2, 4, 8 ... ticks.
    void backOff(const QString &email);
    void clearRetry(const QString &email);
    void clear();

    bool contains(const QString &email) const { return mQueue.contains(email); }
    int size() const { return int(mQueue.size()); }
    int remaining(const QString &email) const { return mRetry.value(email).remaining; }

private:
    struct RetryState {
        int interval = 0;
        int remaining = 0;
    };
    QList<QString> mQueue;
    QHash<QString, qint64> mThrottle;
    QHash<QString, RetryState> mRetry;
};
