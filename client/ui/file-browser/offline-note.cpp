/*
 * Turns an error text and the time of a listing into one line with a retry link, hidden until
 * showOffline() gets a reason.
 */
#include "client/ui/file-browser/offline-note.h"

#include <QDateTime>
#include <QLocale>

#include "client/filebrowser/clock.h"

OfflineNote::OfflineNote(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("offlineNote"));
    setWordWrap(true);
    setTextFormat(Qt::RichText);
    setContentsMargins(22, 6, 22, 6);
    connect(this, &QLabel::linkActivated, this, &OfflineNote::retryClicked);
    hide();
}

QString OfflineNote::listingTimeText(qint64 listingMsec, qint64 nowMsec)
{
    const QDateTime listed = QDateTime::fromMSecsSinceEpoch(listingMsec);
    const QLocale locale;
    // Local dates are compared, so a listing of 23:50 gets its date ten minutes later.
    if (listed.date() == QDateTime::fromMSecsSinceEpoch(nowMsec).date())
        return locale.toString(listed.time(), QLocale::ShortFormat);
    return locale.toString(listed, QLocale::ShortFormat);
}

void OfflineNote::showOffline(const QString &reason, qint64 listingMsec)
{
    if (reason.isNull()) {
        hide();
        return;
    }
    QString why = reason;
    if (!why.endsWith(QLatin1Char('.')))
        why += QLatin1Char('.');
    // One arg() call fills the three places in a single pass, so a "%2" inside the error text
    // stays as it is; escaping keeps a "<" in it from being read as markup.
    setText(tr("<b>Offline</b> \u2014 the folder could not be listed: %1 "
               "It is shown as last listed at %2. <a href=\"#\">%3</a>")
                .arg(why.toHtmlEscaped(), listingTimeText(listingMsec, browserNowMsec()), tr("Try again")));
    setToolTip(reason);
    show();
}
