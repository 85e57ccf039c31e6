// The shell-extension socket from a plain client: exact reply bytes of the
// questions from staged libraries, where each action lands (library, path in
// it, item kind), the framing limits, parallel clients, the connection cap
// and a client of another uid.
#include <QDateTime>
#include <QFile>
#include <QTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include "channel-test-env.h"
#include "client/daemon-link/ext-handler.h"
#include "client/daemon-link/repo-list-cache.h"
#include "tests/support/qt-test-main.h"

namespace {

// Events name a library by the first four characters of its id, so a call on this one is recorded
// with "0b8a".
const QString kPhotos = QStringLiteral("0b8a1f2e-3333-4000-8000-000000000003");
// Well formed as an id but never given to the fake daemon, so it stands for a library that is not
// synced here, as opposed to a malformed id.
const QString kUnsynced = QStringLiteral("0b8a1f2e-4444-4000-8000-000000000004");

// Tests compare the whole frame, so a wrong length header fails a test just as a wrong text does.
QByteArray reply(const QString &text)
{
    return extFrame(text.toUtf8());
}

} // namespace

// The slots share one running handler, one fake daemon and one recorder, set up in initTestCase().
// Each test connects its own clients and first drops the calls or events left by earlier ones, so
// a row sees only what its own request caused.
class TestExtSocket : public QObject
{
    Q_OBJECT
private:
    ChannelTestEnv *env = nullptr;
    FakeDaemon *daemon = nullptr;
    RecordingParts parts;
    QString socketPath, docs, inner, photos;

