#pragma once
// Keeps a burst of one notice from turning into a burst of balloons. Per
// library and kind of notice, the first balloon goes to the tray at once;
// those that follow within the hold time wait as one (the latest, with a
// count of the others) and go out when the hold time is over.
#include <QList>
#include <QString>

#include "client/services/service-hooks.h"

class BalloonCoalescer
{
public:
    static constexpr qint64 kHoldMsec = 60000;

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
    };
    void send(Slot &slot, qint64 nowMsec, TrayNotifier *tray);

    QList<Slot> mSlots;
};
