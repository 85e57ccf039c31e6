// User pictures against the stand-in server: the default first, the
// fetched file afterwards, no download while the server's time is
// unchanged, a growing pause after failures, and the account of the
// picture's own server.
#include <sqlite3.h>

#include "api-test-env.h"
#include "client/services/avatar-service.h"
#include "client/utils/md5-hex.h"
#include "tests/support/qt-test-main.h"

class TestAvatars : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;
    // Milliseconds on the service's clock. It moves only when a test adds to it, so throttle times
    // pass without waiting.
    qint64 now = 1000000;
    QStringList updated;
    // A fetch from the stand-in server: seconds on a loaded machine.
    static constexpr int kServerWaitMsec = 30000;

    AvatarService *avatars() { return AvatarService::instance(); }

    QString fileFor(const QString &host, const QString &email)
    {
        // The host is part of the hashed name, so one user on two servers has two picture files.
        return QDir(env->dataDir).filePath("avatars/" + md5Hex(host + email + "/256"));
    }

    qint64 storedMtime(const QString &file)
    {
        // Reads the time through a connection of its own, so the check sees what is really in the
        // database file. The result is -1 when the picture has no row.
        sqlite3 *db = nullptr;
        sqlite3_open(QDir(env->dataDir).filePath("accounts.db").toUtf8().constData(), &db);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT timestamp FROM Avatar WHERE filename = ?", -1, &stmt, nullptr);
        // SQLITE_TRANSIENT makes SQLite copy the text, because the temporary byte array is gone
        // before the statement is stepped.
        sqlite3_bind_text(stmt, 1, file.toUtf8().constData(), -1, SQLITE_TRANSIENT);
        const qint64 value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return value;
    }

    int avatarRequests(TestServer *s, const QString &email)
    {
        // Counts only the question about the picture. The download of the image itself goes to
        // /media/avatars/ and is counted apart.
        return s->requestsTo("/api2/avatars/user/" + email + "/resized/256/").size();
    }

    // One check tick, and the request it sent (if any) answered.
    void tick()
    {
        avatars()->checkPendingRequests();
        // A failed check here leaves only tick(), and the calling test runs on.
        QVERIFY(waitFor([this] { return !avatars()->fetching(); }));
    }

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        server = new TestServer;
        applet = new TestApplet(*env);
        applet->accounts()->setCurrentAccount(Account(server->url, kUser, server->login()));
        avatars()->setClock([this] { return now; });
        avatars()->start();
        avatars()->setCheckInterval(3600000); // ticks come from the test
        QVERIFY(avatars()->hasDatabase());
        connect(avatars(), &AvatarService::avatarUpdated, this, [this](const QString &e) { updated << e; });
    }
    void cleanupTestCase()
    {
        // Reverse order of creation, so the applet goes while its server and folders still exist.
        delete applet;
        delete server;
        delete env;
    }
    void init()
    {
        server->clearFaults();
        server->clearRequests();
        updated.clear();
        // The service is one instance shared by all tests, so the clock is moved past the throttle
        // to keep a request of the last test from holding back the next.
        now += 2 * PendingAvatarQueue::kThrottleMsec;
    }

    // Has to run first, because unchangedTimeNoDownload() relies on the file and the database row
    // it leaves.
    void defaultFirstThenFetched()
    {
        const QImage fallback(":/images/account.png");
        QVERIFY(!fallback.isNull());
        QCOMPARE(avatars()->getAvatar(kUser), fallback);
        QCOMPARE(avatars()->getAvatar(kUser), fallback); // queued once
        QCOMPARE(avatars()->queue().size(), 1);
        tick();
        // The update signal may come after fetching() has turned false, so it is waited for rather
        // than checked at once.
        QTRY_COMPARE_WITH_TIMEOUT(updated, QStringList{kUser}, kServerWaitMsec);
        const QString file = fileFor("127.0.0.1", kUser);
        QCOMPARE(QImage(file).size(), QSize(256, 256));
        // The stored time is the one the server gave, not the moment of the download. Later checks
        // compare against it.
        QCOMPARE(storedMtime(file), qint64(1700000000));
        QCOMPARE(avatars()->getAvatar(kUser).size(), QSize(256, 256));
        QCOMPARE(server->requestsTo("/media/avatars/" + QString(kUser) + "/256.png").size(), 1);
    }

    void unchangedTimeNoDownload()
    {
        const QString file = fileFor("127.0.0.1", kUser);
        const QDateTime written = QFileInfo(file).lastModified();
        avatars()->getAvatar(kUser);
        tick();
        // The server is still asked once, and its unchanged time is what saves the download.
        QCOMPARE(avatarRequests(server, kUser), 1);
        QVERIFY(updated.isEmpty());
        QCOMPARE(server->requestsTo("/media/avatars/" + QString(kUser) + "/256.png").size(), 0);
        // An untouched write time shows that the file was not even rewritten with the same
        // content.
        QCOMPARE(QFileInfo(file).lastModified(), written);

        // A new picture on the server is fetched on the next check.
        server->admin("POST", "avatars", {{"email", kUser}, {"mtime", 1800000000}});
        // The request earlier in this test started a new throttle period, which must pass before
        // the picture is queued again.
        now += 2 * PendingAvatarQueue::kThrottleMsec;
        avatars()->getAvatar(kUser);
        tick();
        QTRY_COMPARE_WITH_TIMEOUT(updated, QStringList{kUser}, kServerWaitMsec);
        QCOMPARE(storedMtime(file), qint64(1800000000));
    }

    void failuresBackOff()
    {
        const QString email = "carol@example.org";
        server->addFault({{"path", "^/api2/avatars/"}, {"status", 500}});
        // Each failure doubles the ticks the next fetch waits: 2, then 4.
        avatars()->getAvatar(email);
        tick();
        QCOMPARE(avatarRequests(server, email), 1);
        // The first failure leaves a wait of 2, so one tick stays silent and the second sends.
        // That request fails too and the wait becomes 4, giving three silent ticks and a request
        // on the fourth.
        for (int wait : {2, 4}) {
            QCOMPARE(avatars()->queue().remaining(email), wait);
            // With the throttle out of the way, only the count of ticks can hold the request back.
            now += 2 * PendingAvatarQueue::kThrottleMsec;
            avatars()->getAvatar(email);
            const int before = avatarRequests(server, email);
            for (int i = 1; i < wait; ++i) {
                tick();
                QCOMPARE(avatarRequests(server, email), before);
            }
            tick();
            QCOMPARE(avatarRequests(server, email), before + 1);
        }
        // A success ends the pauses.
        server->clearFaults();
        now += 2 * PendingAvatarQueue::kThrottleMsec;
        avatars()->getAvatar(email);
        // The third failure doubled the wait from 4 to 8, so the eighth tick is the one that
        // sends.
        for (int i = 0; i < 8; ++i)
            tick();
        QTRY_COMPARE_WITH_TIMEOUT(updated, QStringList{email}, kServerWaitMsec);
        QCOMPARE(avatars()->queue().remaining(email), 0);
    }

    // A picture asked for by host is fetched from that host's server with
    // that server's login, and kept under that host's name.
    void fetchedWithTheOwningAccount()
    {
        TestServer other;
        const QString otherToken = other.login();
        QUrl otherUrl = other.url;
        // Both servers run on this machine, and file names are built from the host without a port.
        // The other name for the same machine keeps the two apart.
        otherUrl.setHost("localhost");
        const Account current = applet->accounts()->currentAccount();
        applet->accounts()->setCurrentAccount(Account(otherUrl, kUser, otherToken));
        // Making the second account current adds it to the list. Switching back leaves it known
        // but not current, which is the case under test.
        applet->accounts()->setCurrentAccount(current);
        QTRY_COMPARE_WITH_TIMEOUT(applet->accounts()->accounts().size(), 2, kServerWaitMsec);
        // Switching accounts may have sent requests of its own, and they must not be counted
        // below.
        server->clearRequests();
        updated.clear();

        avatars()->getAvatar(kUser, "localhost");
        tick();
        QTRY_COMPARE_WITH_TIMEOUT(updated, QStringList{kUser}, kServerWaitMsec);
        // The current account's server must not be asked, although it knows the same user.
        QCOMPARE(avatarRequests(server, kUser), 0);
        const QList<QJsonObject> asked = other.requestsTo("/api2/avatars/user/" + QString(kUser) + "/resized/256/");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].value("headers").toObject().value("Authorization").toString(), "Token " + otherToken);
        QVERIFY(QFileInfo::exists(fileFor("localhost", kUser)));
    }
};

ZELVORA_TEST_MAIN(TestAvatars)
#include "tst_avatars.moc"
