#pragma once
// The tray's balloon messages: shown one at a time, at most one every five
// seconds, in the order posted. A flood does not turn into an hour of
// balloons: a message equal to one still waiting is dropped, and past a
// fixed number waiting, further messages are only counted and shown as one
// closing summary.
#include <QList>
#include <QString>
#include <QSystemTrayIcon>
#include <optional>

struct TrayMessage {
    QString title;
    QString message;
    QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::Information;
    QString repoId;
    QString commitId;
    QString previousCommitId;
};

class BalloonQueue
{
public:
    static constexpr qint64 kIntervalMsec = 5000;
    static constexpr int kMaxWaiting = 10;

    void post(const TrayMessage &message);
    // The message to show at nowMsec (milliseconds since the epoch), if one
    // is due; the next one is due kIntervalMsec later.
    std::optional<TrayMessage> takeDue(qint64 nowMsec);

    int waiting() const { return int(mQueue.size()); }
    int overflow() const { return mOverflow; }
    bool isEmpty() const { return mQueue.isEmpty() && mOverflow == 0; }
    const QString &lastRepoId() const { return mLastRepoId; }
    const QString &lastCommitId() const { return mLastCommitId; }

private:
    QList<TrayMessage> mQueue;
    int mOverflow = 0;
    qint64 mNextMsec = 0;
    QString mLastRepoId;
    QString mLastCommitId;
};
