// Library creation and first-run set-up against the real daemon and the
// stand-in server: the pages create libraries, the daemon syncs the folders
// and the files arrive on the server.
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include "../client-api/api-test-env.h"
#include "../client-ui-windows/ui-test-env.h"
#include "box-answer.h"
#include "client/api/server-repo.h"
#include "client/daemon-link/daemon-manager.h"
#include "client/daemon-link/local-repo.h"
#include "client/daemon-link/rpc-client.h"
#include "client/ui/library-setup/create-repo-dialog.h"
#include "client/ui/library-setup/download-repo-dialog.h"
#include "client/ui/library-setup/init-virtual-drive-dialog.h"
#include "client/widgets/password-edit.h"
#include "tests/support/daemon-start.h"
#include "tests/support/qt-test-main.h"

// The server, account and first daemon are shared by all tests, and libraries made by one test
// remain for the next. Each test therefore uses library names of its own, which keeps the counts
// by name exact. Creation is checked on the server at once, while file transfer runs in the
// daemon's own time and has to be polled for.
class TestLibraryE2e : public QObject
{
    Q_OBJECT
private:
    UiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    DaemonManager *daemon = nullptr;
    Account account;

    // A reply that isn't a JSON array yields an empty array, so a failed request looks like
    // "nothing there yet" to the polling callers.
    QJsonArray get(const QString &path)
    {
        const QByteArray data = server->call("GET", server->url.resolved(QUrl(path)), {},
                                             {{"Authorization", "Token " + account.token.toUtf8()}});
        return QJsonDocument::fromJson(data).array();
    }
    // Returns all matches rather than the first, so that size() reveals a library created twice.
    QJsonArray libraries(const QString &name)
    {
        QJsonArray out;
        for (const QJsonValue &v : get("/api2/repos/"))
            if (v.toObject().value("name").toString() == name)
                out << v;
        return out;
    }
    QStringList fileNames(const QString &repoId)
    {
        QStringList names;
        for (const QJsonValue &v : get("/api2/repos/" + repoId + "/dir/?p=/"))
            names << v.toObject().value("name").toString();
        return names;
    }
    // The name may have several levels, as in "RetryParent/Retry"; mkpath() creates the missing
    // ones. The file is flushed and closed when f goes out of scope, before a caller hands the
    // folder to the daemon.
    QString makeFolder(const QString &name, const QString &file)
    {
        const QString folder = QDir::homePath() + "/" + name;
        QDir().mkpath(folder);
        QFile f(folder + "/" + file);
        f.open(QIODevice::WriteOnly);
        f.write("contents of " + file.toUtf8());
        return folder;
    }
    // Gives a default-constructed LocalRepo while the daemon doesn't list the library, so callers
    // may have to ask repeatedly.
    LocalRepo localRepo(const QString &repoId)
    {
        QList<LocalRepo> repos;
        gApplet->rpcClient()->getRepoList(&repos);
        for (const LocalRepo &r : repos)
            if (r.id == repoId)
                return r;
        return LocalRepo();
    }
    // Runs the create-library page for the folder up to the daemon's clone.
    void createFromFolder(const QString &folder, const QString &password)
    {
        CreateRepoDialog page(env->windows(), account, folder, nullptr);
        page.show();
        // A null password means a plain library; an empty but non-null one would still tick the
        // encryption box.
        if (!password.isNull()) {
            page.mEncrypteCheckBox->click();
            page.mPassword->setText(password);
            page.mPasswordAgain->setText(password);
        }
        QSignalSpy confirmed(&page, &CreateRepoDialog::confirm);
        BoxAnswer boxes;
        // Called by name through the meta-object system, so renaming the slot breaks this at run
        // time and not at build time.
        QMetaObject::invokeMethod(&page, "confirm_from_summary");
        QTRY_COMPARE_WITH_TIMEOUT(confirmed.count(), 1, 30000);
        // BoxAnswer would have closed an error box and kept its text, so an empty list shows that
        // the page opened none.
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(page.result(), 1);
    }

