// The login flow against the stand-in server, without a window: the account
// stored under the server's e-mail, every refusal in its words (or handed
// on to the next server), the two-factor code asked for and then given with
// the device remembered, a sign-on that joins at the account's information,
// and a re-login that gives a stand-in daemon the tokens its libraries lack.
#include <QSignalSpy>

#include "api-test-env.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/login-flow.h"
#include "fake-daemon.h"
#include "tests/support/qt-test-main.h"

namespace {

QString requestHeader(const QJsonObject &request, const char *name)
{
    return request.value(QStringLiteral("headers")).toObject().value(QLatin1String(name)).toString();
}

} // namespace

class TestLoginFlow : public QObject
{
    Q_OBJECT
private:
    // Built once in initTestCase() and shared by the tests, so init() has to undo what a test
    // leaves in them. The class owns the three objects and deletes them in cleanupTestCase().
    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;

    AccountManager *store() const { return applet->accounts(); }

    // What a user would type for the shared server. The two-factor code, the trusted device and
    // the other server keep the defaults of LoginCredentials, so a test sets just the field it is
    // about.
    LoginCredentials credentials(const QString &user = QString::fromLatin1(kUser),
                                 const QString &password = QString::fromLatin1(kPassword)) const
    {
        LoginCredentials c;
        c.server = server->url;
        c.username = user;
        c.password = password;
        c.computerName = QStringLiteral("desk");
        return c;
    }

