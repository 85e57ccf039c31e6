#pragma once
// Texts the views show for times and sizes, and text shortening by length.
#include <QString>
#include <QtGlobal>

// "Just now", "%1 minutes ago", ... for a Unix time stamp in seconds; the date
// for 14 days or more; with full set the date and time. Future times and now
// are "Just now" in every case.
QString relativeTimeText(qint64 timestamp, bool full = false);
// The same, measured against nowMsecs (milliseconds since the epoch).
QString relativeTimeTextAt(qint64 timestamp, bool full, qint64 nowMsecs);
// "HH:mm:ss | dd.MM.yyyy" in local time.
QString timestampToText(qint64 timestamp);

// Decimal units without a blank: "999B", "1KB", "1.2MB", "5.0GB".
QString readableFileSize(qint64 size);
QString readableFileSize(quint64 size);

// The first maxChars characters plus "..." when the text is longer.
QString truncateWithEllipsis(const QString &text, int maxChars);
