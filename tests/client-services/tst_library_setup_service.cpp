// The library-setup service against a stand-in daemon that records the
// download and clone calls it receives: each request arrives as its own
// function with every field in its place, the daemon's refusal comes back
// in its words, and a request refused here never reaches the daemon.
#include <QMutex>
#include <QTest>

#include "client/api/requests-repos.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/library-setup-service.h"
#include "drovrpc/drovrpc.h"
#include "drovrpc/typed-marshal.h"
#include "tests/support/fake-daemon-rpc.h"
#include "tests/support/private-home.h"
#include "tests/support/qt-test-main.h"

namespace {

// Puts fake download and clone functions behind a named pipe and lets the setup service reach them
// through the ordinary RPC client. Both fakes pass their arguments to one recorder, which writes
// the call down as a single line of text and then either returns the library id or fails with a
// fixed message. The pipe server makes these calls, not the test, so the list of calls is guarded
// by this mutex. A test starts a request, which returns once the answer is known, and then takes
// the recorded calls and compares them.
QMutex gSetupMutex;
QStringList gSetupCalls;
// Set before a request is started; init() puts it back to false, so a refusal does not carry over
// into the next test.
bool gSetupRefuses = false;

// Gives a null pointer its own mark, so an argument that was not sent differs from one sent as
// empty text.
QString setupArg(const char *s)
{
    return s ? QString::fromUtf8(s) : QStringLiteral("<null>");
}

// Joins the function name and its eleven arguments in the order received, as
// "clone(id|1|name|...)". The call is recorded before the refusal is decided, so a refused call
// can still be counted.
char *recordSetupCall(const char *function, const char *id, int version, const char *name, const char *folder,
                      const char *token, const char *password, const char *magic, const char *email,
                      const char *randomKey, int encVersion, const char *moreInfo, GError **error)
{
    QMutexLocker lock(&gSetupMutex);
    // Both texts go into a single arg() call, so a percent sign inside an argument is not taken
    // for a placeholder.
    gSetupCalls << QStringLiteral("%1(%2)").arg(QString::fromLatin1(function),
                                                QStringList{setupArg(id), QString::number(version), setupArg(name),
                                                            setupArg(folder), setupArg(token), setupArg(password),
                                                            setupArg(magic), setupArg(email), setupArg(randomKey),
                                                            QString::number(encVersion), setupArg(moreInfo)}
                                                    .join(QLatin1Char('|')));
    if (gSetupRefuses) {
        // A failure follows the GLib habit: the error is filled in and null is returned.
        setDaemonError(error, "Worktree conflicts existing repo");
        return nullptr;
    }
    // Returns a copy of its own, so the result can be freed independently of the argument.
    return g_strdup(id);
}

// Has the same parameters as fakeClone(), so the recorded word at the front is what tells a test
// which function the request arrived at.
char *fakeDownload(const char *id, int version, const char *name, const char *folder, const char *token,
                   const char *password, const char *magic, const char *email, const char *randomKey, int encVersion,
                   const char *moreInfo, GError **error)
{
    return recordSetupCall("download", id, version, name, folder, token, password, magic, email, randomKey,
                           encVersion, moreInfo, error);
}

char *fakeClone(const char *id, int version, const char *name, const char *folder, const char *token,
                const char *password, const char *magic, const char *email, const char *randomKey, int encVersion,
                const char *moreInfo, GError **error)
{
    return recordSetupCall("clone", id, version, name, folder, token, password, magic, email, randomKey, encVersion,
                           moreInfo, error);
}

// Copies and clears under one lock, so a call cannot slip in between and get lost. Taking the
// calls also leaves an empty list for the next check.
QStringList takeSetupCalls()
{
    QMutexLocker lock(&gSetupMutex);
    const QStringList calls = gSetupCalls;
    gSetupCalls.clear();
    return calls;
}

// What the server answers for an encrypted library: every field differs,
// so a field sent in another's place shows.
RepoDownloadInfo downloadInfo()
{
    RepoDownloadInfo info;
    info.repo_id = QStringLiteral("4f0c2b7e-1111-4000-8000-00000000000a");
    info.repo_version = 1;
    // Differs from the name the user sees, so the recorded call shows which of the two was sent.
    info.repo_name = QStringLiteral("Server name");
    info.token = QStringLiteral("sync-token");
    info.magic = QStringLiteral("magic-hex");
    info.email = QStringLiteral("alice@example.org");
    info.random_key = QStringLiteral("random-key-hex");
    info.enc_version = 2;
    info.more_info = QStringLiteral("{\"server_url\": \"http://127.0.0.1:1/\"}");
    return info;
}

} // namespace

// The tests share one connected client, but each builds its own service around a function that
// returns it. Requests therefore travel through the real pipe and the real argument packing, and
// just the far end is a fake.
class TestLibrarySetupService : public QObject
{
    Q_OBJECT
private:
    PrivateHome *home = nullptr;
    DrovrpcNamedPipeServer *server = nullptr;
    DrovikRpcClient *client = nullptr;

private slots:
    // The order matters: the services must exist before functions are registered in them, and the
    // pipe must be listening before the client can connect.
    void initTestCase()
    {
        home = new PrivateHome;
        createDaemonServices();
        drovrpc_register_typed_function(DROVIK_RPC_SERVICE, fakeDownload, "drovik_download");
        drovrpc_register_typed_function(DROVIK_RPC_SERVICE, fakeClone, "drovik_clone");
        QVERIFY(listenOnDaemonPipe(&server));
        client = new DrovikRpcClient;
        QVERIFY(client->tryConnectDaemon());
    }
    // Undoes the setup backwards: the client goes before the server it is connected to, and the
    // home directory goes last.
    void cleanupTestCase()
    {
        delete client;
        drovrpc_free_named_pipe_server(server);
        delete home;
    }
    // Runs before each data row as well. Calls left behind by a test that stopped early are thrown
    // away here.
    void init()
    {
        takeSetupCalls();
        gSetupRefuses = false;
    }

