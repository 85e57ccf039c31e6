#pragma once
// Keeps a burst of one notice from turning into a burst of balloons. Per
// library and kind of notice, the first balloon goes to the tray at once;
// those that follow within the hold time wait as one (the latest, with a
// count of the others) and go out when the hold time is over. At most
// kMaxKeys notices are tracked at a time; beyond that, new ones wait
// together as a single balloon, so a flood stays a handful of balloons.
#include <QList>
#include <QString>

#include "client/services/service-hooks.h"

class BalloonCoalescer
{
public:
    static constexpr qint64 kHoldMsec = 60000;
    static constexpr int kMaxKeys = 32;

    void post(const QString &key, const TrayBalloon &balloon, qint64 nowMsec, TrayNotifier *tray);
    // Sends what waited long enough.
    void flush(qint64 nowMsec, TrayNotifier *tray);
    int waiting() const;

private:
    struct Slot {
        QString key;
        qint64 postedMsec = 0;
        TrayBalloon balloon;
        int merged = 0; // balloons waiting as this one
        bool overflow = false; // holds notices of many keys
    };
    void hold(Slot &slot, const TrayBalloon &balloon);
    void send(Slot &slot, qint64 nowMsec, TrayNotifier *tray);

    QList<Slot> mSlots;
};