    // Runs the flow until it reaches a state other than started.
    struct Outcome {
        QList<Account> succeeded;
        QStringList failed;
        QStringList twoFactor;
        int nextServer = 0;
        int started = 0;
    };
    // Connects first and calls go() afterwards, so a signal sent from within go() is caught too.
    // The signals land in a local Outcome, which the caller compares as a whole: an unexpected
    // second signal shows up as a wrong count.
    Outcome run(LoginFlow &flow, const std::function<void()> &go)
    {
        Outcome out;
        QList<QMetaObject::Connection> links{
            connect(&flow, &LoginFlow::succeeded, this, [&](const Account &a) { out.succeeded << a; }),
            connect(&flow, &LoginFlow::failed, this, [&](const QString &text) { out.failed << text; }),
            connect(&flow, &LoginFlow::twoFactorNeeded, this, [&](const QString &p) { out.twoFactor << p; }),
            connect(&flow, &LoginFlow::nextServer, this, [&] { out.nextServer++; }),
            connect(&flow, &LoginFlow::started, this, [&] { out.started++; }),
        };
        go();
        // The sum turns non-zero with the first result that ends an attempt; started is left out
        // because the flow is still busy then. If nothing arrives before the wait gives up, the
        // Outcome stays empty and the caller's comparisons fail.
        waitFor([&] { return out.succeeded.size() + out.failed.size() + out.twoFactor.size() + out.nextServer; });
        QTest::qWait(50);  // nothing more comes
        // The lambdas hold references to the local Outcome, and some tests run the same flow
        // again. Without disconnecting, the next run would write into an Outcome that no longer
        // exists.
        for (const auto &link : links)
            disconnect(link);
        return out;
    }

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        QVERIFY(fake_daemon::start());
        server = new TestServer;
        QVERIFY(server->url.isValid());
        applet = new TestApplet(*env);
        QVERIFY(applet->applet->rpcClient()->tryConnectDaemon());
    }
    void cleanupTestCase()
    {
        // Reverse order of creation, so the applet goes before the environment it was built on.
        delete applet;
        delete server;
        delete env;
    }
    void init()
    {
        // Tests look at requestsTo(...).first() and at the daemon's calls, so leftovers of the
        // previous test would be taken for their own. A fault left in place would spoil the next
        // login.
        server->clearRequests();
        server->clearFaults();
        fake_daemon::takeCalls();
        // Loops over a copy, because removeAccount() changes the list that accounts() gives.
        for (const Account &account : QList<Account>(store()->accounts()))
            store()->removeAccount(account);
    }

    void successStoresTheAccountUnderTheServersEmail()
    {
        // The canned reply replaces the server's own account information. Its e-mail is the one
        // expected in the store, which shows that the name comes from this reply and not from what
        // was typed.
        server->addFault({{"path", "^/api2/account/info/$"},
                          {"status", 200},
                          {"body", R"({"email": "ann@corp.example", "name": "Ann", "total": 100, "usage": 1})"}});
        LoginFlow flow(store());
        LoginCredentials typed = credentials();
        typed.automaticLogin = false;
        const Outcome out = run(flow, [&] { flow.start(typed); });
        QCOMPARE(out.started, 1);
        QCOMPARE(out.failed, QStringList());
        QCOMPARE(out.succeeded.size(), 1);
        QCOMPARE(out.succeeded.first().username, QString("ann@corp.example"));

        const Account current = store()->currentAccount();
        QCOMPARE(current.username, QString("ann@corp.example"));
        QCOMPARE(current.serverUrl, server->url);
        // login() is the test's own login and gives the token the server holds for the user. It
        // also leaves a request at /api2/auth-token/, but later than the flow's, so first() below
        // still finds the flow's request.
        QCOMPARE(current.token, server->login());
        QVERIFY(!current.isAutomaticLogin);
        QCOMPARE(current.accountInfo.name, QString("Ann"));
        const QJsonObject login = server->requestsTo("/api2/auth-token/").first();
        QCOMPARE(requestHeader(login, "X-DROVIK-OTP"), QString());
        QCOMPARE(requestHeader(login, "X-DROVIK-S2FA"), QString());
        // Only a re-login touches the daemon's library tokens.
        QVERIFY(fake_daemon::takeCalls().filter("token ").isEmpty());
    }

    void refusals_data()
    {
        // An empty faultPath means that no fault is set and the server judges the password itself;
        // otherwise faultStatus is the answer given at that path.
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("faultPath");
        QTest::addColumn<int>("faultStatus");
        QTest::addColumn<bool>("anotherServerLeft");
        QTest::addColumn<QString>("text");  // empty: handed on to the next server
        const QString login = "^/api2/auth-token/$";
        const QString info = "^/api2/account/info/$";
        QTest::newRow("wrong password") << "wrong" << QString() << 0 << false
                                        << "Failed to login: Incorrect email or password";
        QTest::newRow("too often") << kPassword << login << 429 << false
                                   << "Failed to login: Logging in too frequently, please wait a minute";
        QTest::newRow("server error") << kPassword << login << 500 << false << "Failed to login: Internal Server Error";
        QTest::newRow("other status") << kPassword << login << 403 << false << "Failed to login";
        // Here the password is accepted and the step after it fails. The login as a whole must
        // still fail and leave no account behind, though a token was already given out.
        QTest::newRow("account information refused") << kPassword << info << 500 << false
                                                     << "Failed to login: Internal Server Error";
        // The same causes as above with another server left to try. A wrong password and a 429 are
        // then passed on silently, while a 500 still ends the login with its message.
        QTest::newRow("wrong password, next server") << "wrong" << QString() << 0 << true << QString();
        QTest::newRow("too often, next server") << kPassword << login << 429 << true << QString();
        QTest::newRow("server error is final") << kPassword << login << 500 << true
                                               << "Failed to login: Internal Server Error";
    }
    void refusals()
    {
        QFETCH(QString, password);
        QFETCH(QString, faultPath);
        QFETCH(int, faultStatus);
        QFETCH(bool, anotherServerLeft);
        QFETCH(QString, text);
        if (!faultPath.isEmpty())
            server->addFault({{"path", faultPath}, {"status", faultStatus}, {"body", "{}"}});
        LoginFlow flow(store());
        LoginCredentials typed = credentials(QString::fromLatin1(kUser), password);
        typed.anotherServerLeft = anotherServerLeft;
        const Outcome out = run(flow, [&] { flow.start(typed); });
        // The expected text decides both counts. With "" the flow must report no failure and ask
        // for the next server once; with a text it must fail once with exactly that text and not
        // move on.
        QCOMPARE(out.failed, text.isEmpty() ? QStringList() : QStringList{text});
        QCOMPARE(out.nextServer, text.isEmpty() ? 1 : 0);
        QVERIFY(out.succeeded.isEmpty() && out.twoFactor.isEmpty());
        // init() emptied the store, so an account found here could only come from the refused
        // login.
        QVERIFY(!store()->hasAccount());
    }

    void unreachableServerIsANetworkError()
    {
        LoginFlow flow(store());
        LoginCredentials typed = credentials();
        // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
        // at once without leaving the machine. Just the start of the message is compared, as the
        // reason after it is not the test's concern.
        typed.server = QUrl("http://127.0.0.1:1/");
        const Outcome out = run(flow, [&] { flow.start(typed); });
        QCOMPARE(out.failed.size(), 1);
        QVERIFY2(out.failed.first().startsWith("Network Error:\n "), qPrintable(out.failed.first()));
        QVERIFY(!store()->hasAccount());
    }

    // Asked, refused, given: then the device the server was told to
    // remember logs in without a code, its token going to that server only.
    void twoFactorAskedThenGiven()
    {
        // The otp value makes the server ask this user for a code. The user is separate from
        // kUser, so the other tests can go on logging in with a password alone.
        server->admin("POST", "users", {{"email", "bob@example.org"}, {"password", "pw"}, {"otp", "654321"}});
        LoginFlow flow(store());
        LoginCredentials typed = credentials("bob@example.org", "pw");
        Outcome out = run(flow, [&] { flow.start(typed); });
        // One request for a code with an empty text is the first asking. The same signal carries a
        // complaint when a code was given and refused, as the next step shows.
        QCOMPARE(out.twoFactor, QStringList{QString()});  // asked, nothing to complain about
        QVERIFY(out.failed.isEmpty() && out.succeeded.isEmpty());

        // The same flow object is started again after it stopped for the code, so a stop must
        // leave it ready for another start().
        typed.twoFactorCode = "123";
        out = run(flow, [&] { flow.start(typed); });
        QCOMPARE(out.twoFactor, QStringList{"You have entered an invalid 2FA token"});

        typed.twoFactorCode = "654321";
        typed.trustDevice = true;
        out = run(flow, [&] { flow.start(typed); });
        QCOMPARE(out.succeeded.size(), 1);
        // The two earlier attempts are recorded as well, so the request that carried the right
        // code is the last one.
        const QJsonObject given = server->requestsTo("/api2/auth-token/").last();
        QCOMPARE(requestHeader(given, "X-DROVIK-OTP"), QString("654321"));
        QCOMPARE(requestHeader(given, "X-DROVIK-2FA-TRUST-DEVICE"), QString("1"));
        // The server's device token is kept with the account. The next login finds it there, which
        // is why the account is not removed in between.
        const QString deviceToken = store()->currentAccount().s2faToken;
        QVERIFY(!deviceToken.isEmpty());

        // Cleared so that first() below is the login without a code. The new credentials have no
        // twoFactorCode, so that login succeeds on the stored device token.
        server->clearRequests();
        LoginCredentials again = credentials("bob@example.org", "pw");
        out = run(flow, [&] { flow.start(again); });
        QCOMPARE(out.succeeded.size(), 1);
        QCOMPARE(requestHeader(server->requestsTo("/api2/auth-token/").first(), "X-DROVIK-S2FA"), deviceToken);

        // Another server on the same host never sees it.
        TestServer other;
        // The same e-mail and password, but without an otp. The login therefore succeeds without a
        // device token, and the empty header shows that the flow did not send the one from the
        // first server.
        other.admin("POST", "users", {{"email", "bob@example.org"}, {"password", "pw"}});
        again.server = other.url;
        out = run(flow, [&] { flow.start(again); });
        QCOMPARE(out.succeeded.size(), 1);
        QCOMPARE(requestHeader(other.requestsTo("/api2/auth-token/").first(), "X-DROVIK-S2FA"), QString());
    }

    void signOnJoinsAtTheAccountInformation()
    {
        LoginFlow flow(store());
        // The account arrives with a token, so the flow skips started and the password request and
        // goes on to the account information. The false ends up as isAutomaticLogin of the stored
        // account.
        Outcome out = run(flow, [&] { flow.finishSignOn(Account(server->url, kUser, server->login()), false); });
        QCOMPARE(out.started, 0);
        QCOMPARE(out.succeeded.size(), 1);
        QCOMPARE(store()->currentAccount().username, QString(kUser));
        QVERIFY(!store()->currentAccount().isAutomaticLogin);
        QCOMPARE(server->requestsTo("/api2/auth-token/").size(), 1);  // the test's own login only

        // The token is checked through the account information request: a bad one fails with the
        // plain text, without a reason after it.
        out = run(flow, [&] { flow.finishSignOn(Account(server->url, kUser, "not-a-token"), true); });
        QCOMPARE(out.failed, QStringList{"Failed to login"});
    }

    void reloginGivesTheDaemonMissingLibraryTokens()
    {
        // The library's id, which is both the key in the daemon's table and part of the call
        // expected below.
        const QString lacking = server->newLibrary("Lacking");
        {
            // The block gives the mutex back before the flow starts, so that the lock is not held
            // while the test waits for the login.
            QMutexLocker lock(&fake_daemon::state().mutex);
            // The entry names its server and user but has no token, which is what makes the
            // library one that lacks it.
            fake_daemon::state().libraries = {
                {lacking, {{"server-url", server->url.toString() + "/"}, {"username", "alice"}}},
            };
        }
        LoginFlow flow(store());
        // Without this the daemon's tokens stay as they are, as the first test checks.
        flow.setRelogin(true);
        const Outcome out = run(flow, [&] { flow.start(credentials()); });
        QCOMPARE(out.succeeded.size(), 1);
        QVERIFY(waitFor([] { return !fake_daemon::state().calls.filter("token ").isEmpty(); }));
        // takeCalls() also empties the record. The exact list shows that the token was set once
        // and for this library alone.
        QCOMPARE(fake_daemon::takeCalls().filter("token "), QStringList{"token " + lacking + " set"});
        QMutexLocker lock(&fake_daemon::state().mutex);
        // init() does not reset the daemon's libraries, so the entry would stay for later tests.
        fake_daemon::state().libraries.clear();
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestLoginFlow)
#include "tst_login_flow.moc"
