// The applet's own RPC service through its client: what each function
// accepts and refuses on the connection thread, what then reaches the GUI
// thread and the daemon, the shell payload's normalisation, overlay names
// for nested and missing paths, and the trace file.
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "channel-test-env.h"
#include "client/daemon-link/applet-rpc-contract.h"
#include "client/daemon-link/applet-rpc-server.h"
#include "client/daemon-link/repo-list-cache.h"
#include "client/daemon-link/shell-ext-trace.h"
#include "tests/support/qt-test-main.h"

namespace {

// The fake daemon does not list this library, and it has no account until shareDialog() adds one.
// lockRequests() relies on the missing account, so it must stay ahead of shareDialog(): Qt Test
// runs the slots in order of declaration.
const QString kPlain = QStringLiteral("0b8a1f2e-3333-4000-8000-000000000003");

// Inserts the path without escaping, so callers write the JSON escapes themselves: "docs\\\\a.txt"
// in the source is docs\\a.txt in the JSON and docs\a.txt once parsed.
QByteArray payload(const QString &repoId, const QString &path = QString(), bool isDir = false)
{
    QByteArray text = "{\"repo_id\": \"" + repoId.toUtf8() + "\"";
    // A null path leaves the field out altogether, while an empty but non-null one would send an
    // empty string.
    if (!path.isNull())
        text += ", \"path_in_repo\": \"" + path.toUtf8() + "\"";
    if (isDir)
        text += ", \"is_dir\": true";
    return text + "}";
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAppletRpc : public QObject
{
    Q_OBJECT
private:
    // Pointers, so that initTestCase() and cleanupTestCase() decide the order in which the
    // environment and the daemon come and go.
    ChannelTestEnv *env = nullptr;
    FakeDaemon *daemon = nullptr;
    RecordingParts parts;
    std::unique_ptr<DrovikAppletRpcServer::Client> client;
    DrovrpcClient *raw = nullptr; // for the functions the client does not offer
    int exits = 0;
    QString docs, inner;

    int openShareDialog(const QByteArray &text)
    {
        GError *error = nullptr;
        const int ret = applet_rpc::open_share_dialog.call(raw, &error, text.constData());
        g_clear_error(&error);
        return ret;
    }
    QString overlay(const QString &path)
    {
        GError *error = nullptr;
        char *text = applet_rpc::get_path_overlay.call(raw, &error, path.toUtf8().constData());
        // A failed call gets a text that no row expects, so it cannot pass for a path without an
        // overlay.
        const QString result = error ? QStringLiteral("<error>") : QString::fromUtf8(text);
        g_free(text);
        g_clear_error(&error);
        return result;
    }
    // Waits until a valid sync request arrived: everything sent before it
    // has reached the GUI thread by then.
    QStringList syncsUpTo(const QString &repoId)
    {
        if (!client->syncNow(repoId))
            return {QStringLiteral("<refused>")};
        // Waiting runs the event loop, which the accepted requests need, as they are carried out
        // on this thread. An earlier sync of the same library still in the list would end the wait
        // at once, so none may be left over.
        if (!QTest::qWaitFor([&] { return daemon->count("sync(" + repoId + ")") > 0; }, 5000))
            return {QStringLiteral("<no sync>")};
        // Takes the entire call list and drops the other kinds of calls, so check those before
        // calling this.
        return daemon->takeCalls().filter("sync(");
    }

private slots:
    void initTestCase()
    {
        env = new ChannelTestEnv;
        docs = env->path("libs/Docs");
        // The second library lies inside the first one's worktree, which makes the overlay lookup
        // choose between two matching libraries.
        inner = docs + "/Inner";
        QVERIFY(QDir().mkpath(inner));
        // The files have to exist on disk, because the overlay of a missing path is answered
        // without asking the daemon.
        for (const QString &file : {docs + "/a.txt", inner + "/b.txt"}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        daemon = new FakeDaemon;
        daemon->setRepos({{kDocs, "Docs", docs}, {kInner, "Inner", inner}});
        // The empty path is the library's root. The inner library gets no status for its root, and
        // the "status unknown" row depends on that.
        daemon->setStatus(kDocs, "", "synced");
        daemon->setStatus(kDocs, "/a.txt", "locked");
        daemon->setStatus(kInner, "/b.txt", "syncing");
        QVERIFY(daemon->start());
        parts.install();
        // The edition is what differs: the pro account lets lock requests through for Docs, and
        // the other one has them refused for Inner.
        parts.setAccount(kDocs, account(true, 7, 0, 0));
        parts.setAccount(kInner, account(false, 7, 0, 0));
        // Only Docs is in the server's list, which shareDialog() uses to tell a listed library
        // from an unlisted one.
        parts.setServerRepo(kDocs, "me");

        DrovikAppletRpcServer *server = DrovikAppletRpcServer::instance();
        // Counts exit requests instead of ending the process, so the remaining tests can still run
        // after one.
        server->setExitHandler([this] { ++exits; });
        QVERIFY(server->start());
        client = DrovikAppletRpcServer::getClient();
        QVERIFY(client->connect());

        char *path = zelvora_pipe_path(ZELVORA_PIPE_APPLET);
        DrovrpcNamedPipeClient *pipe = drovrpc_create_named_pipe_client(path);
        g_free(path);
        QCOMPARE(drovrpc_named_pipe_client_connect(pipe), 0);
        raw = drovrpc_client_with_named_pipe_transport(pipe, DROVIK_APPLET_RPC_SERVICE);
    }
    void cleanupTestCase()
    {
        // Both clients go before the server they are connected to, and the daemon only after the
        // server that may still call it. The environment goes last, since the sockets and logs
        // live in its directories.
        drovrpc_free_client_with_pipe_transport(raw);
        client.reset();
        DrovikAppletRpcServer::instance()->stop();
        delete daemon;
        resetChannelHooks();
        delete env;
    }
    // Also runs before each data row. Only the recorded calls and events are cleared; staged
    // statuses and accounts carry over from test to test.
    void init()
    {
        daemon->takeCalls();
        parts.takeEvents();
    }
    // Requests accepted by a test run before the next test starts.
    void cleanup() { QCoreApplication::processEvents(); }

    void pingActivateExit()
    {
        QString reply;
        // This call blocks the GUI thread until the reply is there, so it can only succeed because
        // the service answers on its connection thread.
        QVERIFY(client->ping(&reply));
        QCOMPARE(reply, QStringLiteral("pong"));
        QVERIFY(client->activate());
        // The reply to activate() can come before the window is asked for, so the event has to be
        // waited for with the event loop running.
        QTRY_COMPARE(parts.events(), QStringList{"showMainWindow"});
        QVERIFY(client->exit());
        QTRY_COMPARE(exits, 1);
    }

    void syncNow()
    {
        QVERIFY(!client->syncNow(QString()));
        QVERIFY(!client->syncNow(QStringLiteral("")));
        QVERIFY(!client->syncNow(QStringLiteral("not-a-library-id")));
        // One character short of a full 36-character id.
        QVERIFY(!client->syncNow(kDocs.left(35)));
        // Only the request with a real id reached the daemon.
        QCOMPARE(syncsUpTo(kDocs), QStringList{"sync(" + kDocs + ")"});
    }

    // For refused rows the path and is_dir columns are placeholders that the test does not
    // compare.
    void shellPayload_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isDir");
        QTest::newRow("id only") << payload(kDocs) << true << "/" << false;
        QTest::newRow("backslashes") << payload(kDocs, "docs\\\\a.txt") << true << "/docs/a.txt" << false;
        QTest::newRow("doubled and trailing") << payload(kDocs, "//docs//a.txt/") << true << "/docs/a.txt" << false;
        // Replacing each pair of slashes once would leave "docs//x", so this row demands that runs
        // of any length collapse.
        QTest::newRow("three in a row") << payload(kDocs, "docs///x") << true << "/docs/x" << false;
        QTest::newRow("root") << payload(kDocs, "/") << true << "/" << false;
        QTest::newRow("folder") << payload(kDocs, "/v1.2", true) << true << "/v1.2" << true;
        // A wrong type for is_dir is read as false and the payload still accepted, whereas a wrong
        // type for repo_id refuses the whole payload.
        QTest::newRow("is_dir not a boolean") << QByteArray("{\"repo_id\": \"" + kDocs.toUtf8() + "\", \"is_dir\": \"yes\"}")
                                              << true << "/" << false;
        QTest::newRow("empty object") << QByteArray("{}") << false << "" << false;
        QTest::newRow("not JSON") << QByteArray("not json") << false << "" << false;
        QTest::newRow("an array") << QByteArray("[\"" + kDocs.toUtf8() + "\"]") << false << "" << false;
        QTest::newRow("id not a string") << QByteArray("{\"repo_id\": 5}") << false << "" << false;
        QTest::newRow("35-character id") << payload(kDocs.left(35)) << false << "" << false;
        QTest::newRow("id with a path in it") << payload("../../etc/passwd-0000-0000-0000-00000000") << false << ""
                                              << false;
    }
    void shellPayload()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        QFETCH(QString, path);
        QFETCH(bool, isDir);
        ShellPayload parsed;
        // Tests the parser directly first. Accepted rows then also queue a real unlock through the
        // service, which cleanup() lets run before the next row.
        QCOMPARE(DrovikAppletRpcServer::parseShellPayload(text, &parsed), accepted);
        if (accepted) {
            QCOMPARE(parsed.repoId, kDocs);
            QCOMPARE(parsed.pathInRepo, path);
            QCOMPARE(parsed.isDir, isDir);
        }
        // The service gives the same answer before anything else happens.
        QCOMPARE(client->unlockFile(QString::fromUtf8(text)), accepted);
    }

    void lockRequests()
    {
        QVERIFY(client->lockFile(QString::fromUtf8(payload(kDocs, "docs\\\\a.txt"))));
        // The daemon is told only after the server's answer, so once this call shows up the
        // requestLock event is already recorded and the exact comparison below needs no waiting.
        QTRY_VERIFY(daemon->count("mark_file_locked(" + kDocs + ",/docs/a.txt)") == 1);
        QCOMPARE(parts.takeEvents(), QStringList{"requestLock(" + kDocs.left(4) + ",/docs/a.txt,file,lock)"});

        // Not a pro account: accepted, then refused on the GUI thread.
        QVERIFY(client->unlockFile(QString::fromUtf8(payload(kInner, "/b.txt"))));
        QTRY_COMPARE(parts.events(), QStringList{"warning(Only pro users can lock/unlock file.)"});
        parts.takeEvents();

        parts.lockError = QStringLiteral("forbidden");
        QVERIFY(client->unlockFile(QString::fromUtf8(payload(kDocs, "/a.txt"))));
        QTRY_VERIFY(parts.events().contains("warning(Failed to unlock file: forbidden)"));
        parts.lockError.clear();
        // A lock change the server refused must not be marked in the daemon either.
        QCOMPARE(daemon->count("mark_file_unlocked"), 0);

        // No account at all: nothing is asked of the server.
        parts.takeEvents();
        QVERIFY(client->lockFile(QString::fromUtf8(payload(kPlain, "/x"))));
        // Proves the absence of an event: the sync was sent after the lock request, so by its
        // arrival the lock request has been dealt with. Polling for an empty list would succeed at
        // once and prove nothing.
        QCOMPARE(syncsUpTo(kDocs).size(), 1);
        QCOMPARE(parts.takeEvents(), QStringList());
    }

    void shareDialog()
    {
        QCOMPARE(openShareDialog(payload(kDocs, "/v1.2", true)), 0);
        QTRY_COMPARE(parts.events(), QStringList{"openShareDialog(" + kDocs.left(4) + ",/v1.2,dir)"});
        parts.takeEvents();
        QCOMPARE(openShareDialog("{}"), -1);
        // An account, but the server's list lacks the library: no dialog.
        parts.setAccount(kPlain, account(true, 7, 0, 0));
        // Zero says only that the payload was accepted; whether a dialog opens is decided later on
        // the GUI thread.
        QCOMPARE(openShareDialog(payload(kPlain, "/x")), 0);
        QCOMPARE(syncsUpTo(kDocs).size(), 1);
        QCOMPARE(parts.takeEvents(), QStringList());
    }

    void pathOverlay_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<QStringList>("statusCalls");
        QTest::newRow("missing path") << docs + "/gone.txt" << "" << QStringList{};
        // This directory exists, so it is the lack of an enclosing library that keeps the daemon
        // from being asked.
        QTest::newRow("outside every library") << env->path("config") << "" << QStringList{};
        // The trailing slash is dropped: the daemon is asked for the empty path with the directory
        // flag set.
        QTest::newRow("the worktree itself") << docs + "/" << "emblem-drovdisk-done"
                                             << QStringList{"get_path_sync_status(" + kDocs + ",,1)"};
        // The innermost library wins: the request is for /b.txt in Inner, not /Inner/b.txt in
        // Docs.
        QTest::newRow("inside the inner library") << inner + "/b.txt" << "emblem-drovdisk-syncing"
                                                  << QStringList{"get_path_sync_status(" + kInner + ",/b.txt,0)"};
        // Inner/../a.txt becomes a.txt in Docs, so the lookup must resolve the dots before it
        // picks a library; otherwise Inner would match.
        QTest::newRow("dots resolved") << inner + "/../a.txt" << "emblem-drovdisk-locked-by-others"
                                       << QStringList{"get_path_sync_status(" + kDocs + ",/a.txt,0)"};
        // The daemon is asked and answers with an error, which has to come out as no overlay and
        // not as a failed call.
        QTest::newRow("status unknown") << inner << "" << QStringList{"get_path_sync_status(" + kInner + ",,1)"};
        QTest::newRow("empty") << "" << "" << QStringList{};
    }
    void pathOverlay()
    {
        QFETCH(QString, path);
        QFETCH(QString, overlay);
        QFETCH(QStringList, statusCalls);
        // The fetched variable hides the method of the same name, hence the explicit this.
        QCOMPARE(this->overlay(path), overlay);
        QCOMPARE(daemon->takeCalls().filter("get_path_sync_status"), statusCalls);
    }

