/*
 * Thins out tray balloons by keeping one slot per key, with the time it last sent and what has
 * gathered since. There is no timer here: the caller supplies the time, and held balloons go out
 * during a later post() or flush().
 */
#include "client/services/balloon-coalescer.h"

#include <QCoreApplication>

void BalloonCoalescer::post(const QString &key, const TrayBalloon &balloon, qint64 nowMsec, TrayNotifier *tray)
{
    Slot *overflow = nullptr;
    int keys = 0;
    for (Slot &slot : mSlots) {
        if (slot.overflow) {
            // The overflow slot is left out of the key count, so the list can reach kMaxKeys + 1
            // slots.
            overflow = &slot;
            continue;
        }
        ++keys;
        if (slot.key != key)
            continue;
        // Held before flushing, so if the hold time is already over this balloon goes out within
        // the same call.
        hold(slot, balloon);
        flush(nowMsec, tray);
        return;
    }
    if (keys >= kMaxKeys) {
        // Nothing is shown at once here: the overflow slot starts with one balloon waiting and a
        // full hold time ahead.
        if (overflow)
            hold(*overflow, balloon);
        else
            mSlots.append({QString(), nowMsec, balloon, 1, true});
        flush(nowMsec, tray);
        return;
    }
    // merged starts at 0 because this balloon is shown right away and is not waiting.
    mSlots.append({key, nowMsec, balloon, 0, false});
    tray->showMessage(balloon);
    flush(nowMsec, tray);
}

void BalloonCoalescer::hold(Slot &slot, const TrayBalloon &balloon)
{
    slot.balloon = balloon;
    ++slot.merged;
}

void BalloonCoalescer::flush(qint64 nowMsec, TrayNotifier *tray)
{
    for (auto it = mSlots.begin(); it != mSlots.end();) {
        if (nowMsec - it->postedMsec < kHoldMsec) {
            ++it;
            continue;
        }
        if (it->merged == 0) {
            // Quiet for a whole hold time: the next one goes out at once.
            it = mSlots.erase(it);
            continue;
        }
        send(*it, nowMsec, tray);
        // The overflow balloon is sent once; its notices start afresh.
        it = it->overflow ? mSlots.erase(it) : it + 1;
    }
}

void BalloonCoalescer::send(Slot &slot, qint64 nowMsec, TrayNotifier *tray)
{
    TrayBalloon balloon = slot.balloon;
    // Posts at 0, 10000 and 20000 ms show the first at once and hold two; a flush at 60000 sends
    // the latest with a count of 1.
    if (slot.merged > 1)
        balloon.message += QLatin1Char('\n') +
                           (slot.overflow ? QCoreApplication::translate("MessagePoller", "(%n other notices not shown)",
                                                                        nullptr, slot.merged - 1)
                                          : QCoreApplication::translate("MessagePoller", "(%n more like this)",
                                                                        nullptr, slot.merged - 1));
    // A new hold time starts with this send, so a steady stream yields at most one balloon per
    // kHoldMsec for its key.
    slot.postedMsec = nowMsec;
    slot.merged = 0;
    tray->showMessage(balloon);
}

int BalloonCoalescer::waiting() const
{
    int count = 0;
    for (const Slot &slot : mSlots)
        count += slot.merged > 0 ? 1 : 0;
    return count;
}
