#pragma once
// The client's reader of the daemon's notification queue. Once a second it
// takes at most one notification over an RPC connection of its own and
// turns it into a tray balloon, a row of the sync-error store, or the
// question whether to go ahead with a large deletion, whose answer goes back
// to the daemon. While the daemon is away it makes no call at all.
#include <QObject>
#include <QString>
#include <functional>

#include "client/services/balloon-coalescer.h"

class DrovikRpcClient;
class QTimer;
class UserPrompts;

class MessagePoller : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPollMsec = 1000;

    using Clock = std::function<qint64()>;

    // The prompts ask the delete question.
    explicit MessagePoller(UserPrompts &prompts, QObject *parent = nullptr);
    ~MessagePoller() override;

    // Connects to the daemon and starts polling. The application connects
    // the daemon manager's reports of the daemon's death and restart to the
    // slots below.
    void start();
    void processNotification(const QString &type, const QString &content);

    bool polling() const;
    void setClock(Clock clock) { mClock = std::move(clock); }

public slots:
    void onDaemonDead();
    void onDaemonRestarted();
    void checkNotification();

private:
    void handleSyncDone(const QString &type, const QString &content);
    void handleSyncError(const QString &content);
    void handleRepoRemoved(const QString &content);
    void handleDeleteConfirmation(const QString &content);
    void post(const QString &key, const TrayBalloon &balloon);

    UserPrompts &mPrompts;
    DrovikRpcClient *mRpcClient = nullptr;
    QTimer *mTimer = nullptr;
    bool mDaemonAway = false;
    BalloonCoalescer mBalloons;
    Clock mClock;
};
