#pragma once
// The line above the file table while it shows a folder as last listed,
// since the server could not be reached: the error beside the age of the
// listing, and a link to try again.
#include <QLabel>

class OfflineNote : public QLabel
{
    Q_OBJECT
public:
    explicit OfflineNote(QWidget *parent = nullptr);

    // reason: the error's text; listingMsec: when the listing shown was
    // fetched (ms since the epoch). A null reason hides the note.
    void showOffline(const QString &reason, qint64 listingMsec);

    // "14:05" for a listing of today, with its date otherwise.
    static QString listingTimeText(qint64 listingMsec, qint64 nowMsec);

signals:
    void retryClicked();
};
