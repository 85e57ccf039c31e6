// Which servers can be reached: fed by the account list, by API replies and
// by the service's own pings.
#include "api-test-env.h"
#include "client/services/server-status-service.h"
#include "tests/support/qt-test-main.h"

class TestServerStatus : public QObject
{
    Q_OBJECT
private:
    // Shared by the tests and deleted in reverse order, since the applet is built on the
    // environment.
    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        server = new TestServer;
        applet = new TestApplet(*env);
    }
    void cleanupTestCase()
    {
        delete applet;
        delete server;
        delete env;
    }

    // Takes away the current account until none is left. This ends because another account becomes
    // current after each removal.
    void cleanup()
    {
        while (applet->accounts()->hasAccount())
            applet->accounts()->removeAccount(applet->accounts()->currentAccount());
    }

    void noAccounts()
    {
        // With an empty table "all connected" holds and "all disconnected" does not, so having no
        // account does not look like being offline.
        ServerStatusService *status = ServerStatusService::instance();
        QVERIFY(status->statuses().isEmpty());
        QVERIFY(status->allServersConnected());
        QVERIFY(!status->allServersDisconnected());
    }

    void unreachableServerFlips()
    {
        const QUrl gone("http://127.0.0.1:1");
        ServerStatusService *status = ServerStatusService::instance();
        applet->accounts()->setCurrentAccount(Account(gone, "u", "t"));
        // The account's own requests fail first.
        QVERIFY(waitFor([&] { return !status->statuses().isEmpty() && !status->isServerConnected(gone); }));
        // Gives requests still under way time to fail. A failure arriving after the next line
        // would turn the server back to disconnected.
        QTest::qWait(100);
        status->updateOnSuccessfullRequest(gone);
        QVERIFY(status->allServersConnected());
        // Made after the server was marked as reachable, so the one signal counted is the flip
        // caused by the failing ping.
        QSignalSpy changed(status, &ServerStatusService::serverStatusChanged);
        status->refresh();
        QVERIFY(waitFor([&] { return !status->isPinging(gone); }));
        QCOMPARE(changed.count(), 1);
        QVERIFY(status->allServersDisconnected());
    }

    void oneHostOnePing()
    {
        AccountManager *accounts = applet->accounts();
        const QString token = server->login();
        // Two accounts that differ in their user name but share a host. Pings go by host, so one
        // refresh() must send a single request.
        accounts->setCurrentAccount(Account(server->url, "a", token));
        accounts->setCurrentAccount(Account(server->url, "b", token));
        ServerStatusService *status = ServerStatusService::instance();
        // A ping may already be running for the new accounts. It has to end before the requests
        // are cleared, or it would be counted with the one from refresh().
        QVERIFY(waitFor([&] { return !status->isPinging(server->url); }));
        server->clearRequests();
        status->refresh();
        QVERIFY(waitFor([&] { return !status->isPinging(server->url); }));
        QCOMPARE(server->requestsTo("/api2/ping/").size(), 1);
        QVERIFY(status->isServerConnected(server->url));

        // A logged-out account's host leaves the table, with a signal.
        QSignalSpy changed(status, &ServerStatusService::serverStatusChanged);
        // The accounts stay in the list without a token, which is why positions 0 and 1 both
        // remain valid.
        accounts->clearAccountToken(accounts->accounts().at(0));
        accounts->clearAccountToken(accounts->accounts().at(1));
        status->refresh();
        QCOMPARE(changed.count(), 2);
        // A host that is not in the table is reported as not connected.
        QVERIFY(!status->isServerConnected(server->url));
    }
};

ZELVORA_TEST_MAIN(TestServerStatus)
#include "tst_server_status.moc"
