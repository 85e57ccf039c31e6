// Opening library items: inside a synced library's folder only, programs
// shown rather than run; items of other libraries through the listing, the
// file cache and downloads; and the clean-up of unchanged cached files.
#include "api-test-env.h"
#include "bg-fake-daemon.h"
#include "bg-test-hooks.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/file-download-helper.h"
#include "client/services/repo-service.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"
#include "tests/support/write-file.h"

namespace {

const char kSynced[] = "0000eeee-0000-4000-8000-000000000001";
const char kCloud[] = "0000eeee-0000-4000-8000-000000000002";
const char kEncrypted[] = "0000eeee-0000-4000-8000-000000000003";

ServerRepo serverRepo(const QString &id, bool encrypted = false)
{
    ServerRepo repo;
    repo.id = id;
    repo.name = "Cloud";
    repo.encrypted = encrypted;
    return repo;
}

using Outcome = CloudFiles::DownloadOutcome;
using Result = CloudFiles::DownloadResult;

} // namespace

// The outcomes column of cloudItems_data holds a QList of these inside a QVariant, so the element
// type must be known to Qt's meta-type system. The macro specializes a Qt template and has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(CloudFiles::DownloadOutcome)

class TestOpenItems : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;
    FakeCloud *cloud = nullptr;
    // The service hooks keep the address of this member for the whole run, so init() assigns a
    // fresh value into it instead of creating another object.
    RecordingDesktop desktop;
    RecordingPrompts prompts;
    ScopedUserPrompts *promptsInUse = nullptr;
    QString worktree;

    RepoService *service() { return RepoService::instance(); }

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        QVERIFY(bg_daemon::start());
        server = new TestServer;
        applet = new TestApplet(*env);
        promptsInUse = new ScopedUserPrompts(prompts);
        QVERIFY(applet->applet->rpcClient()->tryConnectDaemon());
        cloud = new FakeCloud(env->path("cache"));
        // One FakeCloud stands behind both hooks, so listings, downloads and opened browser
        // windows of a test are all recorded in the same object.
        serviceHooks().cloudFiles = cloud;
        serviceHooks().cloudDialogs = cloud;
        serviceHooks().desktop = &desktop;
        applet->accounts()->setCurrentAccount(Account(server->url, kUser, server->login()));
        worktree = env->path("wt/Synced");
        writeFile(worktree + "/docs/a.txt");
        writeFile(env->path("outside.txt"));
        // The link's own path lies inside the worktree but its target does not, so a check on the
        // path text alone would let it through.
        QVERIFY(QFile::link(env->path("outside.txt"), worktree + "/docs/escape.txt"));
        writeFile(worktree + "/run.sh", "#!/bin/sh\necho hi\n");
        // setPermissions replaces the whole set, so read and write are named again next to the
        // execute bit that makes run.sh a program.
        QFile::setPermissions(worktree + "/run.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(worktree + "/app.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
    }
    void cleanupTestCase()
    {
        // The hooks hold pointers to cloud and desktop, so they are reset before anything they
        // point to is deleted. The applet was built on env, which therefore goes last.
        resetServiceHooks();
        delete promptsInUse;
        delete applet;
        delete server;
        delete cloud;
        delete env;
    }
    // Qt Test calls this before each data row as well as before each plain test, so every row
    // starts with empty records and the same libraries.
    void init()
    {
        bg_daemon::reset();
        bg_daemon::addLibrary(kSynced, {"Synced", worktree, server->url.toString(), kUser});
        service()->setServerRepos({serverRepo(kCloud), serverRepo(kEncrypted, true)});
        // Besides emptying the records, this puts back canOpen and canShow, which
        // noApplicationShowsTheFile() turns off.
        desktop = RecordingDesktop();
        *cloud = FakeCloud(env->path("cache"));
        // The result is dropped on purpose: the warning counts in the tests are absolute, and a
        // row expecting 0 boxes can follow one that raised a box.
        prompts.takeLines();
    }

    // Each row expects exactly one effect: a path opened, a path shown in its folder, or one
    // warning box.
    void syncedItems_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("boxes");
        // Expected paths are built from the canonical root, so they still match when the test
        // folder is itself reached through a link. The worktree must exist by now, as
        // canonicalFilePath() is empty for a missing path.
        const QString root = QFileInfo(worktree).canonicalFilePath();
        QTest::newRow("file") << "/docs/a.txt" << QStringList{root + "/docs/a.txt"} << QStringList() << 0;
        // No leading slash and a trailing one: both forms must come out as root + "/docs".
        QTest::newRow("folder") << "docs/" << QStringList{root + "/docs"} << QStringList() << 0;
        // From docs the three steps up lead to Synced, to wt and to the environment's folder,
        // where initTestCase() wrote outside.txt. The target exists, so the refusal can't be put
        // down to a missing file.
        QTest::newRow("climbs out") << "/docs/../../../outside.txt" << QStringList() << QStringList() << 1;
        QTest::newRow("link out") << "/docs/escape.txt" << QStringList() << QStringList() << 1;
        QTest::newRow("missing") << "/nope.txt" << QStringList() << QStringList() << 1;
        QTest::newRow("program") << "/run.sh" << QStringList() << QStringList{root + "/run.sh"} << 0;
        QTest::newRow("launcher") << "/app.desktop" << QStringList() << QStringList{root + "/app.desktop"} << 0;
    }
    void syncedItems()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, opened);
        QFETCH(QStringList, shown);
        QFETCH(int, boxes);
        service()->openLocalFile(kSynced, path);
        // There is no waiting here: for a synced library the whole decision, box included, is made
        // before openLocalFile() returns.
        QCOMPARE(desktop.opened, opened);
        QCOMPARE(desktop.shown, shown);
        QCOMPARE(prompts.texts("warning").size(), boxes);
    }

    void noApplicationShowsTheFile()
    {
        // Two fallbacks in turn: with no application the file is shown in its folder, and when
        // that fails too the user gets a warning. The final count of 1 covers both calls.
        desktop.canOpen = false;
        service()->openLocalFile(kSynced, "/docs/a.txt");
        QCOMPARE(desktop.shown.size(), 1);
        desktop.canShow = false;
        service()->openLocalFile(kSynced, "/docs/a.txt");
        QCOMPARE(prompts.texts("warning").size(), 1);
    }

    void scaleFactorsRestored()
    {
        qunsetenv("QT_SCREEN_SCALE_FACTORS");
        FileDownloadHelper::openFile(worktree + "/docs/a.txt", prompts);
        // Unset and empty have to be told apart here, and qgetenv() returns an empty array for
        // both. A restore that wrote back an empty value would fail this check.
        QVERIFY(!qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS"));
        qputenv("QT_SCREEN_SCALE_FACTORS", "2");
        FileDownloadHelper::openFile(worktree + "/docs/a.txt", prompts);
        QCOMPARE(qgetenv("QT_SCREEN_SCALE_FACTORS"), QByteArray("2"));
        // The variable belongs to the whole process, so it is removed again before later tests
        // run.
        qunsetenv("QT_SCREEN_SCALE_FACTORS");
    }

    // The outcomes are the answers for successive downloads, so rows that expect 0 downloads leave
    // the list empty. The second number of an outcome is the HTTP status.
    void cloudItems_data()
    {
        QTest::addColumn<QString>("repo");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("listOk");
        QTest::addColumn<QString>("entryName");
        QTest::addColumn<bool>("entryIsDir");
        QTest::addColumn<QList<Outcome>>("outcomes");
        QTest::addColumn<bool>("passwordAccepted");
        QTest::addColumn<int>("downloads");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QStringList>("browsed");
        QTest::addColumn<int>("boxes");
        const QList<Outcome> done{{Result::Done, 200}};
        const QString cloudId = kCloud;
        const QString enc = kEncrypted;
        QTest::newRow("file downloaded and opened")
            << cloudId << "d/f.txt" << true << "f.txt" << false << done << false << 1 << true << QStringList() << 0;
        QTest::newRow("listing failed: downloaded all the same")
            << cloudId << "d/f.txt" << false << "" << false << done << false << 1 << true << QStringList() << 0;
        QTest::newRow("a folder after all") << cloudId << "d/sub" << true << "sub" << true << QList<Outcome>() << false
                                            << 0 << false << QStringList{cloudId + ":/d/sub"} << 0;
        // A listing that worked but lacks the name ends with a warning and no download, unlike the
        // failed listing above, which proves nothing about the file.
        QTest::newRow("not in its folder") << cloudId << "d/f.txt" << true << "g.txt" << false << QList<Outcome>()
                                           << false << 0 << false << QStringList() << 1;
        QTest::newRow("cancelled") << cloudId << "d/f.txt" << true << "f.txt" << false
                                   << QList<Outcome>{{Result::Canceled, 0}} << false << 1 << false << QStringList()
                                   << 0;
        QTest::newRow("failed") << cloudId << "d/f.txt" << true << "f.txt" << false
                                << QList<Outcome>{{Result::Failed, 500}} << false << 1 << false << QStringList() << 1;
        // The password would be accepted if asked for, yet one download is expected: a 400 leads
        // to the password question and a second try for an encrypted library, not for a plain one.
        QTest::newRow("400 of a plain library") << cloudId << "d/f.txt" << true << "f.txt" << false
                                                << QList<Outcome>{{Result::Failed, 400}} << true << 1 << false
                                                << QStringList() << 1;
        QTest::newRow("password given, second try") << enc << "d/f.txt" << true << "f.txt" << false
                                                    << QList<Outcome>{{Result::Failed, 400}, {Result::Done, 200}}
                                                    << true << 2 << true << QStringList() << 0;
        // Refusing the password counts as the user's own choice: no second download and no warning
        // box.
        QTest::newRow("password refused") << enc << "d/f.txt" << true << "f.txt" << false
                                          << QList<Outcome>{{Result::Failed, 400}} << false << 1 << false
                                          << QStringList() << 0;
    }
    void cloudItems()
    {
        QFETCH(QString, repo);
        QFETCH(QString, path);
        QFETCH(bool, listOk);
        QFETCH(QString, entryName);
        QFETCH(bool, entryIsDir);
        QFETCH(QList<Outcome>, outcomes);
        QFETCH(bool, passwordAccepted);
        QFETCH(int, downloads);
        QFETCH(bool, opened);
        QFETCH(QStringList, browsed);
        QFETCH(int, boxes);
        cloud->listOk = listOk;
        // The name appears twice with opposite kinds, after an unrelated entry. The rows expect
        // the kind given by entryIsDir, so the first match, id2, has to win over id3.
        cloud->listing = {{"id1", "other", false}, {"id2", entryName, entryIsDir}, {"id3", entryName, !entryIsDir}};
        cloud->outcomes = outcomes;
        cloud->passwordAccepted = passwordAccepted;
        QWidget parent;
        service()->openLocalFile(repo, path, &parent);
        // The listing is asked for asynchronously. In every row the item lies directly in d, so
        // "d/f.txt" and "d/sub" both lead to a listing of "/d".
        QTRY_COMPARE(cloud->listed, QStringList{repo + ":/d"});
        // Rows expecting no download, window or box have no event to wait for; the pause gives an
        // unwanted one time to turn up, and the expected ones time to finish.
        QTest::qWait(50);
        QCOMPARE(cloud->downloads.size(), downloads);
        QCOMPARE(desktop.opened, opened ? QStringList{cloud->cacheFilePath(repo, "/" + path)} : QStringList());
        QCOMPARE(cloud->browsed, browsed);
        QCOMPARE(prompts.texts("warning").size(), boxes);
    }

    void usableCacheCopyNeedsNoDownload()
    {
        writeFile(env->path("cache/copy.txt"));
        // The key joins library id, path and content id. The listing below reports id2 for f.txt,
        // so the copy counts as current; with another id the key would not match.
        cloud->usable.insert(QString(kCloud) + "/f.txt@id2", env->path("cache/copy.txt"));
        cloud->listing = {{"id2", "f.txt", false}};
        service()->openLocalFile(kCloud, "f.txt");
        QTRY_COMPARE(desktop.opened, QStringList{env->path("cache/copy.txt")});
        QVERIFY(cloud->downloads.isEmpty());
        // A cached copy does not spare the listing, which supplies the content id. For a file at
        // the top level the folder listed is "/".
        QCOMPARE(cloud->listed, QStringList{QString(kCloud) + ":/"});
    }

    void foldersAndMissingLibraries()
    {
        // "." stands for the top folder and must reach the browser as "/".
        service()->openFolder(kCloud, ".");
        QCOMPARE(cloud->browsed, QStringList{QString(kCloud) + ":/"});
        service()->openLocalFile("0000eeee-0000-4000-8000-0000000000ff", "a.txt");
        service()->openFolder("0000eeee-0000-4000-8000-0000000000ff", "d");
        // The id ending in ff is in neither the daemon nor the server list, so the file call and
        // the folder call each raise one box.
        QCOMPARE(prompts.texts("warning").size(), 2);
        QCOMPARE(cloud->browsed.size(), 1);
    }

    // A server path that climbs is refused before any listing, download or
    // browser window: its cached copy would lie outside the cache.
    void climbingCloudPathsRefused()
    {
        // ignoreMessage() also fails the test when the message does not come, so this checks the
        // log line too. In d/../../x.txt the first step up returns to the top folder and the
        // second leaves the library.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^refusing to open d/\\.\\./\\.\\./x.txt"));
        service()->openLocalFile(kCloud, "d/../../x.txt");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^refusing to open \\.\\./up"));
        service()->openFolder(kCloud, "../up");
        QTest::qWait(50);
        QCOMPARE(prompts.texts("warning").size(), 2);
        QVERIFY(cloud->listed.isEmpty());
        QVERIFY(cloud->browsed.isEmpty());
    }

    // Each row holds library, path, account signature, content id, modification time and size. A
    // file goes when the row is the current account's and time and size still match the disk.
    void removeCachedFiles()
    {
        const QString signature = applet->accounts()->currentAccount().getSignature();
        const QString same = cloud->cacheFilePath("r", "/same.txt");
        const QString changed = cloud->cacheFilePath("r", "/changed.txt");
        const QString theirs = cloud->cacheFilePath("r", "/theirs.txt");
        for (const QString &p : {same, changed, theirs})
            writeFile(p, "1234");
        // The times are read back from the files just written, so all three rows match on time.
        // What keeps changed.txt is its size, 3 in the row against 4 bytes on disk; theirs.txt is
        // kept by its signature alone.
        const auto mtime = [](const QString &p) { return QFileInfo(p).lastModified().toMSecsSinceEpoch(); };
        // The edited copy has the same content id as the unedited one: only
        // the unedited one's row goes.
        cloud->rows = {{"r", "/same.txt", signature, "f1", mtime(same), 4},
                       {"r", "/changed.txt", signature, "f1", mtime(changed), 3},
                       {"r", "/theirs.txt", "zzzzzzz", "f3", mtime(theirs), 4}};
        service()->removeCachedFiles();
        QVERIFY(!QFileInfo::exists(same));
        QVERIFY(QFileInfo::exists(changed));
        QVERIFY(QFileInfo::exists(theirs));
        QCOMPARE(cloud->removedRows, QStringList{"r/same.txt"});
        QCOMPARE(cloud->rows.size(), 2);
    }
};

ZELVORA_TEST_MAIN(TestOpenItems)
#include "tst_open_items.moc"
