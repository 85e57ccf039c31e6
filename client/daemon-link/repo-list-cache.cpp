/*
 * Keeps a short-lived copy of the synced libraries and passes path status questions to the daemon,
 * for callers on several threads. A reader takes a fresh list under mListMutex alone; otherwise it
 * takes mClientMutex and fetches through daemonClient(), which connects when needed. Where both
 * locks are held, mClientMutex is taken first, and new code must keep that order.
 */
#include "client/daemon-link/repo-list-cache.h"

#include <QDateTime>

#include "client/daemon-link/channel-hooks.h"

ReposInfoCache *ReposInfoCache::instance()
{
    // Never destroyed: worker threads may still ask while the process ends.
    static ReposInfoCache *cache = new ReposInfoCache;
    return cache;
}

ReposInfoCache::ReposInfoCache(DrovikRpcClient::Timeouts timeouts)
    : mTimeouts(timeouts), mClock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

ReposInfoCache::~ReposInfoCache() = default;

void ReposInfoCache::start()
{
    mStarted = true;
}

void ReposInfoCache::onDaemonRestarted()
{
    qDebug("reviving repos info cache when daemon is restarted");
    // Only a flag is set, because mClient may be in use by a thread that holds mClientMutex;
    // freeing it here would pull it from under that call.
    mReconnect = true;
}

// After a refresh at 10000 the list is fresh at 11999 but no longer at 12000. A since of 10000
// also forces a refresh, as the comparison is strict.
bool ReposInfoCache::isFresh(quint64 since, qint64 now) const
{
    // Unsigned: a clock set back makes the age huge, which forces a refresh.
    return mLastRefresh != 0 && since < quint64(mLastRefresh) && quint64(now - mLastRefresh) < quint64(kFreshMsec);
}

DrovikRpcClient *ReposInfoCache::daemonClient()
{
    if (!mStarted)
        return nullptr;
    // Reads and clears the flag in one step, so a restart reported just afterwards still counts
    // for the next call.
    if (mReconnect.exchange(false))
        mClient.reset();
    if (!mClient)
        mClient = std::make_unique<DrovikRpcClient>(mTimeouts);
    if (!mClient->connectOnce())
        return nullptr;
    return mClient.get();
}

QList<LocalRepo> ReposInfoCache::fetchRepos()
{
    DrovikRpcClient *client = daemonClient();
    if (!client)
        return {};
    QList<LocalRepo> repos;
    if (client->getRepoList(&repos) < 0) {
        // A broken connection never recovers by itself; the next refresh
        // connects anew.
        mClient.reset();
        return {};
    }
    // The list reply has no sync state, so each library costs at least one more daemon call unless
    // its worktree is invalid.
    for (LocalRepo &repo : repos) {
        client->getRepoSyncTask(&repo);
        repo.account = channelHooks().accounts->accountOf(repo);
    }
    return repos;
}

QList<LocalRepo> ReposInfoCache::getReposInfo(quint64 since)
{
    {
        QMutexLocker list(&mListMutex);
        if (isFresh(since, mClock()))
            return mRepos;
    }
    QMutexLocker daemon(&mClientMutex);
    {
        // Another thread may have refreshed while this one waited.
        QMutexLocker list(&mListMutex);
        if (isFresh(since, mClock()))
            return mRepos;
    }
    const QList<LocalRepo> repos = fetchRepos();
    QMutexLocker list(&mListMutex);
    mRepos = repos;
    // Set after a failed fetch too: the empty list then counts as fresh, which keeps a daemon that
    // does not answer from being asked again by each request.
    mLastRefresh = mClock();
    return repos;
}

// Nothing is cached here, so a call waits for a running refresh and then asks the daemon itself.
bool ReposInfoCache::getRepoFileStatus(const QString &repoId, const QString &path, bool isDir, QString *status)
{
    QMutexLocker daemon(&mClientMutex);
    DrovikRpcClient *client = daemonClient();
    return client && client->getPathSyncStatus(repoId, path, isDir, status) == 0;
}