    void overlayNames_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("overlay");
        QTest::newRow("syncing") << "syncing" << "emblem-drovdisk-syncing";
        QTest::newRow("synced") << "synced" << "emblem-drovdisk-done";
        QTest::newRow("locked_by_me") << "locked_by_me" << "emblem-drovdisk-locked-by-me";
        QTest::newRow("locked") << "locked" << "emblem-drovdisk-locked-by-others";
        QTest::newRow("readonly") << "readonly" << "emblem-drovdisk-locked-by-others";
        // These words, the empty one included, must give no emblem at all.
        for (const char *none : {"ignored", "none", "error", "paused", ""})
            QTest::newRow(none) << none << "";
    }
    void overlayNames()
    {
        QFETCH(QString, status);
        QFETCH(QString, overlay);
        QCOMPARE(DrovikAppletRpcServer::pathOverlayName(status), overlay);
    }

    void linksArriveUnchanged()
    {
        QSignalSpy spy(DrovikAppletRpcServer::instance(), &DrovikAppletRpcServer::openDrovikUrlRequested);
        QUrl url(QStringLiteral("drovik://openfile"));
        // The path is encoded before it enters the query, since its & would start a new parameter
        // and its # a fragment: "a&b #1" becomes a%26b%20%231. Passing both values to one arg()
        // call fills them in a single pass, so the encoded percent signs are not taken for place
        // markers.
        url.setQuery(QStringLiteral("repo_id=%1&path=%2").arg(kDocs, QString::fromLatin1(QUrl::toPercentEncoding(
                                                                         QStringLiteral("/Zürich notes/a&b #1.txt")))));
        QVERIFY(client->openDrovikUrl(url));
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toUrl(), url);
    }

    void traceFileIsPrivateAndNeverFollowsALink()
    {
        const QString trace = shellExtTracePath();
        QVERIFY(trace.startsWith(env->configDir + "/logs/"));
        // A refused payload is enough to make the service write a trace line.
        QVERIFY(!client->lockFile(QStringLiteral("not json")));
        QVERIFY(readAll(trace).contains(" [applet-rpc] invalid shell payload=not json\n"));
        // Masks out the owner's bits: what counts is that group and others can neither read nor
        // write.
        QCOMPARE(QFileInfo(trace).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFileDevice::Permissions());

        // This file must not exist yet: opening the trace through the link would create it, and
        // that is how following the link would show.
        const QString target = env->path("elsewhere.txt");
        // QFile::link() does not replace an existing file, so the trace has to go first.
        QVERIFY(QFile::remove(trace));
        QVERIFY(QFile::link(target, trace));
        QVERIFY(!client->lockFile(QStringLiteral("still not json")));
        QVERIFY(!QFileInfo::exists(target));
        // Removes the link itself, so that later trace lines can go to a regular file again.
        QVERIFY(QFile::remove(trace));
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestAppletRpc)
#include "tst_applet_rpc.moc"