    // A second daemon (its own folders and socket) clones the library with
    // the password and gets the file as it was written.
    void cloneOnSecondDaemon(const QString &repoId, const QString &password, const QString &file)
    {
        DownloadRepoRequest request(account, repoId, false);
        RepoDownloadInfo download;
        connect(&request, &DownloadRepoRequest::success, this, [&download](const RepoDownloadInfo &info) { download = info; });
        request.send();
        // The id is empty until the success handler fills in the download details, so it serves as
        // the sign that the reply has come.
        QTRY_VERIFY_WITH_TIMEOUT(!download.repo_id.isEmpty(), 30000);

        const QByteArray firstRuntime = qgetenv("ZELVORA_RUNTIME_DIR");
        QTemporaryDir runtime(QStringLiteral("/tmp/zl2-XXXXXX"));
        const QString root = QDir::homePath() + "/.zdaemon2";
        // The variable must name the second runtime folder while the second daemon starts and the
        // client connects. The manager is declared after the temporary folder, so it is destroyed
        // before the folder is removed.
        qputenv("ZELVORA_RUNTIME_DIR", runtime.path().toUtf8());
        DaemonManager second(gApplet->prompts());
        QVERIFY(startDaemonUnder(second, root));
        DrovikRpcClient client;
        // The result is kept and checked only after the variable is restored: a failing QVERIFY
        // returns at once and would leave later code with the second daemon's folder.
        const bool connected = client.tryConnectDaemon();
        qputenv("ZELVORA_RUNTIME_DIR", firstRuntime);
        QVERIFY(connected);

        const QString worktree = root + "/clone";
        QString error;
        // Zero only says that the daemon took the task; the files arrive later, hence the waits
        // below.
        QCOMPARE(client.clone(download.repo_id, download.repo_version, download.repo_name, worktree,
                              download.token, password, download.magic, download.email, download.random_key,
                              download.enc_version, download.more_info, &error),
                 0);
        // The original is looked up in the "Secret" folder, so this helper fits only the library
        // made from it.
        QFile original(QDir::homePath() + "/Secret/" + file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray expected = original.readAll();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(worktree + "/" + file), 60000);
        QFile copy(worktree + "/" + file);
        // The file may exist before its contents are complete. On a mismatch the comma expression
        // closes the copy and yields false, because the next poll couldn't open a file that is
        // still open.
        QTRY_VERIFY_WITH_TIMEOUT((copy.open(QIODevice::ReadOnly) && copy.readAll() == expected) || (copy.close(), false),
                                 30000);
    }

private slots:
    // The order matters: the account needs the token from the server's login, and the RPC client
    // can connect only once the daemon runs.
    void initTestCase()
    {
        env = new UiTestEnv;
        server = new TestServer;
        QVERIFY(server->url.isValid());
        account = Account(server->url, QString::fromLatin1(kUser), server->login());
        QVERIFY(account.isValid());
        // Stays set for the whole run, so the second daemon is started with the same value.
        qputenv("ZELVORA_DAEMON_PATH", qgetenv("ZELVORA_DAEMON_BINARY"));
        daemon = new DaemonManager(gApplet->prompts());
        QVERIFY(startDaemonUnder(*daemon, QDir::homePath() + "/.zdaemon"));
        QVERIFY(gApplet->rpcClient()->tryConnectDaemon());
    }
    // Deletes in reverse order of creation. It also runs when initTestCase() failed half-way,
    // where the pointers not yet set are null and deleting them does nothing.
    void cleanupTestCase()
    {
        delete daemon;
        delete server;
        delete env;
    }

