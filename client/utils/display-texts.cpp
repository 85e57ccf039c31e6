/*
 * Formats times and sizes for display and shortens long text. The relative form takes the current
 * time as an argument, so its result can be reproduced, and relativeTimeText merely supplies the
 * clock. Both size overloads convert to double and share one unit loop.
 */
#include "client/utils/display-texts.h"

#include <cmath>
#include <iterator>

#include <QDateTime>
#include <QObject>

namespace {

QString localTime(qint64 timestamp, const QString &format)
{
    return QDateTime::fromSecsSinceEpoch(timestamp).toString(format);
}

QString agoText(qint64 ageSecs)
{
    // Each step rounds down and shows one unit only: 7199 seconds give 0 days, then 7199 / 3600 =
    // 1, so "1 hour ago".
    const qint64 days = ageSecs / 86400;
    const qint64 rest = ageSecs % 86400;
    if (days >= 1)
        return days == 1 ? QObject::tr("1 day ago") : QObject::tr("%1 days ago").arg(days);
    if (rest >= 3600) {
        const qint64 hours = rest / 3600;
        return hours == 1 ? QObject::tr("1 hour ago") : QObject::tr("%1 hours ago").arg(hours);
    }
    if (rest < 60)
        return QObject::tr("Just now");
    const qint64 minutes = rest / 60;
    return minutes == 1 ? QObject::tr("1 minute ago") : QObject::tr("%1 minutes ago").arg(minutes);
}

// Decimal units with a space before them ("130 B", "6.3 GB"); the unit is
// chosen after rounding, so 999,999 bytes read "1.0 MB", not "1000 kB".
QString sizeText(double v)
{
    static const char *const kUnits[] = {"B", "kB", "MB", "GB", "TB"};
    const int last = int(std::size(kUnits)) - 1;
    for (int unit = 0;; unit++, v /= 1000) {
        const int decimals = unit >= 2 ? 1 : 0;
        const double scale = decimals ? 10.0 : 1.0;
        // 1234567 is too large as B and, at 1235, as kB; divided once more it is 1.234567 and
        // reads "1.2 MB". The last unit takes whatever is left, so the loop ends: 5000 TB stays
        // "5000.0 TB".
        if (unit == last || std::round(v * scale) / scale < 1000)
            return QString::number(v, 'f', decimals) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
    }
}

} // namespace

QString relativeTimeTextAt(qint64 timestamp, bool full, qint64 nowMsecs)
{
    const qint64 thenMsecs = timestamp * 1000;
    if (thenMsecs >= nowMsecs)
        return QObject::tr("Just now");
    if (full)
        return localTime(timestamp, QStringLiteral("yyyy-MM-dd HH:mm"));
    const qint64 ageSecs = (nowMsecs - thenMsecs) / 1000;
    // Whole days are counted, so 13 days and 23 hours still read "13 days ago".
    if (ageSecs / 86400 < 14)
        return agoText(ageSecs);
    return localTime(timestamp, QStringLiteral("yyyy-MM-dd"));
}

QString relativeTimeText(qint64 timestamp, bool full)
{
    return relativeTimeTextAt(timestamp, full, QDateTime::currentMSecsSinceEpoch());
}

QString timestampToText(qint64 timestamp)
{
    return localTime(timestamp, QStringLiteral("HH:mm:ss | dd.MM.yyyy"));
}

QString readableFileSize(qint64 size)
{
    return sizeText(static_cast<double>(size));
}

QString readableFileSize(quint64 size)
{
    return sizeText(static_cast<double>(size));
}

QString truncateWithEllipsis(const QString &text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // The dots come on top of the limit: with maxChars 5, "abcdefgh" becomes "abcde...", eight
    // characters long.
    return text.left(maxChars) + QLatin1String("...");
}
