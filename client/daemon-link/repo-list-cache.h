#pragma once
// The synced libraries and the sync status of single paths, for the command
// channels: the shell-extension handlers and the overlay function of the
// applet's RPC service ask many times a second, from several threads. The
// list is kept for 2000 ms; every daemon call goes through the cache's own
// daemon client, one at a time, never through the applet's.
//
// Two locks: one guards the list and the time of its last refresh and is
// never held while the daemon is asked, so a reader of a fresh list never
// waits for the daemon; the other serialises the daemon calls. The GUI
// thread takes neither for longer than a copy: connecting happens on the
// first worker call that needs the daemon, with a short time-out.
#include <QList>
#include <QMutex>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

#include "client/daemon-link/local-repo.h"
#include "client/daemon-link/rpc-client.h"

class ReposInfoCache : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kFreshMsec = 2000;
    // A connect must not hold a shell request; a call may take a moment on
    // a busy daemon.
    static constexpr DrovikRpcClient::Timeouts kTimeouts{1000, 10000};
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    static ReposInfoCache *instance();
    explicit ReposInfoCache(DrovikRpcClient::Timeouts timeouts = kTimeouts);
    ~ReposInfoCache() override;

    // Lets the cache ask the daemon; until then every answer is empty.
    void start();

    // A copy of the list, each library with its sync state and account,
    // refreshed first unless the cached one is younger
    // than kFreshMsec and was read after `since` (milliseconds since the
    // epoch; 0 accepts any fresh list).
    QList<LocalRepo> getReposInfo(quint64 since);
    // The daemon's status word of a path in a library; false when the
    // daemon cannot tell.
    bool getRepoFileStatus(const QString &repoId, const QString &path, bool isDir, QString *status);

    void setClock(Clock clock) { mClock = std::move(clock); }

public slots:
    // The next daemon call connects anew; the cached list stays.
    void onDaemonRestarted();

private:
    bool isFresh(quint64 since, qint64 now) const;
    // With the client lock held: a connected client, or null.
    DrovikRpcClient *daemonClient();
    QList<LocalRepo> fetchRepos();

    const DrovikRpcClient::Timeouts mTimeouts;
    Clock mClock;
    std::atomic<bool> mStarted{false};
    std::atomic<bool> mReconnect{false};

    QMutex mClientMutex; // one daemon call at a time
    std::unique_ptr<DrovikRpcClient> mClient;

    mutable QMutex mListMutex;
    qint64 mLastRefresh = 0; // 0: never
    QList<LocalRepo> mRepos;
};
