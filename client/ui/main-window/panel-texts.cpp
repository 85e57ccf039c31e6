/*
 * Turns byte counts into the footer's texts and bar values, keeping no state between calls.
 */
#include "client/ui/main-window/panel-texts.h"

#include <QCoreApplication>
#include <algorithm>

#include "client/utils/display-texts.h"

QString formatTransferRate(int bytesPerSecond)
{
    const double k = bytesPerSecond / 1024.0;
    if (k >= 1024) {
        const double m = k / 1024;
        // One decimal below 10, whole numbers cut off from there: 3670016 bytes per second is 3584
        // k and shows 3.5, while 12.9 shows 12.
        const QString number = m < 10 ? QString::number(m, 'f', 1) : QString::number(int(m));
        return QStringLiteral("%1 %2").arg(number, QStringLiteral("MB/s"));
    }
    return QStringLiteral("%1 %2").arg(QString::number(int(k)), QStringLiteral("kB/s"));
}

StorageBarState storageBarState(qint64 total, qint64 used)
{
    StorageBarState state;
    if (total <= 0)
        return state;
    state.visible = true;
    state.maximum = total / 1000;
    // Both terms are in thousands of bytes, like maximum: a total of 1000000 has maximum 1000 and
    // a value of at least 30.
    state.value = std::max(used / 1000, total * 3 / 100000);
    state.text = readableFileSize(used) + QLatin1Char('/') + readableFileSize(total);
    const int percent = int(used * 100.0 / total);
    state.colour = percent < 60 ? AccentTextColor : percent < 80 ? WarningColor : ErrorColor;
    return state;
}