    // The events of the actions sent so far: a last action whose event is
    // known marks the end, since the GUI thread runs them in order.
    QStringList eventsAfter(ExtClient *client)
    {
        // The marker is removed from the result wherever it occurs, so no row in actions_data()
        // may itself ask for the lock owner of /p.jpg in Photos: its event would vanish with the
        // marker.
        const QString marker = QStringLiteral("showLockOwner(%1,/p.jpg,file)").arg(kPhotos.left(4));
        // The empty reply says nothing about whether the action has run, so the reply alone cannot
        // end the wait.
        if (client->ask(("show-locked-by\t" + photos + "/p.jpg").toUtf8()) != reply(QString()))
            return {QStringLiteral("<no reply>")};
        // qWaitFor keeps processing this thread's events while it polls, which lets the queued
        // actions run. Sleeping here instead would hold them back.
        if (!QTest::qWaitFor([&] { return parts.events().contains(marker); }, 5000))
            return {QStringLiteral("<no marker>")};
        QStringList events = parts.takeEvents();
        events.removeAll(marker);
        return events;
    }

private slots:
    void initTestCase()
    {
        env = new ChannelTestEnv;
        docs = env->path("libs/Docs");
        inner = docs + "/Inner";
        photos = env->path("libs/Photos");
        // Inner lies inside Docs, so a path below it matches two worktrees. The folder v1.2 has a
        // name that looks like a file with a suffix.
        for (const QString &dir : {docs + "/v1.2", inner, photos})
            QVERIFY(QDir().mkpath(dir));
        // The expected events tell "file" from "dir", so the items named in the requests exist on
        // disk with their real kind.
        for (const QString &file : {docs + "/a.txt", inner + "/b.txt", photos + "/p.jpg"}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        daemon = new FakeDaemon;
        // The expected list shows what becomes of these values: "uploading" is answered as
        // "syncing", Inner with its false flag as "paused" although its state is "synchronized",
        // and the slash added to the Photos worktree is gone from the reply.
        daemon->setRepos({
            {kDocs, "Docs", docs, true, "uploading"},
            {kInner, "Inner", inner, false, "synchronized"},
            {kPhotos, "Photos", photos + "/", true, "error"},
        });
        // Only these two paths have a state. Any other path, such as /nope, reaches the daemon but
        // gets an empty reply.
        daemon->setStatus(kDocs, "/a.txt", "locked_by_me");
        daemon->setStatus(kDocs, "/v1.2", "synced");
        QVERIFY(daemon->start());

        parts.install();
        // The three accounts separate the conditions behind the columns. Photos has the same
        // numbers as Docs but false as its flag: it loses file locking yet keeps internal links.
        // Inner has the flag but lower numbers and loses both.
        parts.setAccount(kDocs, account(true, 6, 3, 0));
        parts.setAccount(kInner, account(true, 4, 2, 0));
        parts.setAccount(kPhotos, account(false, 6, 3, 0));
        parts.setServerRepo(kDocs, "me");
        parts.setServerRepo(kInner, "someone-else");

        QVERIFY(DrovikExtensionHandler::instance()->start());
        // The returned string belongs to the caller and is freed with g_free, so it is copied into
        // a QString first.
        char *path = zelvora_pipe_path(ZELVORA_PIPE_SHELL_EXT);
        socketPath = QString::fromUtf8(path);
        g_free(path);
        QVERIFY(QFileInfo(socketPath).exists());
        // The socket has to lie in this test's own runtime directory, or the clients could reach
        // the handler of a desktop session.
        QVERIFY(socketPath.startsWith(env->runtimeDir() + "/drovik_ext_pipe_"));
        // Qt reports the owner's rights and the current user's rights as separate bits, so both
        // sets are masked out. Any bit left over, for group, others or execution, fails the
        // comparison.
        QCOMPARE(QFileInfo(socketPath).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                 QFileDevice::Permissions());
    }
    void cleanupTestCase()
    {
        // The handler stops while the daemon and the hooks it uses still exist. The environment
        // goes last, as the socket path lies inside its directory.
        DrovikExtensionHandler::instance()->stop();
        QVERIFY(!QFileInfo::exists(socketPath));
        delete daemon;
        resetChannelHooks();
        delete env;
    }

    void questions_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("statusCalls"); // the path states asked of the daemon
        // Six columns per library, split by tabs, with a newline between libraries but none after
        // the last. The order is the one given to setRepos().
        const QString lines = kDocs + "\tDocs\t" + docs + "\tsyncing\tfile-lock-supported\tprivate-share-supported\n"
            + kInner + "\tInner\t" + inner + "\tpaused\tfile-lock-unsupported\tprivate-share-unsupported\n" + kPhotos
            + "\tPhotos\t" + photos + "\terror\tfile-lock-unsupported\tprivate-share-unsupported";
        // A second argument to list-repos, here "x", adds a seventh column to each line. Photos
        // supports internal links although it supports neither locking nor private shares.
        QStringList withInternal = lines.split('\n');
        withInternal[0] += "\tinternal-link-supported";
        withInternal[1] += "\tinternal-link-unsupported";
        withInternal[2] += "\tinternal-link-supported";
        const QString now = QString::number(QDateTime::currentMSecsSinceEpoch());
        QTest::newRow("list-repos") << "list-repos\t0" << lines << QStringList{};
        QTest::newRow("list-repos now, internal column") << "list-repos\t" + now + "\tx" << withInternal.join('\n')
                                                         << QStringList{};
        // A time that does not parse gives the empty reply; it is not read as 0, which would
        // return the list.
        QTest::newRow("list-repos not a number") << "list-repos\tsoon" << "" << QStringList{};
        QTest::newRow("list-repos no argument") << "list-repos" << "" << QStringList{};
        // The last argument tells a folder from a file and reaches the daemon as 1 or 0.
        QTest::newRow("file status") << "get-file-status\t" + kDocs + "\t/a.txt\tfalse" << "locked_by_me"
                                     << QStringList{"get_path_sync_status(" + kDocs + ",/a.txt,0)"};
        QTest::newRow("folder status") << "get-file-status\t" + kDocs + "\t/v1.2\ttrue" << "synced"
                                       << QStringList{"get_path_sync_status(" + kDocs + ",/v1.2,1)"};
        // The reply is empty as for the malformed requests below, but here the daemon was asked.
        // The expected call is what tells the two cases apart.
        QTest::newRow("status unknown to the daemon") << "get-file-status\t" + kDocs + "\t/nope\tfalse" << ""
                                                      << QStringList{"get_path_sync_status(" + kDocs + ",/nope,0)"};
        QTest::newRow("35-character id") << "get-file-status\t" + kDocs.left(35) + "\t/a.txt\tfalse" << "" << QStringList{};
        // The right length is not enough: z is not a hexadecimal digit, so the request ends before
        // any call to the daemon.
        QTest::newRow("36 characters, not an id") << "get-file-status\t" + QString(36, 'z') + "\t/a.txt\tfalse"
                                                  << "" << QStringList{};
        QTest::newRow("status, two arguments") << "get-file-status\t" + kDocs + "\t/a.txt" << "" << QStringList{};
        QTest::newRow("pro account") << "account-pro-info\t" + kDocs + "\t/a.txt\tfalse" << "pro-account" << QStringList{};
        QTest::newRow("not pro") << "account-pro-info\t" + kPhotos + "\t/p.jpg\tfalse" << "ce-account" << QStringList{};
        // A valid id of an unknown library is answered as "ce-account"; only a malformed id gives
        // the empty reply.
        QTest::newRow("not synced") << "account-pro-info\t" + kUnsynced + "\t/x\tfalse" << "ce-account" << QStringList{};
        QTest::newRow("pro info, bad id") << "account-pro-info\tnot-an-id\t/x\tfalse" << "" << QStringList{};
    }
    void questions()
    {
        QFETCH(QString, request);
        QFETCH(QString, answer);
        QFETCH(QStringList, statusCalls);
        ExtClient client;
        QVERIFY(client.connectTo(socketPath));
        daemon->takeCalls();
        QCOMPARE(client.ask(request.toUtf8()), reply(answer));
        // Answering may also refresh the library list, so calls other than the path states are
        // left out of the comparison.
        const QStringList calls = daemon->takeCalls().filter("get_path_sync_status");
        QCOMPARE(calls, statusCalls);
    }

