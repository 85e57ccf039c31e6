// The account store over a temporary accounts.db and a stand-in daemon:
// schema migration, order, switching, replacing and removing accounts with
// what follows in the database, the end of a rejected login, server and
// account information, and the daemon's library tokens across logins.
#include <sys/stat.h>

#include <QScopeGuard>

#include "api-test-env.h"
#include "client/api/account-info-service.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/daemon-repo-records.h"
#include "fake-daemon.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"

namespace {

// Rows here hang on an account by url and username and go when its row is deleted, which makes
// them a probe for how the store writes and removes account rows.
const char kAvatarTable[] = "CREATE TABLE IF NOT EXISTS Avatar (filename TEXT PRIMARY KEY, timestamp BIGINT, "
                            "url VARCHAR(24), username VARCHAR(15), FOREIGN KEY(url, username) REFERENCES "
                            "Accounts(url, username) ON DELETE CASCADE ON UPDATE CASCADE )";

Account account(const char *url, const char *user, const char *token, qint64 visited = 0)
{
    return Account(QUrl(url), user, token, visited);
}

QStringList names(const QList<Account> &accounts)
{
    QStringList out;
    for (const Account &a : accounts)
        out << a.username;
    return out;
}

} // namespace

// The server, the applet and the fake daemon live through all cases, while store and dir are new
// for each. A case that changes something in the shared ones has to undo it, unless init() does.
class TestAccountStore : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;
    AccountManager *store = nullptr;
    // A function and not a pointer, because applet is still null when this member is initialized;
    // the client is looked up when it is needed.
    DaemonRepoRecords daemon{[this] { return applet->applet->rpcClient(); }};
    RecordingPrompts prompts;
    // No keyring: the tokens stay in the file these cases read.
    SecretStore secrets{noKeyringBackend()};
    QTemporaryDir *dir = nullptr;
    int dirs = 0;

    QString db() const { return dir->filePath("accounts.db"); }

    // A fresh store on its own file.
    void fresh()
    {
        // The store goes before its folder, since it works on the database in there.
        delete store;
        delete dir;
        dir = new QTemporaryDir;
        prompts.takeLines();
        // The hook may capture locals of the case that set it, so it must be gone before another
        // prompt can run it.
        prompts.whileOpen = nullptr;
        store = new AccountManager(prompts, secrets);
        store->setRepoRecordsSource([this] { return daemon.ifConnected(); });
        QCOMPARE(store->start(dir->path()), 0);
    }

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        // The fake daemon has to listen before the applet's client connects to it at the end of
        // this function.
        QVERIFY(fake_daemon::start());
        server = new TestServer;
        applet = new TestApplet(*env);
        QVERIFY(applet->applet->rpcClient()->tryConnectDaemon());
    }
    void init()
    {
        fresh();
        // Comes after fresh(), to drop whatever the new store may have asked, and before the lock
        // below, because takeCalls() locks the same mutex.
        fake_daemon::takeCalls();
        QMutexLocker lock(&fake_daemon::state().mutex);
        fake_daemon::state().libraries.clear();
        fake_daemon::state().failing.clear();
        fake_daemon::state().failRemoveTokens = false;
    }
    void cleanupTestCase()
    {
        // Torn down in reverse order of creation: the environment was made first and goes last.
        delete store;
        delete dir;
        delete applet;
        delete server;
        delete env;
    }

    void migratesOldFileOnce()
    {
        // The store has to let go of the file before it is removed. The pointer is cleared because
        // the next fresh() deletes it again.
        delete store;
        store = nullptr;
        QFile::remove(db());
        query(db(), "CREATE TABLE Accounts (url VARCHAR(24), username VARCHAR(15), token VARCHAR(40), "
                    "lastVisited INTEGER, PRIMARY KEY(url, username));"
                    "INSERT INTO Accounts VALUES ('https://s.example.org', 'u', 't', 5)");
        // The first run adds the columns, the second starts on a file that has them already and
        // must neither fail nor change the row.
        for (int run = 0; run < 2; ++run) {
            AccountManager second(prompts, secrets);
            QCOMPARE(second.start(dir->path()), 0);
            QCOMPARE(second.accounts().size(), 1);
            const Account a = second.accounts().first();
            // The old row knew none of these three, so they show the defaults: automatic login on,
            // Shibboleth off, no two-factor token.
            QVERIFY(a.isAutomaticLogin && !a.isShibboleth && a.s2faToken.isEmpty());
            QCOMPARE(a.token, QString("t"));
        }
        // Compares the order as well: the four old columns stay in front and the added ones
        // follow.
        QCOMPARE(query(db(), "SELECT name FROM pragma_table_info('Accounts')"),
                 QStringList({"url", "username", "token", "lastVisited", "isShibboleth", "AutomaticLogin",
                              "s2fa_token"}));
    }

    void privateFiles()
    {
        const QString data = dir->filePath("open");
        QVERIFY(QDir().mkpath(data));
        // The folder starts as 0705, readable by others, so the 0700 below can only come from the
        // start narrowing it.
        QVERIFY(QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadOther | QFileDevice::ExeOther));
        AccountManager second(prompts, secrets);
        QCOMPARE(second.start(data), 0);
        struct stat info;
        QCOMPARE(stat(QFile::encodeName(data + "/accounts.db").constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
        QCOMPARE(stat(QFile::encodeName(data).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);
    }

    void loadsLoggedInNewestFirst()
    {
        store->setCurrentAccount(account("http://127.0.0.1:1", "old", "t1"));
        store->setCurrentAccount(account("http://127.0.0.1:1", "out", ""));
        store->setCurrentAccount(account("http://127.0.0.1:1", "new", "t3"));
        // "out" gets a later visit than "old" but has no token, so it must still come last. "new"
        // was passed a visit of 0 and is expected ahead of "old" with 1, which works only if
        // setCurrentAccount() stamps the time itself.
        query(db(), "UPDATE Accounts SET lastVisited = 1 WHERE username = 'old';"
                    "UPDATE Accounts SET lastVisited = 9 WHERE username = 'out';");
        // A second manager is needed because the running one keeps its own list; the order under
        // test is the one start() builds from the file.
        AccountManager reloaded(prompts, secrets);
        QCOMPARE(reloaded.start(dir->path()), 0);
        QCOMPARE(names(reloaded.accounts()), QStringList({"new", "old", "out"}));
    }

    void switchingKeepsDependentRows()
    {
        const Account a = account("http://127.0.0.1:1", "a", "ta");
        const Account b = account("http://127.0.0.1:1", "b", "tb");
        store->setCurrentAccount(a);
        query(db(), QString(kAvatarTable) + ";INSERT INTO Avatar VALUES ('f', 1, 'http://127.0.0.1:1', 'a')");
        QStringList signalsSeen;
        connect(store, &AccountManager::beforeAccountSwitched, this, [&] { signalsSeen << "before"; });
        connect(store, &AccountManager::accountsChanged, this, [&] { signalsSeen << "changed"; });
        store->setCurrentAccount(b);
        Account again = a;
        again.token = "ta2";
        // Same address and user as the first account but a new token, so the existing row has to
        // be updated and not joined by another.
        store->setCurrentAccount(again);
        // Choosing the account in use again switches nothing.
        store->setCurrentAccount(store->currentAccount());
        // Switching to b gives before and changed, going back to a gives the same pair, and
        // choosing a once more gives only changed.
        QCOMPARE(signalsSeen, QStringList({"before", "changed", "before", "changed", "changed"}));
        QCOMPARE(names(store->accounts()), QStringList({"a", "b"}));
        QCOMPARE(store->currentAccount().token, QString("ta2"));
        QCOMPARE(query(db(), "SELECT token FROM Accounts WHERE username = 'a'"), QStringList{"ta2"});
        // The avatar row survives only if the account row was updated in place. INSERT OR REPLACE
        // in SQLite deletes the old row first, and the cascade would take the avatar along.
        QCOMPARE(query(db(), "SELECT filename FROM Avatar"), QStringList{"f"});
    }

    void removalCascadesAndMovesOn()
    {
        const Account a = account("http://127.0.0.1:1", "a", "ta");
        const Account b = account("http://127.0.0.1:1", "b", "tb");
        // Chosen in this order, a ends up current with b behind it, so removing a has an account
        // to move on to.
        store->setCurrentAccount(b);
        store->setCurrentAccount(a);
        store->setServerInfoKeyValue(a, "version", "9.0.0");
        query(db(), QString(kAvatarTable) + ";INSERT INTO Avatar VALUES ('f', 1, 'http://127.0.0.1:1', 'a')");
        QSignalSpy login(store, &AccountManager::loginPageRequested);
        QStringList switchedFrom;
        // Context of the connection below: its end disconnects the lambda before switchedFrom,
        // which the lambda refers to, goes out of scope.
        QObject scope;
        connect(store, &AccountManager::beforeAccountSwitched, &scope,
                [&] { switchedFrom << store->currentAccount().username; });
        store->removeAccount(a);
        QCOMPARE(store->currentAccount().username, QString("b"));
        QCOMPARE(switchedFrom, QStringList{"a"}); // once, while the removed account is current
        QCOMPARE(query(db(), "SELECT count(*) FROM ServerInfo WHERE username = 'a'"), QStringList{"0"});
        QCOMPARE(query(db(), "SELECT count(*) FROM Avatar"), QStringList{"0"});
        // This was the last account, so there is nothing to move on to and the store has to ask
        // for a login.
        store->removeAccount(store->currentAccount());
        QVERIFY(!store->hasAccount());
        // One request in total, so the first removal, which still had b to turn to, must not have
        // asked for a login.
        QCOMPARE(login.count(), 1);
        // The request carries an empty account, so the login page has no server to fill in.
        QVERIFY(login.first().first().value<Account>().serverUrl.isEmpty());
    }

    void replaceMovesServerInfo()
    {
        const Account a = account("http://127.0.0.1:1", "a", "ta");
        store->setCurrentAccount(a);
        store->setServerInfoKeyValue(a, "version", "9.0.0");
        const Account moved = account("http://127.0.0.1:2", "a", "ta");
        QCOMPARE(store->replaceAccount(a, moved), 0);
        // A single row with the new address: the entry was neither lost nor left behind under the
        // old one.
        QCOMPARE(query(db(), "SELECT url FROM ServerInfo WHERE key = 'version'"), QStringList{"http://127.0.0.1:2"});
        QCOMPARE(store->currentAccount().serverUrl, moved.serverUrl);
    }

    void lookupByLibrary()
    {
        const Account a = account("https://s.example.org", "a@x", "ta");
        // Same host on another port, and chosen last, so it stands first in the list.
        const Account b = account("https://s.example.org:8443", "b@x", "tb");
        store->setCurrentAccount(a);
        store->setCurrentAccount(b);
        {
            // The block frees the mutex before the lookups; the fake's handlers take it too, and a
            // lookup made under it would never get its answer.
            QMutexLocker lock(&fake_daemon::state().mutex);
            fake_daemon::state().libraries = {
                {"L1", {{"server-url", "https://s.example.org/"}}},
                {"L2", {{"server-url", "https://s.example.org/"}, {"email", "a@x"}}},
            };
            fake_daemon::state().failing = {"L3/server-url"};
        }
        // L1 has no email, so the host alone decides and the port is not compared: b on 8443 wins
        // by being first.
        QCOMPARE(store->lookupAccountByRepo("L1", &daemon).username, QString("b@x")); // first on the host
        QCOMPARE(store->lookupAccountByRepo("L2", &daemon).username, QString("a@x")); // the user name decides
        QVERIFY(!store->lookupAccountByRepo("L3", &daemon).isValid());
        fake_daemon::takeCalls();
        store->lookupAccountByRepo("L2", &daemon);
        store->lookupAccountByRepo("L3", &daemon);
        // L2 is answered without asking the daemon. L3 is asked again and stops at the failed
        // server-url, so its email is not requested.
        QCOMPARE(fake_daemon::takeCalls(), QStringList{"get L3 server-url"}); // cached; a failure is not
        store->setCurrentAccount(a);
        store->lookupAccountByRepo("L2", &daemon);
        // Switching accounts has emptied the cache, since the best match for a library may now be
        // another one; both properties are read again.
        QCOMPARE(fake_daemon::takeCalls(), QStringList({"get L2 server-url", "get L2 email"}));
    }

    void libraryListCarriesAccounts()
    {
        // The client fills in accounts from the applet's own store, so the account has to go in
        // there and not into the store of this class.
        AccountManager *own = applet->accounts();
        own->setCurrentAccount(account("https://s.example.org", "a@x", "ta"));
        {
            QMutexLocker lock(&fake_daemon::state().mutex);
            fake_daemon::state().libraries = {
                {"L1", {{"server-url", "https://s.example.org/"}, {"email", "a@x"}}},
                {"L2", {{"server-url", "https://other.example.org/"}}},
            };
        }
        QList<LocalRepo> repos;
        QCOMPARE(applet->applet->rpcClient()->getRepoList(&repos), 0);
        QCOMPARE(repos.size(), 2);
        // Compared by id because the fake lists its libraries in no fixed order. L2 lies on a host
        // without an account and gets an empty one.
        for (const LocalRepo &repo : repos)
            QCOMPARE(repo.account.username, repo.id == "L1" ? QString("a@x") : QString());
        // The applet serves the later cases too, so its store is left without this account.
        own->removeAccount(own->currentAccount());
    }

    void rejectedLogin()
    {
        store->invalidateCurrentLogin(); // no account: nothing
        store->setCurrentAccount(account("http://127.0.0.1:1", "gone", ""));
        QSignalSpy about(store, &AccountManager::accountAboutToRelogin);
        store->invalidateCurrentLogin(); // no token: nothing
        QCOMPARE(about.count(), 0);
        QCOMPARE(prompts.lines(), QStringList());

        store->setCurrentAccount(account("http://127.0.0.1:1", "u", "t"));
        // Drops what the switch itself may have sent, so the comparison below sees only the calls
        // of the rejected login.
        fake_daemon::takeCalls();
        QSignalSpy relogin(store, &AccountManager::loginPageRequested);
        store->invalidateCurrentLogin();
        QCOMPARE(about.count(), 1);
        // The account was given without a trailing slash; the daemon receives the address with
        // one.
        QCOMPARE(fake_daemon::takeCalls(), QStringList{"remove tokens http://127.0.0.1:1/ u"});
        QCOMPARE(prompts.lines(), QStringList{"warning(Authorization expired, please re-login)"});
        QCOMPARE(relogin.count(), 1);
        // The login page gets the account with its token already cleared, so the rejected one
        // cannot be used again from there.
        QCOMPARE(relogin.first().first().value<Account>().token, QString());
        QCOMPARE(store->currentAccount().token, QString());
    }

    void noListLockWhileABoxIsOpen()
    {
        // The last argument turns automatic login off, which is what makes
        // clearManualLoginSyncTokens() pick this account.
        store->setCurrentAccount(Account(QUrl("http://127.0.0.1:1"), "manual", "t", 0, false, false));
        fake_daemon::state().failRemoveTokens = true;
        bool looked = false;
        // What a box's event loop may run: a lookup that needs the list.
        prompts.whileOpen = [&] {
            // If the warning came up with the list locked, this lookup would wait for a lock that
            // is released only after the box closes, and the test would hang here.
            store->getAccountByRepo("L9");
            looked = true;
        };
        store->clearManualLoginSyncTokens();
        // Shows that the hook ran; without it the case would also pass if no box had opened.
        QVERIFY(looked);
        const QStringList lines = prompts.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("warning(Failed to remove local repos sync token"), qPrintable(lines.first()));
    }

    void unopenableDatabaseIsFatal()
    {
        const QString blocked = dir->filePath("blocked");
        // A folder cannot be opened as a database by any user, whereas missing permissions would
        // not stop a test run as root.
        QVERIFY(QDir().mkpath(blocked + "/accounts.db")); // a folder where the file should be
        AccountManager second(prompts, secrets);
        QCOMPARE(second.start(blocked), -1);
        QCOMPARE(prompts.lines(), QStringList{"fatal(failed to open account database)"});
    }

    void serverInformation()
    {
        const Account a(server->url, kUser, server->login());
        store->setCurrentAccount(a);
        // Choosing the account starts the request for the server's information; the edition flag
        // turning true marks its arrival.
        QVERIFY(waitFor([&] { return store->currentAccount().serverInfo.proEdition; }));
        QCOMPARE(query(db(), "SELECT key, value FROM ServerInfo WHERE key IN ('version', 'features') ORDER BY key"),
                 QStringList({"features|drovik-pro,file-search", "version|11.0.0"}));
        QStringList calls;
        QVERIFY(waitFor([&] {
            // takeCalls() empties the log at each poll, so the results are collected; otherwise a
            // call picked up in one round would be gone in the next.
            calls += fake_daemon::takeCalls();
            return !calls.filter("is_pro").isEmpty();
        }));
        QCOMPARE(calls.filter("is_pro"), QStringList{"server " + server->url.toString() + "/ is_pro true"});
        // The same information again: rows rewritten, nothing to the daemon.
        query(db(), "DELETE FROM ServerInfo WHERE key = 'version'");
        // The row was deleted just before, so its return is the sign that the second answer has
        // been handled. Only then does the missing is_pro call mean anything.
        store->updateServerInfo(store->currentAccount());
        QVERIFY(waitFor([&] { return !query(db(), "SELECT 1 FROM ServerInfo WHERE key = 'version'").isEmpty(); }));
        QVERIFY(fake_daemon::takeCalls().filter("is_pro").isEmpty());
    }

    // A server upgrade seen on the current account is news of it, not a
    // switch: nothing that closes on a switch hears of it; the same
    // information again is no news.
    void newServerInformationIsNoSwitch()
    {
        const Account a(server->url, kUser, server->login());
        store->setCurrentAccount(a);
        QVERIFY(waitFor([&] { return store->currentAccount().serverInfo.proEdition; }));
        const QString version = store->currentAccount().serverInfo.getVersionString();
        // The server is shared, so its version is put back when the case ends, including when a
        // failed check returns early.
        const auto restore = qScopeGuard([&] { server->admin("POST", "server-info", {{"version", version}}); });
        QObject scope;
        QStringList seen;
        connect(store, &AccountManager::beforeAccountSwitched, &scope, [&] { seen << "before"; });
        connect(store, &AccountManager::accountsChanged, &scope, [&] { seen << "changed"; });
        connect(store, &AccountManager::serverInfoUpdated, &scope, [&](const Account &updated) {
            seen << updated.username + " " + updated.serverInfo.getVersionString();
        });
        server->admin("POST", "server-info", {{"version", "12.1.0"}});
        store->updateServerInfo(store->currentAccount());
        QVERIFY(waitFor([&] { return seen.contains("changed"); }));
        // The update comes first, with the new version already in it, then the change of the list.
        // The missing "before" shows that it did not count as a switch.
        QCOMPARE(seen, QStringList({QString(kUser) + " 12.1.0", "changed"}));
        QCOMPARE(store->currentAccount().serverInfo.getVersionString(), QString("12.1.0"));

        query(db(), "DELETE FROM ServerInfo WHERE key = 'version'");
        store->updateServerInfo(store->currentAccount());
        QVERIFY(waitFor([&] { return !query(db(), "SELECT 1 FROM ServerInfo WHERE key = 'version'").isEmpty(); }));
        // Still the two entries from the upgrade: the rewritten row shows that the answer came,
        // and it raised no signal.
        QCOMPARE(seen.size(), 2);
    }

    void accountInformation()
    {
        const Account a(server->url, kUser, server->login());
        store->setCurrentAccount(a);
        QSignalSpy updated(store, &AccountManager::accountInfoUpdated);
        AccountInfo info;
        info.name = "Alice";
        info.totalStorage = 10;
        store->updateAccountInfo(a, info);
        // Checked without waiting, so the signal has to be sent within updateAccountInfo().
        QCOMPARE(updated.count(), 1);
        QCOMPARE(store->currentAccount().accountInfo.name, QString("Alice"));
        QCOMPARE(query(db(), "SELECT value FROM ServerInfo WHERE key IN ('name', 'storage.total') ORDER BY key"),
                 QStringList({"Alice", "10"}));
        // Making an account current asks the service for its information.
        AccountManager *own = applet->accounts();
        own->setCurrentAccount(a);
        QVERIFY(waitFor([&] { return own->currentAccount().accountInfo.email == kUser; }));
        // Lower case as the server has it, unlike the "Alice" set by hand above, so the name must
        // have come from the request.
        QCOMPARE(own->currentAccount().accountInfo.name, QString("alice"));
        own->removeAccount(own->currentAccount());
    }

    void fetchesMissingTokens()
    {
        const QString mine = server->newLibrary("Mine");
        const QString other = server->newLibrary("Other");
        const QString host = server->url.toString() + "/";
        {
            QMutexLocker lock(&fake_daemon::state().mutex);
            // Only the first library qualifies: the second has a token, the third lies on another
            // server and the fourth belongs to another user.
            fake_daemon::state().libraries = {
                {mine, {{"server-url", host}, {"username", "alice"}}}, // lacks a token
                {other, {{"server-url", host}, {"username", "alice"}, {"token", "t"}}},
                {"elsewhere", {{"server-url", "https://s.example.org/"}}},
                {"someone", {{"server-url", host}, {"username", "Bob"}}},
            };
        }
        Account a(server->url, kUser, server->login());
        // The libraries above name their user as "alice", so the account needs this name to be
        // matched with them; "Bob" stays out.
        a.accountInfo.name = "alice";
        store->setCurrentAccount(a);
        store->updateAccountInfo(a, a.accountInfo);
        QCOMPARE(store->getRepoIdsWithoutToken(store->currentAccount()), QStringList{mine});
        fake_daemon::takeCalls();
        store->showDone();
        QVERIFY(waitFor([] { return !fake_daemon::state().calls.filter("token ").isEmpty(); }));
        // One entry, although two libraries of this user exist on the server: the one that has a
        // token is left alone.
        QCOMPARE(fake_daemon::takeCalls().filter("token "), QStringList{"token " + mine + " set"});

        // A server that keeps failing: the first try and three more.
        server->addFault({{"path", "/api2/repo-tokens/"}, {"status", 500}});
        // The successful round above used the same path, so the record is emptied to count from
        // zero.
        server->clearRequests();
        // The fake only logs a token it is given and does not store it, so the library still lacks
        // one and is asked for again.
        store->showDone();
        QVERIFY(waitFor([&] { return prompts.lines().size() == 4; }));
        // The wait above ends as soon as there are four warnings; this pause gives a fifth try the
        // time to show up.
        QTest::qWait(300);
        QCOMPARE(server->requestsTo("/api2/repo-tokens/").size(), 4);
        const QStringList lines = prompts.lines();
        QCOMPARE(lines.size(), 4);
        for (const QString &line : lines)
            QVERIFY2(line.startsWith("warning(Failed to get repo sync information from server: "), qPrintable(line));
        // The fault would stay on the shared server and break later requests for tokens.
        server->clearFaults();
    }
};

ZELVORA_TEST_MAIN(TestAccountStore)
#include "tst_account_store.moc"
