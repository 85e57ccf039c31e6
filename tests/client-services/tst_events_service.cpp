// The activity list in pages, in the three ways a server may offer it.
#include "api-test-env.h"
#include "client/services/events-service.h"
#include "client/services/repo-service.h"
#include "tests/support/qt-test-main.h"

namespace {

// Drives the events service through refreshing and loading more, with the current account's
// edition and version choosing how the server is asked: numbered activity pages, the older events
// call, or the history of one library after another. Both result signals are folded into one
// record of the latest outcome, whose counter tells a waiting test that something has arrived. A
// test calls useServer() first, which resets that record and the request log, then triggers the
// service, waits for the count and compares.
struct Emitted {
    int count = 0;
    int size = 0;
    bool loadingMore = false;
    bool hasMore = false;
    QString error;
};

// Only the id is filled in, as the tests use it to match history requests to libraries.
ServerRepo repo(const QString &id)
{
    ServerRepo r;
    r.id = id;
    return r;
}

class TestEventsService : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;
    QString token;
    QStringList libraries;
    Emitted last;

    // Makes the account current with this server information (the server's
    // own answer is kept away).
    void useServer(bool pro, const char *version)
    {
        server->addFault({{"path", "/api2/server-info/"}, {"status", 500}});
        Account account(server->url, kUser, token);
        account.serverInfo.proEdition = pro;
        account.serverInfo.parseVersionFromString(version);
        applet->accounts()->setCurrentAccount(account);
        server->clearRequests();
        // Reset last, so a signal sent while the account was being switched is not counted as the
        // test's own.
        last = Emitted();
    }

    // Compares with "at least", so a signal that came before the wait began still counts.
    bool waitForEmit(int count) { return waitFor([&] { return last.count >= count; }); }

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        server = new TestServer;
        applet = new TestApplet(*env);
        token = server->login();
        // Thirty libraries give thirty activities: one full page of 25 and a second one of 5.
        for (int i = 0; i < 30; ++i)
            libraries << server->newLibrary(QString("lib%1").arg(i));
        EventsService *events = EventsService::instance();
        connect(events, &EventsService::refreshSuccess, this,
                [this](const std::vector<DrovEvent> &list, bool loadingMore, bool hasMore) {
                    // The new record is built completely before it is assigned, so the old count
                    // can be read here. The error text is emptied on success.
                    last = {last.count + 1, int(list.size()), loadingMore, hasMore, QString()};
                });
        connect(events, &EventsService::refreshFailed, this, [this](const ApiError &e) {
            // A failure raises the same counter, so waitForEmit() wakes up for either outcome.
            // Size and flags keep their earlier values.
            ++last.count;
            last.error = e.toString();
        });
    }
    void cleanupTestCase()
    {
        delete applet;
        delete server;
        delete env;
    }
    // Runs after each test function, also a failed one, so useServer() has to add its
    // server-information fault again each time.
    void cleanup() { server->clearFaults(); }

    void activityPages()
    {
        useServer(true, "7.0.0");
        EventsService::instance()->forceRefresh(true);
        QVERIFY(waitForEmit(1));
        QCOMPARE(last.size, 25);
        QVERIFY(last.hasMore && !last.loadingMore);
        EventsService::instance()->loadMore();
        QVERIFY(waitForEmit(2));
        QCOMPARE(last.size, 5); // only the new ones
        QVERIFY(!last.hasMore && last.loadingMore);
        // The signal carries just the new events, while the service keeps the joined list: 25 + 5
        // = 30.
        QCOMPARE(int(EventsService::instance()->events().size()), 30);
        QStringList pages;
        for (const QJsonObject &sent : server->requestsTo("/api/v2.1/activities/"))
            pages << sent["query"]["page"].toString();
        QCOMPARE(pages, QStringList({"1", "2"}));
    }

    void oldServerEvents()
    {
        useServer(true, "6.2.0");
        EventsService::instance()->forceRefresh(true);
        QVERIFY(waitForEmit(1));
        QCOMPARE(last.size, 10);
        QVERIFY(last.hasMore && !last.loadingMore);
        EventsService::instance()->loadMore();
        QVERIFY(waitForEmit(2));
        QVERIFY(last.hasMore && last.loadingMore);
        const QList<QJsonObject> sent = server->requestsTo("/api2/events/");
        // This call counts pages from 0, unlike the activities call, which starts at 1.
        QCOMPARE(sent[0]["query"]["page"].toString(), QString("0"));
        // The next batch is asked for by offset: 10 events are already there, so it starts at 10.
        // The whole query is compared, so a leftover page number would fail.
        QCOMPARE(sent[1]["query"].toObject().toVariantMap(), QVariantMap({{"start", "10"}}));
    }

    void emptyLibraryList()
    {
        useServer(false, "11.0.0");
        RepoService::instance()->setServerRepos({});
        EventsService::instance()->forceRefresh(true);
        // Checked without waiting: with no library to ask, the result must be sent before
        // forceRefresh() returns.
        QCOMPARE(last.count, 1);
        QCOMPARE(last.size, 0);
        QVERIFY(!last.hasMore);
        // No reply will come to end the pass later, so it must already be over.
        QVERIFY(!EventsService::instance()->inRefresh());
    }

    void libraryByLibrary()
    {
        useServer(false, "11.0.0");
        RepoService::instance()->setServerRepos({repo(libraries[0]), repo(libraries[1]), repo(libraries[2])});
        // The reply that arrives last is a failure: the pass still ends, and
        // the two events it brought are more than the empty list before.
        server->addFault({{"path", libraries[2] + "/history/"}, {"status", 500}, {"delay", 0.5}});
        // Two libraries answer with one event each and the third fails half a second later, so the
        // single result signal holds 2 events.
        EventsService::instance()->forceRefresh(true);
        QVERIFY(waitForEmit(1));
        QCOMPARE(last.size, 2);
        QVERIFY(last.hasMore);
        QVERIFY(!EventsService::instance()->inRefresh());
        int asked = 0;
        // Adds 1 for each history request. Three in all means that the failed one was not repeated
        // and the other 27 libraries were left alone.
        for (const QJsonObject &sent : server->requests())
            asked += sent["path"].toString().endsWith("/history/");
        QCOMPARE(asked, 3);
    }

    void failureReachesTheTab()
    {
        useServer(true, "7.0.0");
        server->addFault({{"path", "/api/v2.1/activities/"}, {"status", 502}});
        EventsService::instance()->forceRefresh(true);
        QVERIFY(waitForEmit(1));
        // The text comes from the failure signal; a success would have left it empty.
        QCOMPARE(last.error, QString("The server answered with error 502"));
        QVERIFY(!EventsService::instance()->inRefresh());
    }
};

} // namespace

ZELVORA_TEST_MAIN(TestEventsService)
#include "tst_events_service.moc"