    void actions_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QStringList>("events");
        const QString d = kDocs.left(4), i = kInner.left(4);
        QTest::newRow("lock") << "lock-file\t" + docs + "/a.txt" << QStringList{"requestLock(" + d + ",/a.txt,file,lock)"};
        // The path is also /Inner/b.txt in Docs. The deepest worktree wins, so the action gets
        // Inner's id and the path /b.txt.
        QTest::newRow("nested library: the inner one") << "unlock-file\t" + inner + "/b.txt"
                                                       << QStringList{"requestLock(" + i + ",/b.txt,file,unlock)"};
        // The refusal reaches the user as a warning; the client still gets the same empty reply.
        QTest::newRow("lock, not pro") << "lock-file\t" + photos + "/p.jpg"
                                       << QStringList{"warning(Only pro users can lock/unlock file.)"};
        // The worktree itself leaves no path inside the library, so nothing is locked.
        QTest::newRow("lock the worktree itself") << "lock-file\t" + docs << QStringList{};
        QTest::newRow("lock, two arguments") << "lock-file\t" + docs + "/a.txt\tx" << QStringList{};
        // The trailing slash is dropped from the path, and the kind is "dir" in spite of the dot
        // in the name.
        QTest::newRow("folder named like a file") << "get-share-link\t" + docs + "/v1.2/"
                                                  << QStringList{"showShareLink(" + d + ",/v1.2,dir,shared)"};
        // The same doubled separator serves two rows with different results: get-share-link finds
        // the library, show-locked-by does not and records no event.
        const QString doubled = env->path("libs//Docs");
        QTest::newRow("share link, doubled separator") << "get-share-link\t" + doubled + "/a.txt"
                                                       << QStringList{"showShareLink(" + d + ",/a.txt,file,shared)"};
        QTest::newRow("internal link") << "get-internal-link\t" + docs + "/a.txt"
                                       << QStringList{"showShareLink(" + d + ",/a.txt,file,internal)"};
        QTest::newRow("private share to group") << "private-share-to-group\t" + docs + "/v1.2"
                                                << QStringList{"openPrivateShare(" + d + ",/v1.2,dir,Docs,group)"};
        QTest::newRow("private share of a file") << "private-share-to-user\t" + docs + "/a.txt" << QStringList{};
        // The path is percent-encoded as a query value, so the slash of /a.txt becomes %2F.
        QTest::newRow("history") << "show-history\t" + docs + "/a.txt"
                                 << QStringList{"openWithAutoLogin(/repo/file_revisions/" + kDocs + "/?p=%2Fa.txt)"};
        QTest::newRow("history of a folder") << "show-history\t" + docs + "/v1.2" << QStringList{};
        QTest::newRow("locked by") << "show-locked-by\t" + docs + "/a.txt"
                                   << QStringList{"showLockOwner(" + d + ",/a.txt,file)"};
        QTest::newRow("locked by, doubled separator") << "show-locked-by\t" + doubled + "/a.txt" << QStringList{};
        QTest::newRow("upload link") << "get-upload-link\t" + docs + "/v1.2"
                                     << QStringList{"showUploadLink(" + d + ",/v1.2,dir)"};
        QTest::newRow("outside every library") << "get-upload-link\t" + env->path("elsewhere/x") << QStringList{};
    }
    void actions()
    {
        QFETCH(QString, request);
        QFETCH(QStringList, events);
        ExtClient client;
        QVERIFY(client.connectTo(socketPath));
        parts.takeEvents();
        // Each row expects the empty reply, also those whose action does nothing. The recorded
        // events are the only sign of the outcome.
        QCOMPARE(client.ask(request.toUtf8()), reply(QString()));
        QCOMPARE(eventsAfter(&client), events);
    }

    void aGrantedLockIsRecordedByTheDaemon()
    {
        ExtClient client;
        QVERIFY(client.connectTo(socketPath));
        daemon->takeCalls();
        QCOMPARE(client.ask(("unlock-file\t" + docs + "/a.txt").toUtf8()), reply(QString()));
        // The daemon is told after the reply has gone out, so the call is polled for.
        QTRY_VERIFY(daemon->count("mark_file_unlocked(" + kDocs + ",/a.txt)") == 1);
        parts.lockError = "locked by someone";
        QCOMPARE(client.ask(("lock-file\t" + docs + "/a.txt").toUtf8()), reply(QString()));
        QTRY_VERIFY(parts.events().contains("warning(Failed to lock file: locked by someone)"));
        parts.lockError.clear();
        // The zero counts only because the warning was awaited first: by then the failed lock has
        // been handled. The earlier "mark_file_unlocked" does not contain this text, so it is not
        // counted.
        QCOMPARE(daemon->count("mark_file_locked"), 0);
        parts.takeEvents();
    }

    void framing()
    {
        ExtClient client;
        QVERIFY(client.connectTo(socketPath));
        // Outside the list: the empty reply, and the connection goes on.
        QCOMPARE(client.ask("no-such-command\targ"), QByteArray(4, '\0'));
        QCOMPARE(client.ask("\t"), QByteArray(4, '\0'));
        // The text ends at a NUL byte: no second argument, no internal column.
        const QByteArray cut = client.ask(QByteArray("list-repos\t0\0\tx", 15));
        // The length 15 is passed because a plain C string would end at the NUL: ten letters and
        // signs of the command, a tab, "0", the NUL, a tab and "x".
        QVERIFY(cut.contains("file-lock-supported"));
        QVERIFY(!cut.contains("internal-link"));
        // A request of the largest size is read whole.
        QCOMPARE(client.ask(QByteArray(64 * 1024, 'x')), QByteArray(4, '\0'));

        // This connection stays open while others are closed for bad frames, and is asked again to
        // show that they take nobody else down.
        ExtClient other;
        QVERIFY(other.connectTo(socketPath));
        // Four 0xff bytes give the same length in either byte order, far above the limit, so the
        // server can refuse on the header alone.
        QVERIFY(client.sendRaw("\xff\xff\xff\xff"));
        QVERIFY(client.closedByServer());
        QCOMPARE(other.ask("x"), QByteArray(4, '\0'));

        // One byte above the size that was answered before: 65536 is read, 65537 closes the
        // connection.
        ExtClient over;
        QVERIFY(over.connectTo(socketPath));
        // The server may close before the whole frame is written.
        over.sendRaw(extFrame(QByteArray(64 * 1024 + 1, 'x')));
        QVERIFY(over.closedByServer());

        // A frame of length zero closes the connection, unlike an unknown command, which is
        // answered and leaves it open.
        ExtClient zero;
        QVERIFY(zero.connectTo(socketPath));
        QVERIFY(zero.sendRaw(QByteArray(4, '\0')));
        QVERIFY(zero.closedByServer());
        QCOMPARE(other.ask("x"), QByteArray(4, '\0'));
    }

    void parallelClientsGetTheirOwnRepliesInOrder()
    {
        constexpr int kClients = 8;
        constexpr int kRounds = 25;
        // The threads only count their mismatches. The test macros return from the function they
        // stand in, which here would be the lambda, so the one check comes after the joins.
        QAtomicInt wrong = 0;
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c) {
            threads.emplace_back([&, c] {
                ExtClient client;
                if (!client.connectTo(socketPath)) {
                    // A client that cannot connect counts all its 25 rounds as wrong.
                    wrong.fetchAndAddRelaxed(kRounds);
                    return;
                }
                for (int r = 0; r < kRounds; ++r) {
                    // Neighbouring clients are out of step: in round 0 client 0 asks for a status
                    // while client 1 asks about an account. A reply sent to the wrong client or
                    // out of turn therefore differs from the expected one.
                    const bool status = (r + c) % 2 == 0;
                    const QString request = status ? "get-file-status\t" + kDocs + "\t/a.txt\tfalse"
                                                   : "account-pro-info\t" + kPhotos + "\t/p\tfalse";
                    if (client.ask(request.toUtf8()) != reply(status ? "locked_by_me" : "ce-account"))
                        wrong.fetchAndAddRelaxed(1);
                }
            });
        }
        for (auto &t : threads)
            t.join();
        QCOMPARE(wrong.loadRelaxed(), 0);
    }

    void connectionsAreCappedAndReleased()
    {
        std::vector<std::unique_ptr<ExtClient>> clients;
        // connect() can succeed before the server has accepted, so each client also asks a
        // question. Its answer shows that the connection is being served and takes up a place.
        for (int i = 0; i < DrovikExtensionHandler::kMaxConnections; ++i) {
            clients.push_back(std::make_unique<ExtClient>());
            QVERIFY(clients.back()->connectTo(socketPath));
            QCOMPARE(clients.back()->ask("x"), QByteArray(4, '\0'));
        }
        ExtClient extra;
        // Connecting still succeeds beyond the cap; the refusal shows as the server closing the
        // connection.
        QVERIFY(extra.connectTo(socketPath));
        QVERIFY(extra.closedByServer());
        // A client that leaves frees its place.
        clients.pop_back();
        // The server notices the departure in its own time. An attempt made too early is closed,
        // so each try needs a new client.
        QVERIFY(QTest::qWaitFor(
            [this] {
                ExtClient again;
                return again.connectTo(socketPath) && again.ask("x") == QByteArray(4, '\0');
            },
            5000));
    }

    void aClientOfAnotherUidIsRefused()
    {
        if (geteuid() != 0)
            QSKIP("needs root to act as another uid");
        // Let the other uid reach the socket, so only the peer check stands.
        QCOMPARE(chmod(QFile::encodeName(env->runtimeDir()).constData(), 0755), 0);
        QCOMPARE(chmod(QFile::encodeName(socketPath).constData(), 0666), 0);
        // Path and request are built before the fork: the process has other threads, and a child
        // that allocates could block on a lock one of them held.
        const QByteArray path = QFile::encodeName(socketPath);
        const QByteArray request = extFrame("list-repos\t0");
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The group goes first, since after setuid the process no longer has the right to
            // change it. The exit codes tell the failures apart: 10 for the ids, 11 for the
            // connection, 12 for a received byte.
            if (setgid(65534) < 0 || setuid(65534) < 0)
                _exit(10);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            struct sockaddr_un addr = {};
            addr.sun_family = AF_UNIX;
            strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
            if (::connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) < 0)
                _exit(11);
            (void)!::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            // The send may fail because the server has already closed, so its result is ignored
            // and MSG_NOSIGNAL keeps a SIGPIPE from ending the child.
            char byte;
            // End of stream and a reset both count as refused. _exit skips the cleanup handlers
            // and buffered output that the child inherited from the test.
            _exit(recv(fd, &byte, 1, 0) <= 0 ? 0 : 12);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // The modes are restored before the checks, as a failing check returns from the function
        // at once.
        chmod(QFile::encodeName(env->runtimeDir()).constData(), 0700);
        chmod(path.constData(), 0600);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        ExtClient ours;
        QVERIFY(ours.connectTo(socketPath));
        QCOMPARE(ours.ask("x"), QByteArray(4, '\0'));
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestExtSocket)
#include "tst_ext_socket.moc"