    void createPlainAndEncryptedLibraries()
    {
        const QString plain = makeFolder("Plain", "a.txt");
        createFromFolder(plain, QString());
        // No wait is needed: the page confirms only after the server has created the library.
        QCOMPARE(libraries("Plain").size(), 1);
        const QString plainId = libraries("Plain").first().toObject().value("id").toString();
        QTRY_VERIFY_WITH_TIMEOUT(fileNames(plainId).contains("a.txt"), 60000);
        // Compared as QFileInfo so that two spellings of the same path count as equal.
        QCOMPARE(QFileInfo(localRepo(plainId).worktree), QFileInfo(plain));

        // The password goes to the daemon as typed, blanks included.
        const QString secret = makeFolder("Secret", "b.txt");
        createFromFolder(secret, " pass word ");
        const QJsonArray found = libraries("Secret");
        QCOMPARE(found.size(), 1);
        QVERIFY(found.first().toObject().value("encrypted").toBool());
        const QString secretId = found.first().toObject().value("id").toString();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(localRepo(secretId).worktree) == QFileInfo(secret), 30000);
        // The server opens the library with exactly that password.
        int status = 0;
        // The form body carries " pass word " with each blank written as %20, the outer ones
        // included; a trimmed password would be a different one.
        server->call("POST", server->url.resolved(QUrl("/api2/repos/" + secretId + "/")), "password=%20pass%20word%20",
                     {{"Authorization", "Token " + account.token.toUtf8()},
                      {"Content-Type", "application/x-www-form-urlencoded"}},
                     &status);
        QCOMPARE(status, 200);
        QTRY_VERIFY_WITH_TIMEOUT(fileNames(secretId).contains("b.txt"), 60000);
        // Comes last because the second daemon can fetch b.txt only after the first has uploaded
        // it.
        cloneOnSecondDaemon(secretId, " pass word ", "b.txt");
    }

    // The daemon refuses the clone after the server created the library (a
    // clone task of another library holds the parent folder); once that is
    // gone, confirming again only clones: the server keeps one library.
    void refusedCloneIsRetriedWithoutSecondCreate()
    {
        // The blocker takes this parent as its worktree, so the library folder below it lies
        // inside a folder that is already claimed.
        const QString parent = QDir::homePath() + "/RetryParent";
        const QString folder = makeFolder("RetryParent/Retry", "c.txt");
        CreateRepoDialog page(env->windows(), account, folder, nullptr);
        page.show();
        QSignalSpy confirmed(&page, &CreateRepoDialog::confirm);
        BoxAnswer boxes;
        DrovikRpcClient *rpc = gApplet->rpcClient();
        const QString blocker = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QString error;

        // The create request is on its way; the clone it leads to is refused.
        QMetaObject::invokeMethod(&page, "confirm_from_summary");
        const QString moreInfo = QString(R"({"server_url": "%1"})").arg(account.serverUrl.toString());
        // Must be registered before the page acts on the server's reply, which is delivered by the
        // event loop that the QTRY below runs. The random id and dummy token will do, as the task
        // only has to occupy the folder.
        QCOMPARE(rpc->clone(blocker, 1, "Blocker", parent, "no-token", QString(), QString(), account.username,
                            QString(), 0, moreInfo, &error),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 30000);
        QVERIFY2(boxes.texts.first().startsWith("Failed to add download task"), qPrintable(boxes.texts.first()));
        // The page stays usable after the refusal: the button is enabled again and confirm hasn't
        // been emitted, though the library exists on the server.
        QVERIFY(page.mOkBtn->isEnabled());
        QCOMPARE(confirmed.count(), 0);
        QCOMPARE(libraries("Retry").size(), 1);

        rpc->cancelCloneTask(blocker, &error);
        rpc->removeCloneTask(blocker, &error);
        // The folder may not be free the moment the task is cancelled, so the path is polled until
        // the daemon reports 0 for it.
        QTRY_COMPARE_WITH_TIMEOUT(rpc->checkPathForClone(folder, &error), 0, 30000);
        QMetaObject::invokeMethod(&page, "confirm_from_summary");
        QTRY_COMPARE_WITH_TIMEOUT(confirmed.count(), 1, 30000);
        // Still the one box from the first attempt; the retry opened no other.
        QCOMPARE(boxes.texts.size(), 1);
        const QJsonArray found = libraries("Retry");
        QCOMPARE(found.size(), 1);
        const QString id = found.first().toObject().value("id").toString();
        QTRY_VERIFY_WITH_TIMEOUT(fileNames(id).contains("c.txt"), 60000);
    }

    // A library name that climbs, "../Outside", must end up directly below the chosen parent and
    // not beside it.
    void syncIntoChosenParent()
    {
        const QString parent = QDir::homePath() + "/Synced";
        QVERIFY(QDir().mkpath(parent));
        ServerRepo repo;
        repo.name = "../Outside";
        repo.id = server->newLibrary(repo.name);
        QVERIFY(!repo.id.isEmpty());
        DownloadRepoDialog page(env->windows(), account, repo, QString(), nullptr);
        page.mDirectory->setText(parent);
        // Has to exist before the click: a modal dialog opened by the click can hold it up until
        // answered, and the timer answers from inside that dialog's event loop.
        BoxAnswer confirm({"mSubmitBtn"});
        page.mSubmitBtn->click();
        QTRY_COMPARE_WITH_TIMEOUT(page.result(), int(QDialog::Accepted), 30000);
        QList<CloneTask> tasks;
        QString worktree;
        // Each poll asks the daemon again and then tests the worktree, which is empty until the
        // daemon lists the library.
        QTRY_VERIFY_WITH_TIMEOUT((worktree = localRepo(repo.id).worktree, !worktree.isEmpty()), 30000);
        QCOMPARE(QFileInfo(worktree).absolutePath(), parent);
        QVERIFY(!QFileInfo::exists(QDir::homePath() + "/Outside"));
    }

    void firstRunMakesOneDefaultLibrary()
    {
        // The first run creates the library; the second finds it on the server and must report it
        // instead of making another.
        for (int run = 0; run < 2; run++) {
            InitVirtualDriveDialog dialog(account, nullptr);
            QSignalSpy ready(&dialog, &InitVirtualDriveDialog::defaultRepoReady);
            dialog.start();
            dialog.start(); // a second start while the server is asked does nothing
            QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 30000);
            QCOMPARE(libraries("My data").size(), 1);
            // The signal's first argument has to be the id of that single library, in both runs.
            QCOMPARE(ready.first().first().toString(),
                     libraries("My data").first().toObject().value("id").toString());
        }
    }
};

ZELVORA_TEST_MAIN(TestLibraryE2e)
#include "tst_library_e2e.moc"
