// The library-list cache against a fake daemon, with its clock in the
// test's hand: when it refreshes, what it answers without a daemon, a
// reconnection after a daemon restart, and that a reader of a fresh list
// never waits for a daemon call in flight.
#include <QElapsedTimer>
#include <QTest>
#include <thread>

#include "channel-test-env.h"
#include "client/daemon-link/repo-list-cache.h"
#include "tests/support/qt-test-main.h"

namespace {

// This library gets no account, so its entry in the list must carry an invalid one.
const QString kBusy = QStringLiteral("0b8a1f2e-2222-4000-8000-000000000002");

} // namespace

class TestRepoListCache : public QObject
{
    Q_OBJECT
private:
    ChannelTestEnv *env = nullptr;
    FakeDaemon *daemon = nullptr;
    RecordingParts parts;
    // Milliseconds; the caches read it through the lambda in newCache(), so a change takes effect
    // at their next call.
    qint64 now = 1000000;

    // A new cache for each test, so no list or connection carries over. The clock is set before
    // start().
    std::unique_ptr<ReposInfoCache> newCache()
    {
        auto cache = std::make_unique<ReposInfoCache>();
        cache->setClock([this] { return now; });
        cache->start();
        return cache;
    }
    int refreshes() { return daemon->count("get_repo_list"); }

private slots:
    void initTestCase()
    {
        env = new ChannelTestEnv;
        daemon = new FakeDaemon;
        daemon->setRepos({{kDocs, "Docs", "/srv/Docs", true, "uploading"}, {kBusy, "Busy", "/srv/Busy", false}});
        daemon->setStatus(kDocs, "/a.txt", "synced");
        QVERIFY(daemon->start());
        parts.install();
        parts.setAccount(kDocs, account(true, 7, 0, 0));
    }
    void cleanupTestCase()
    {
        delete daemon;
        resetChannelHooks();
        delete env;
    }
    void init()
    {
        // Together with the emptied call list this lets each test count refreshes from zero.
        now = 1000000;
        daemon->takeCalls();
    }

    void refreshesWhenTooOldOrAskedFor()
    {
        auto cache = newCache();
        const QList<LocalRepo> repos = cache->getReposInfo(0); // the first call always asks
        QCOMPARE(refreshes(), 1);
        QCOMPARE(repos.size(), 2);
        QCOMPARE(repos[0].syncState, int(LocalRepo::SYNC_STATE_ING));
        QVERIFY(repos[0].account.isPro());
        QVERIFY(!repos[1].account.isValid());

        // The list was read at 1000000 and is now 1999 ms old, one short of the age at which it is
        // read again.
        now += 1999;
        cache->getReposInfo(0);
        cache->getReposInfo(1000000 - 1); // read after the time asked for
        QCOMPARE(refreshes(), 1);
        // A list read at exactly the time asked for is not newer than it, so it is read again, now
        // at 1001999.
        cache->getReposInfo(1000000); // not read after it
        QCOMPARE(refreshes(), 2);
        // At 1003999 the age is exactly 2000 ms, which already counts as too old.
        now += 2000;
        cache->getReposInfo(0);
        QCOMPARE(refreshes(), 3);
        // The last read now lies in the future. Without a refresh the list would count as fresh
        // until the clock had caught up.
        now = 5; // the clock went back
        cache->getReposInfo(0);
        QCOMPARE(refreshes(), 4);
    }

    void withoutADaemonTheEmptyListIsKeptToo()
    {
        auto cache = newCache();
        daemon->stop();
        QVERIFY(cache->getReposInfo(0).isEmpty());
        QString status;
        QVERIFY(!cache->getRepoFileStatus(kDocs, "/a.txt", false, &status));
        QVERIFY(daemon->start());
        // The failed read is 1000 ms old and still answers, although the daemon is back. At 2000
        // ms the list is read again, with no call to onDaemonRestarted().
        now += 1000;
        QVERIFY(cache->getReposInfo(0).isEmpty());
        now += 1000;
        QCOMPARE(cache->getReposInfo(0).size(), 2);
    }

    void anUnstartedCacheAsksNothing()
    {
        ReposInfoCache cache;
        QString status;
        QVERIFY(cache.getReposInfo(0).isEmpty());
        QVERIFY(!cache.getRepoFileStatus(kDocs, "/a.txt", false, &status));
        QCOMPARE(daemon->takeCalls(), QStringList());
    }

    void reconnectsAfterADaemonRestart()
    {
        auto cache = newCache();
        QString status;
        QVERIFY(cache->getRepoFileStatus(kDocs, "/a.txt", false, &status));
        QCOMPARE(status, QStringLiteral("synced"));
        daemon->stop();
        QVERIFY(daemon->start());
        // The new daemon is up, but the cache still holds its connection to the old one until it
        // is told of the restart.
        QVERIFY(!cache->getRepoFileStatus(kDocs, "/a.txt", false, &status));
        cache->onDaemonRestarted();
        QVERIFY(cache->getRepoFileStatus(kDocs, "/a.txt", false, &status));
    }

    void aFreshListNeverWaitsForTheDaemon()
    {
        auto cache = newCache();
        cache->getReposInfo(0);
        fake_daemon::gStatusDelayMsec = 1500;
        std::thread slow([&] {
            QString status;
            cache->getRepoFileStatus(kDocs, "/a.txt", false, &status);
        });
        // Without this wait the calls below could finish before the slow one begins and would
        // prove nothing.
        QTRY_VERIFY(daemon->count("get_path_sync_status") == 1); // the slow call is in flight
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(cache->getReposInfo(0).size(), 2);
        // These two calls must not wait for the slow one either, so they fall within the measured
        // time.
        cache->onDaemonRestarted();
        cache->start();
        const qint64 waited = clock.elapsed();
        // Joined before the check: a failing check returns, and destroying a thread that is still
        // joinable ends the program.
        slow.join();
        fake_daemon::gStatusDelayMsec = 0;
        // Waiting for the slow call would take about 1500 ms, so 500 tells the two cases apart and
        // leaves room for a busy machine.
        QVERIFY2(waited < 500, qPrintable(QString::number(waited)));
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestRepoListCache)
#include "tst_repo_list_cache.moc"