    void requestArrivesAsItsKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sent");
        // The part that follows the folder, with %1 in the password's place. The rows fill it in,
        // so they differ in function name and password alone.
        const QString rest = QStringLiteral("sync-token|%1|magic-hex|alice@example.org|random-key-hex|2|"
                                            "{\"server_url\": \"http://127.0.0.1:1/\"}");
        QTest::newRow("download into the parent")
            << int(LibrarySetupRequest::Download) << "pass word"
            << "download(4f0c2b7e-1111-4000-8000-00000000000a|1|Shown name|/home/u/Parent|" + rest.arg("pass word")
                   + ")";
        QTest::newRow("clone into the folder")
            << int(LibrarySetupRequest::Clone) << "pass word"
            << "clone(4f0c2b7e-1111-4000-8000-00000000000a|1|Shown name|/home/u/Parent|" + rest.arg("pass word")
                   + ")";
        // A null password has to arrive as a null pointer, not as empty text, which the "<null>"
        // mark makes visible.
        QTest::newRow("plain library: no password")
            << int(LibrarySetupRequest::Clone) << QString()
            << "clone(4f0c2b7e-1111-4000-8000-00000000000a|1|Shown name|/home/u/Parent|" + rest.arg("<null>") + ")";
    }
    void requestArrivesAsItsKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, password);
        QFETCH(QString, sent);
        LibrarySetupService service([this] { return client; });
        LibrarySetupRequest request = LibrarySetupRequest::fromDownloadInfo(downloadInfo());
        // The kind travels through the test table as a plain int, so the enum needs no
        // registration with Qt's type system.
        request.kind = LibrarySetupRequest::Kind(kind);
        // Replaces the name taken from the server's answer; the expected lines contain "Shown
        // name", so this one must win.
        request.repoName = QStringLiteral("Shown name");
        request.folder = QStringLiteral("/home/u/Parent");
        request.password = password;
        QString error;
        QCOMPARE(service.start(request, &error), 0);
        QCOMPARE(error, QString());
        // Comparing the whole list also proves that the request was sent once and to no second
        // function.
        QCOMPARE(takeSetupCalls(), QStringList{sent});
    }

    void daemonRefusalComesBackInItsWords()
    {
        gSetupRefuses = true;
        LibrarySetupService service([this] { return client; });
        LibrarySetupRequest request = LibrarySetupRequest::fromDownloadInfo(downloadInfo());
        request.folder = QStringLiteral("/home/u/Docs");
        QString error;
        QCOMPARE(service.start(request, &error), -1);
        QCOMPARE(error, QString("Worktree conflicts existing repo"));
        // The call did reach the daemon, once: the refusal is its answer, and the service does not
        // try again.
        QCOMPARE(takeSetupCalls().size(), 1);
    }

    void refusedHereNeverReachesTheDaemon_data()
    {
        QTest::addColumn<QString>("repoId");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        // A valid id for the folder rows, so the folder is the one thing wrong in them.
        const QString id = downloadInfo().repo_id;
        QTest::newRow("no library id") << QString() << "/home/u/Docs" << "The server did not name the library to sync";
        QTest::newRow("no folder") << id << QString() << "No folder was chosen for the library";
        QTest::newRow("relative folder") << id << "Docs" << "\"Docs\" is not a full folder path";
        // A path starting with a dot is still relative, and the message quotes the folder as it
        // was given.
        QTest::newRow("dot folder") << id << "./Docs" << "\"./Docs\" is not a full folder path";
    }
    void refusedHereNeverReachesTheDaemon()
    {
        QFETCH(QString, repoId);
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        LibrarySetupService service([this] { return client; });
        LibrarySetupRequest request = LibrarySetupRequest::fromDownloadInfo(downloadInfo());
        request.repoId = repoId;
        request.folder = folder;
        // The checks must hold for both kinds, as either could otherwise let a bad request through
        // to its own function.
        for (const auto kind : {LibrarySetupRequest::Download, LibrarySetupRequest::Clone}) {
            request.kind = kind;
            // Fresh for each kind, so the text from the first round cannot satisfy the second.
            QString error;
            QCOMPARE(service.start(request, &error), -1);
            QCOMPARE(error, reason);
        }
        // Looked at once after both rounds, so a call from either kind would show.
        QCOMPARE(takeSetupCalls(), QStringList());
    }

    // The client is asked for on every request: after a daemon restart the
    // applet's new one is used, and without one nothing is sent.
    void clientIsTakenAtEachRequest()
    {
        DrovikRpcClient *current = nullptr;
        // Captures the variable by reference, so the assignment further down is seen by the
        // service that already exists.
        LibrarySetupService service([&current] { return current; });
        LibrarySetupRequest request = LibrarySetupRequest::fromDownloadInfo(downloadInfo());
        request.folder = QStringLiteral("/home/u/Docs");
        QString error;
        QCOMPARE(service.start(request, &error), -1);
        // Without a client the request fails with an empty error text, unlike the refusals above,
        // which give a reason.
        QCOMPARE(error, QString());
        QCOMPARE(takeSetupCalls(), QStringList());

        current = client;
        // The same service and the same request now succeed, so the earlier null client was not
        // kept.
        QCOMPARE(service.start(request, &error), 0);
        QCOMPARE(takeSetupCalls().size(), 1);
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestLibrarySetupService)
#include "tst_library_setup_service.moc"
