// The server library list against the stand-in server and a stand-in
// daemon: the refresh sequence with folder flags and synced sub-folder
// libraries, failures (401, 500, a reply that is not a list), and the
// remote wipe checked on disk.
#include <QJsonArray>
#include <sqlite3.h>

#include "api-test-env.h"
#include "bg-fake-daemon.h"
#include "bg-test-hooks.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/remote-wipe.h"
#include "client/services/repo-service.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/write-file.h"

namespace {

QJsonObject libraryJson(const QString &id, const QString &name)
{
    return {{"id", id}, {"name", name}, {"type", "repo"}, {"permission", "rw"}};
}

QStringList ids(const std::vector<ServerRepo> &repos)
{
    QStringList out;
    for (const ServerRepo &r : repos)
        out << r.id;
    return out;
}

// Gives one "METHOD path" string per request, so a test can compare the whole sequence at once and
// notice a wrong order or an extra request.
QStringList paths(const QList<QJsonObject> &requests)
{
    QStringList out;
    for (const QJsonObject &r : requests)
        out << r.value("method").toString() + " " + r.value("path").toString();
    return out;
}

} // namespace

class TestRepoService : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;
    RecordingTray tray;
    FakeCloud *cloud = nullptr;
    QString token;
    // Kept apart from the applet's own account list, so that login() can restore the same login
    // after a test has made the service drop it.
    Account account;
    // Grows over the whole run: init() clears failures and unsynced but not this, so tests compare
    // it with a value read earlier.
    int successes = 0;
    QList<ApiError> failures;
    QStringList unsynced;

    RepoService *service() { return RepoService::instance(); }

    void login()
    {
        applet->accounts()->setCurrentAccount(account);
        // A failed check here returns from login() alone; the calling function carries on.
        QTRY_VERIFY(applet->accounts()->currentAccount().isValid());
    }

    // Until the refresh's own refreshSuccess (after the server's list and
    // the sub-folder libraries), or a failure.
    bool refreshAndWait()
    {
        const int failed = failures.size();
        // -1 means that the list has not come yet. If successes is 3 when listRefreshed arrives,
        // atList becomes 3 and the wait ends at 4; a refreshSuccess that came before the list does
        // not count.
        int atList = -1;
        const auto connection =
            connect(service(), &RepoService::listRefreshed, this, [&] { atList = successes; });
        service()->requestRefresh(true);
        const bool done =
            waitFor([&] { return failures.size() > failed || (atList >= 0 && successes > atList); });
        // The handler refers to the local atList, so it must be gone before this function returns,
        // or a later refresh would write to a dead variable.
        disconnect(connection);
        return done;
    }

    // Reads the table over a connection of its own, so the tests see what was really stored and
    // not what the service holds in memory. The rows come sorted by id.
    QStringList subfolderRows()
    {
        sqlite3 *db = nullptr;
        sqlite3_open(QDir(env->dataDir).filePath("accounts.db").toUtf8().constData(), &db);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT repo_id FROM SyncedSubfolder ORDER BY repo_id", -1, &stmt, nullptr);
        QStringList out;
        // The text belongs to SQLite and is valid until the next step, so each id is copied into a
        // QString at once.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        // The statement has to be finalized first, as sqlite3_close() refuses to close a
        // connection with open statements.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return out;
    }

    // A daemon library under the test account and the test server, the kind that the refresh and
    // the wipe may touch. Tests spell the fields out when the server or user should differ.
    bg_daemon::Library mine(const QString &name, const QString &worktree)
    {
        return {name, worktree, server->url.toString(), kUser};
    }

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        QVERIFY(bg_daemon::start());
        server = new TestServer;
        applet = new TestApplet(*env);
        QVERIFY(applet->applet->rpcClient()->tryConnectDaemon());
        cloud = new FakeCloud(env->path("cache"));
        serviceHooks().tray = &tray;
        serviceHooks().cloudFiles = cloud;
        serviceHooks().cloudDialogs = cloud;
        token = server->login();
        account = Account(server->url, kUser, token);
        login();
        service()->start();
        QVERIFY(service()->subfolderFeature());
        // In milliseconds, short enough that refreshFailures() can wait for a retry, or outlast it
        // with its 600.
        service()->setRetryInterval(300);
        connect(service(), &RepoService::refreshSuccess, this, [this] { ++successes; });
        connect(service(), &RepoService::refreshFailed, this, [this](const ApiError &e) { failures << e; });
        connect(service(), &RepoService::reposUnsynced, this, [this](const QStringList &n) { unsynced << n; });
    }
    void cleanupTestCase()
    {
        resetServiceHooks();
        delete applet;
        delete server;
        delete cloud;
        delete env;
    }
    void init()
    {
        bg_daemon::reset();
        server->clearFaults();
        server->clearRequests();
        tray.shown.clear();
        failures.clear();
        unsynced.clear();
        // Tests that end in a dropped login leave the account invalid; without this the next one
        // would make no request.
        if (!applet->accounts()->currentAccount().isValid())
            login();
    }

    // Follows one refresh through six libraries: A and B in the server's list, Sub reachable only
    // by its own request, stale known only from a saved row, gone synced but no longer listed, and
    // foreign from another server.
    void refreshSequence()
    {
        const QString a = server->newLibrary("A");
        const QString b = server->newLibrary("B");
        const QString sub = server->newLibrary("Sub");
        const QString stale = "0000aaaa-0000-4000-8000-000000000001";
        const QString gone = "0000aaaa-0000-4000-8000-000000000002";
        const QString foreign = "0000aaaa-0000-4000-8000-000000000003";
        // The list leaves the sub-folder library out; the web list marks A
        // a folder.
        server->addFault({{"path", "^/api2/repos/$"}, {"method", "GET"}, {"status", 200},
                          {"body", QString(QJsonDocument(QJsonArray{libraryJson(a, "A"), libraryJson(b, "B")})
                                               .toJson(QJsonDocument::Compact))}});
        // The web list names A alone, so B must come out as no folder. Both patterns end in $, so
        // the later request for /api2/repos/ plus Sub's id is not caught and the server answers it
        // itself.
        server->addFault({{"path", "^/api/v2.1/repos/$"}, {"status", 200},
                          {"body", QString("{\"repos\": [{\"repo_id\": \"%1\", \"is_folder\": true}]}").arg(a)}});
        ServerRepo listed;
        listed.id = b;
        listed.parentRepoId = a;
        listed.parentPath = "/b";
        service()->saveSyncedSubfolder(listed);
        // Sub is saved without a name and is missing from the list, so the name checked further
        // down can only come from the request made for it.
        ServerRepo fetched = listed;
        fetched.id = sub;
        fetched.parentPath = "/sub";
        service()->saveSyncedSubfolder(fetched);
        // This row has neither a synced library nor a clone task behind it, which is what sets it
        // apart from the rows of B and Sub.
        ServerRepo old = listed;
        old.id = stale;
        service()->saveSyncedSubfolder(old);

        bg_daemon::addLibrary(b, mine("B", env->path("wt/B")));
        bg_daemon::addLibrary(gone, mine("Gone", env->path("wt/Gone")));
        bg_daemon::addLibrary(foreign, {"Foreign", env->path("wt/Foreign"), "http://127.0.0.2:9", kUser});
        // Sub has no worktree yet; the clone under way is what keeps its saved row in use.
        bg_daemon::state().cloneTasks << sub;
        server->clearRequests();

        QVERIFY(refreshAndWait());
        QVERIFY(failures.isEmpty());
        // The order is fixed: the list, the folder flags, then one request for each sub-folder
        // library the list lacks. No request is made for the stale id.
        QCOMPARE(paths(server->requests()),
                 QStringList({"GET /api2/repos/", "GET /api/v2.1/repos/", "GET /api2/repos/" + sub + "/"}));
        const std::vector<ServerRepo> repos = service()->serverRepos();
        QCOMPARE(ids(repos), QStringList({a, b, sub}));
        QVERIFY(repos[0].isFolder);
        QVERIFY(!repos[1].isFolder);
        // The list's JSON for B has no parent fields, so the path must have been added from the
        // saved row.
        QCOMPARE(repos[1].parentPath, QString("/b"));
        QCOMPARE(repos[2].parentPath, QString("/sub"));
        QCOMPARE(repos[2].name, QString("Sub"));
        QCOMPARE(service()->getRepoByName("B").id, b);
        // The stale row went; the library the account no longer sees was
        // unsynced and the user told; the other server's was left alone.
        QStringList rows = QStringList{b, sub};
        rows.sort();
        QCOMPARE(subfolderRows(), rows);
        QCOMPARE(bg_daemon::takeCalls(), QStringList{"destroy " + gone});
        QCOMPARE(unsynced, QStringList{"Gone"});
        QCOMPARE(tray.shown.size(), 1);
        QVERIFY(tray.shown[0].message.contains("\"Gone\""));

        // Takes effect at once, in memory and in the table, without another refresh.
        service()->removeSyncedSubfolder(sub);
        QCOMPARE(ids(service()->serverRepos()), QStringList({a, b}));
        QCOMPARE(subfolderRows(), QStringList{b});
    }

    // Three of the rows answer with status 200 and a useless body. Taken as an empty list, such an
    // answer would make every synced library look gone and get it unsynced.
    void refreshFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("relogin");
        QTest::newRow("401 asks for a new login") << 401 << QString("{\"detail\": \"Invalid token\"}") << true;
        QTest::newRow("500 is retried") << 500 << QString("oops") << false;
        QTest::newRow("error object") << 200 << QString("{\"error_msg\": \"busy\"}") << false;
        QTest::newRow("proxy page") << 200 << QString("<html>proxy login</html>") << false;
        QTest::newRow("list of non-libraries") << 200 << QString("[{\"name\": \"x\"}]") << false;
    }
    void refreshFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, relogin);
        // A library the server lists: only a bad answer could unsync it.
        static const QString lib = server->newLibrary("Kept");
        // The library's id is static because this function runs once per row and the server should
        // get it once. The daemon is reset before each row, so there it has to be added again.
        bg_daemon::addLibrary(lib, mine("Kept", env->path("wt/Kept")));
        server->addFault({{"path", "^/api2/repos/$"}, {"method", "GET"}, {"status", status}, {"body", body},
                          {"times", 1}});
        BoxCloser boxes;
        const int before = successes;
        service()->requestRefresh(true);
        if (relogin) {
            QTRY_VERIFY(!applet->accounts()->currentAccount().isValid());
            QTest::qWait(600); // longer than the retry pause
            // A 401 ends the login: no retry follows and no refreshFailed is sent, as asking again
            // with the same token would not help.
            QCOMPARE(server->requestsTo("/api2/repos/").size(), 1);
            QVERIFY(failures.isEmpty());
        } else {
            QTRY_COMPARE(failures.size(), 1);
            QCOMPARE(failures[0].type(), ApiError::HTTP_ERROR);
            // Bad bodies sent with status 200 are reported as HTTP error 500 too, so all the
            // retried rows share this check.
            QCOMPARE(failures[0].httpErrorCode(), 500);
            // The retry after the pause gets the real list.
            QTRY_VERIFY(successes > before);
            QCOMPARE(server->requestsTo("/api2/repos/").size(), 2);
        }
        // Nothing was unsynced on the strength of a failed answer.
        QVERIFY(!bg_daemon::takeCalls().contains("destroy " + lib));
    }

    void noAccountNoRequest()
    {
        applet->accounts()->logoutAccount(applet->accounts()->currentAccount());
        // Cleared after the logout, so that whatever the logout sends is not taken for a refresh.
        server->clearRequests();
        service()->requestRefresh(true);
        QTest::qWait(200);
        QVERIFY(server->requests().isEmpty());
        // A request turned down for want of an account must not leave the service marked as
        // refreshing.
        QVERIFY(!service()->inRefresh());
    }

    // The wipe: only the ordering account's libraries go, never a folder
    // that holds the home folder or is a link; the report goes once, then
    // the login is dropped.
    void remoteWipe()
    {
        const QString wt = env->path("wipe");
        const QString mineId = "0000cccc-0000-4000-8000-000000000001";
        const QString homeId = "0000cccc-0000-4000-8000-000000000002";
        const QString linkId = "0000cccc-0000-4000-8000-000000000003";
        const QString otherServerId = "0000cccc-0000-4000-8000-000000000004";
        const QString otherUserId = "0000cccc-0000-4000-8000-000000000005";
        const QString otherPortId = "0000cccc-0000-4000-8000-000000000006";
        writeFile(wt + "/mine/a.txt");
        writeFile(wt + "/mine/sub/b.txt");
        writeFile(wt + "/target/keep.txt");
        QVERIFY(QFile::link(wt + "/target", wt + "/link"));
        writeFile(wt + "/other-server/a.txt");
        writeFile(wt + "/other-user/a.txt");
        writeFile(wt + "/other-port/a.txt");
        writeFile(QDir::homePath() + "/home-file.txt");
        bg_daemon::addLibrary(mineId, mine("Mine", wt + "/mine"));
        bg_daemon::addLibrary(homeId, mine("Home", QDir::homePath()));
        bg_daemon::addLibrary(linkId, mine("Link", wt + "/link"));
        bg_daemon::addLibrary(otherServerId, {"S", wt + "/other-server", "http://127.0.0.2:9", kUser});
        bg_daemon::addLibrary(otherUserId, {"U", wt + "/other-user", server->url.toString(), "bob@example.org"});
        // Same host and same user, with the port one higher: it shows that the port is part of
        // what makes a server the ordering one.
        QUrl otherPort = server->url;
        otherPort.setPort(server->url.port() + 1);
        bg_daemon::addLibrary(otherPortId, {"P", wt + "/other-port", otherPort.toString(), kUser});

        const QString signature = account.getSignature();
        // The time 0 in the row can't match a file written just now, yet the account's cached file
        // is expected to go. Unlike removeCachedFiles(), the wipe does not spare changed copies.
        cloud->rows = {{"r1", "/cached.txt", signature, "f1", 0, 4}, {"r2", "/theirs.txt", "zzzzzzz", "f2", 0, 4}};
        writeFile(cloud->cacheFilePath("r1", "/cached.txt"));
        writeFile(cloud->cacheFilePath("r2", "/theirs.txt"));

        server->admin("POST", "wipe", {{"email", kUser}});
        // The report waits a little, so that a second wiped reply meets the
        // wipe still running.
        server->addFault({{"path", "^/api2/device-wiped/$"}, {"delay", 1}});
        BoxCloser boxes;
        QSignalSpy done(service(), &RepoService::remoteWipeDone);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^current device is marked to be remote wiped"));
        service()->requestRefresh(true);
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done[0][0].toBool(), true);
        // Each ignoreMessage() covers one message, so the second wiped reply needs its own. By now
        // the files are dealt with but the delayed report is still out, and the login is still
        // there.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^current device is marked to be remote wiped"));
        service()->requestRefresh(true);
        QTRY_VERIFY(!applet->accounts()->currentAccount().isValid());
        // Leaves time for a second report or a second remoteWipeDone to show up before they are
        // counted.
        QTest::qWait(300);

        QCOMPARE(server->requestsTo("/api2/device-wiped/").size(), 1);
        QCOMPARE(done.size(), 1);
        QStringList calls = bg_daemon::takeCalls().filter("destroy");
        calls.sort();
        // The libraries on the home folder and on the link are unsynced as well; what is refused
        // for them is the deletion of files. The calls were sorted, as their order does not matter
        // here.
        QCOMPARE(calls, QStringList({"destroy " + mineId, "destroy " + homeId, "destroy " + linkId}));
        QVERIFY(!QFileInfo::exists(wt + "/mine"));
        QVERIFY(QFileInfo::exists(QDir::homePath() + "/home-file.txt"));
        QVERIFY(QFileInfo::exists(wt + "/target/keep.txt"));
        QVERIFY(QFileInfo::exists(wt + "/other-server/a.txt"));
        QVERIFY(QFileInfo::exists(wt + "/other-user/a.txt"));
        QVERIFY(QFileInfo::exists(wt + "/other-port/a.txt"));
        QVERIFY(!QFileInfo::exists(cloud->cacheFilePath("r1", "/cached.txt")));
        QVERIFY(QFileInfo::exists(cloud->cacheFilePath("r2", "/theirs.txt")));
        // Takes the mark off again, since the server and the user are shared with the tests that
        // follow.
        server->admin("POST", "wipe", {{"email", kUser}, {"value", QJsonValue::Null}});
    }

    // A header that does not order a wipe is an ordinary expired login.
    void wipeHeaderMustSayTrue()
    {
        const QString lib = "0000dddd-0000-4000-8000-000000000001";
        writeFile(env->path("wt/Stay/a.txt"));
        bg_daemon::addLibrary(lib, mine("Stay", env->path("wt/Stay")));
        // The header is present but holds the text "false", so a check for its mere presence would
        // start a wipe.
        server->admin("POST", "wipe", {{"email", kUser}, {"value", "false"}});
        BoxCloser boxes;
        service()->requestRefresh(true);
        QTRY_VERIFY(!applet->accounts()->currentAccount().isValid());
        QTest::qWait(300);
        QVERIFY(server->requestsTo("/api2/device-wiped/").isEmpty());
        QVERIFY(bg_daemon::takeCalls().filter("destroy").isEmpty());
        QVERIFY(QFileInfo::exists(env->path("wt/Stay/a.txt")));
        server->admin("POST", "wipe", {{"email", kUser}, {"value", QJsonValue::Null}});
    }

    // CONFIG, DATA and LINK are placeholders that wipeRefusals() replaces with the real paths.
    void wipeRefusals_data()
    {
        QTest::addColumn<QString>("worktree");
        QTest::addColumn<bool>("refused");
        QTest::newRow("root") << "/" << true;
        QTest::newRow("home") << QDir::homePath() << true;
        QTest::newRow("above home") << QFileInfo(QDir::homePath()).path() << true;
        // The path names the home folder once x/.. is folded away, though x need not exist, so
        // comparing the raw text would miss it.
        QTest::newRow("home via dot-dot") << QDir::homePath() + "/x/.." << true;
        QTest::newRow("config folder") << "CONFIG" << true;
        QTest::newRow("data folder") << "DATA" << true;
        QTest::newRow("relative") << "wt/x" << true;
        QTest::newRow("link") << "LINK" << true;
        // With a trailing slash the system follows the link to its target, so the slash has to be
        // dropped before asking whether the path is a link.
        QTest::newRow("link, trailing slash") << "LINK/" << true;
        // The one folder that may be wiped: lying inside the home folder is fine, while being it
        // or holding it is not.
        QTest::newRow("inside home") << QDir::homePath() + "/lib" << false;
    }
    void wipeRefusals()
    {
        QFETCH(QString, worktree);
        QFETCH(bool, refused);
        QDir().mkpath(QDir::homePath() + "/lib");
        const QString link = env->path("refusal-link");
        // Fails from the second row on, because the link already exists. The result is ignored, as
        // the first row's link serves them all.
        QFile::link(QDir::homePath() + "/lib", link);
        worktree.replace("CONFIG", env->configDir).replace("DATA", env->dataDir).replace("LINK", link);
        const QStringList protectedDirs{QDir::homePath(), env->configDir, env->dataDir};
        // refusal() gives the reason as text, and an empty text means the folder may go. It is
        // called on the class without starting a thread, so nothing is deleted even for "/".
        QCOMPARE(!WipeFilesThread::refusal(worktree, protectedDirs).isEmpty(), refused);
    }
};

ZELVORA_TEST_MAIN(TestRepoService)
#include "tst_repo_service.moc"
