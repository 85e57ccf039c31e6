#include "client/utils/display-texts.h"

#include <QDateTime>
#include <QObject>

namespace {

QString localTime(qint64 timestamp, const QString &format)
{
    return QDateTime::fromSecsSinceEpoch(timestamp).toString(format);
}

QString agoText(qint64 ageSecs)
{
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

QString sizeText(double v)
{
    if (v < 1000)
        return QString::number(v, 'f', 0) + QLatin1String("B");
    if (v < 1000000)
        return QString::number(v / 1000, 'f', 0) + QLatin1String("KB");
    if (v < 1000000000)
        return QString::number(v / 1000000, 'f', 1) + QLatin1String("MB");
    return QString::number(v / 1000000000, 'f', 1) + QLatin1String("GB");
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
    return text.left(maxChars) + QLatin1String("...");
}
