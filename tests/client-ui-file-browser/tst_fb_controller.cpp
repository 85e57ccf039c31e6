// The browser's controller without a window, against the stand-in server:
// moving through folders and histories with what it tells the window, the
// listing failures, the last listings shown while the server is out of
// reach, entry operations with their checks and questions (recorded
// prompts), the paste rules, the password of an encrypted library, and the
// commit an upload is based on.
#include <QSignalSpy>
#include <QTest>

#include "browser-test-env.h"
#include "client/filebrowser/clock.h"
#include "client/filebrowser/file-cache.h"
#include "client/filebrowser/file-download-task.h"
#include "client/ui/file-browser/entry-clipboard.h"
#include "client/ui/file-browser/file-browser-controller.h"
#include "client/ui/file-browser/file-table-model.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"

// A controller of one place, with every signal it gives the window
// written down as "loading", "listed /path", "failed signed-out", ...
class ControllerRig
{
public:
    ControllerRig(BrowserFixture &f, const ServerRepo &repo, const QString &path = "/")
        : controller(*f.dm(), prompts, {f.account, repo, path, false}, nullptr)
    {
        FileBrowserController *c = &controller;
        QObject::connect(c, &FileBrowserController::loading, c, [this] { events << "loading"; });
        QObject::connect(c, &FileBrowserController::listed, c,
                         [this] { events << "listed " + controller.currentPath(); });
        QObject::connect(c, &FileBrowserController::listingFailed, c, [this](bool signedOut) {
            events << (signedOut ? "failed signed-out" : "failed");
        });
        QObject::connect(c, &FileBrowserController::closeRequested, c, [this] { events << "close"; });
        QObject::connect(c, &FileBrowserController::fileOpenRequested, c,
                         [this](const DrovDirent &dirent) { events << "open " + dirent.name; });
    }

    // Waits for the listing of that folder.
    bool waitListed(const QString &path)
    {
        return waitFor([&] { return events.contains("listed " + path); }, 20000);
    }
    QStringList names() const
    {
        QStringList out;
        for (const DrovDirent &dirent : controller.model()->dirents())
            out << dirent.name;
        return out;
    }
    const DrovDirent &entry(const QString &name) const { return *controller.model()->direntByName(name); }

    RecordingPrompts prompts;
    FileBrowserController controller;
    QStringList events;
};

class TestFbController : public QObject
{
    Q_OBJECT

private slots:
    void foldersHistoriesAndTheCache()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"docs/2024/report.txt", "r"}, {"top.txt", "t"}});
        ControllerRig rig(f, f.repoRecord(id, "Docs"));
        FileBrowserController &c = rig.controller;
        c.start();
        QVERIFY(rig.waitListed("/"));
        QCOMPARE(rig.names(), (QStringList{"docs", "top.txt"}));
        QVERIFY(c.canGoBackward()); // a library's root leads to the library list
        QVERIFY(!c.canGoForward());

        c.openEntry(rig.entry("docs"));
        QVERIFY(rig.waitListed("/docs"));
        c.openEntry(rig.entry("2024"));
        QVERIFY(rig.waitListed("/docs/2024"));
        QCOMPARE(c.pathParts(), (QStringList{"", "docs", "2024"}));
        c.openEntry(rig.entry("report.txt"));
        QCOMPARE(rig.events.last(), QString("open report.txt"));

        // Every folder of the walk is cached now: the way back lists at
        // once, without asking the server.
        rig.events.clear();
        c.goToPathPart(1);
        c.goBackward();
        QVERIFY(c.canGoForward());
        c.goForward();
        c.goToPathPart(0);
        QCOMPARE(rig.events, (QStringList{"listed /docs", "listed /docs/2024", "listed /docs", "listed /"}));

        // A refresh always asks the server; "/docs/" is "/docs".
        rig.events.clear();
        c.enterPath("/docs/");
        QCOMPARE(c.currentPath(), QString("/docs"));
        c.refresh();
        QCOMPARE(rig.events.mid(0, 2), (QStringList{"listed /docs", "loading"}));
        QVERIFY(waitFor([&] { return rig.events.size() == 3; }, 20000));
        QCOMPARE(rig.events.last(), QString("listed /docs"));

        // Back at the root without history: the library list.
        c.goToPathPart(0);
        for (int step = 0; step < 20 && !c.listsLibraries(); ++step)
            c.goBackward();
        QVERIFY(c.listsLibraries());
        QVERIFY(!c.canGoBackward());
    }

    void listingFailuresAndTheFileOpenedOnceListed()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"docs/a.txt", "a"}, {"top.txt", "t"}});
        f.server.addFault({{"path", "/dir/$"}, {"status", 401}, {"times", 1}});
        ControllerRig rig(f, f.repoRecord(id, "Docs"));
        rig.controller.openWhenListed("top.txt");
        rig.controller.start();
        QVERIFY(waitFor([&] { return rig.events.contains("failed signed-out"); }, 20000));

        // The failure forgot the file; the next listing opens nothing.
        f.server.addFault({{"path", "/dir/$"}, {"status", 500}, {"times", 1}});
        rig.controller.refresh();
        QVERIFY(waitFor([&] { return rig.events.last() == "failed"; }, 20000));
        rig.controller.refresh();
        QVERIFY(rig.waitListed("/"));
        QVERIFY(!rig.events.contains("open top.txt"));

        // Asked for while the folder is listed: opened at once; while
        // another folder is on its way: once that one is listed.
        rig.controller.openWhenListed("top.txt");
        QCOMPARE(rig.events.last(), QString("open top.txt"));
        f.server.addFault({{"path", "/dir/$"}, {"delay", 0.5}, {"times", 1}});
        rig.controller.enterPath("/docs");
        rig.controller.openWhenListed("a.txt");
        QVERIFY(!rig.events.contains("open a.txt"));
        QVERIFY(rig.waitListed("/docs"));
        QCOMPARE(rig.events.last(), QString("open a.txt"));
    }

    // Offline, a folder still in the cache is asked of the server first, and
    // its last listing is shown only when no answer comes, with the time it
    // was fetched.
    void offlineListingsAreTheLastKnown()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"docs/a.txt", "a"}, {"top.txt", "t"}});
        qint64 now = QDateTime::currentMSecsSinceEpoch();
        setBrowserClockForTests([&now] { return now; });
        ControllerRig rig(f, f.repoRecord(id, "Docs"));
        FileBrowserController &c = rig.controller;
        c.start();
        QVERIFY(rig.waitListed("/"));
        const qint64 listedAt = now;
        c.openEntry(rig.entry("docs"));
        QVERIFY(rig.waitListed("/docs"));
        c.goBackward();
        now += 5000; // both listings still fresh

        f.server.addFault({{"path", "/dir/$"}, {"close", true}});
        rig.events.clear();
        c.refresh();
        QVERIFY(waitFor([&] { return rig.events.size() == 2; }, 20000));
        QCOMPARE(rig.events, (QStringList{"loading", "listed /"}));
        QVERIFY(c.isOffline());
        QVERIFY2(c.offlineReason().startsWith("Network Error"), qPrintable(c.offlineReason()));
        QCOMPARE(c.offlineListingTime(), listedAt);
        QCOMPARE(rig.names(), (QStringList{"docs", "top.txt"}));

        rig.events.clear();
        c.goForward();
        QCOMPARE(rig.events, QStringList{"loading"});
        QVERIFY(rig.waitListed("/docs"));
        QVERIFY(c.isOffline());
        QCOMPARE(rig.names(), QStringList{"a.txt"});

        f.server.clearFaults();
        c.refresh();
        QVERIFY(waitFor([&] { return !c.isOffline(); }, 20000));
        QCOMPARE(rig.events.last(), QString("listed /docs"));
        setBrowserClockForTests({});
    }

    void newFolderNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("made");
        QTest::newRow("slash") << "a/b" << "Invalid folder name!" << "";
        QTest::newRow("taken") << "docs" << "The name \"docs\" is already taken." << "";
        QTest::newRow("blank") << "   " << "" << "";
        QTest::newRow("trimmed") << "  new  " << "" << "new";
        QTest::newRow("other case") << "DOCS" << "" << "DOCS"; // the server's to judge
    }
    void newFolderNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, warning);
        QFETCH(QString, made);
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"docs/a.txt", "a"}});
        ControllerRig rig(f, f.repoRecord(id, "Docs"));
        rig.controller.start();
        QVERIFY(rig.waitListed("/"));
        f.server.clearRequests();
        rig.controller.createFolder(name);
        QCOMPARE(rig.prompts.texts("warning"), warning.isEmpty() ? QStringList() : QStringList{warning});
        if (made.isEmpty()) {
            QTest::qWait(200);
            QCOMPARE(f.server.requestsTo("/api2/repos/" + id + "/dir/").size(), 0);
            return;
        }
        QVERIFY(waitServerHas(f, id, "/", made));
        QTRY_VERIFY_WITH_TIMEOUT(rig.controller.model()->direntByName(made), 20000);
    }

    void renameLockAndDelete()
    {
        BrowserFixture f;
        f.account.serverInfo.proEdition = true;
        const QString id = f.seededLibrary("Docs", {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
        ControllerRig rig(f, f.repoRecord(id, "Docs"));
        FileBrowserController &c = rig.controller;
        QSignalSpy renaming(&c, &FileBrowserController::renaming);
        c.start();
        QVERIFY(rig.waitListed("/"));

        // Unchanged, blank and invalid names send nothing.
        f.server.clearRequests();
        c.renameEntry(rig.entry("a.txt"), " a.txt ");
        c.renameEntry(rig.entry("a.txt"), "");
        c.renameEntry(rig.entry("a.txt"), "x/y");
        QCOMPARE(rig.prompts.takeLines(), QStringList{"warning(Invalid name!)"});
        QCOMPARE(f.server.requestsTo("/api2/repos/" + id + "/file/").size(), 0);
        QVERIFY(renaming.isEmpty());

        c.renameEntry(rig.entry("a.txt"), "renamed.txt");
        QTRY_VERIFY_WITH_TIMEOUT(c.model()->direntByName("renamed.txt"), 20000);
        QCOMPARE(renaming.size(), 2);
        QCOMPARE(renaming.at(0).first().toBool(), true);
        QCOMPARE(renaming.at(1).first().toBool(), false);
        QVERIFY(waitServerHas(f, id, "/", "renamed.txt"));

        c.toggleLock(rig.entry("b.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.entry("b.txt").locked_by_me, 20000);
        QCOMPARE(rig.entry("b.txt").lock_owner, QString(kUser));
        QVERIFY(f.entry(id, "/", "b.txt").value("is_locked").toBool());

        // Deleting asks first, naming the item or the first of several and how many
        // more; No keeps the entries.
        const QList<const DrovDirent *> both{&rig.entry("b.txt"), &rig.entry("c.txt")};
        const struct {
            QList<const DrovDirent *> items;
            QString question;
        } asks[] = {
            {{&rig.entry("b.txt")}, "Do you really want to delete \"b.txt\"?"},
            {both, "Do you really want to delete \"b.txt\" and 1 other item?"},
            {{&rig.entry("renamed.txt"), &rig.entry("b.txt"), &rig.entry("c.txt")},
             "Do you really want to delete \"renamed.txt\" and 2 other items?"},
        };
        rig.prompts.answer = false;
        for (const auto &ask : asks) {
            c.removeEntries(ask.items);
            QCOMPARE(rig.prompts.takeLines(), QStringList{"yesOrNo(" + ask.question + ")"});
        }
        QTest::qWait(200);
        QVERIFY(!f.entry(id, "/", "c.txt").isEmpty());
        rig.prompts.answer = true;
        c.removeEntries(both);
        QTRY_COMPARE_WITH_TIMEOUT(rig.names(), QStringList{"renamed.txt"}, 20000);
        QVERIFY(waitServerHas(f, id, "/", "c.txt", false));
    }

    void pasteRules()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"a/b/x.txt", "x"}, {"ab/y.txt", "y"}, {"top.txt", "t"}});
        ControllerRig rig(f, f.repoRecord(id, "Docs"));
        FileBrowserController &c = rig.controller;
        c.start();
        QVERIFY(rig.waitListed("/"));
        c.setFilesToBePasted(false, {{"a", 1}});

        struct Case {
            QString folder;
            QString warning;
        };
        const Case refused[] = {{"/", "Cannot paste files from the same folder"},
                                {"/a/b", "Cannot paste the folder to its subfolder"}};
        for (const Case &one : refused) {
            c.enterPath(one.folder);
            QVERIFY(rig.waitListed(one.folder));
            c.paste();
            QCOMPARE(rig.prompts.takeLines(), QStringList{"warning(" + one.warning + ")"});
        }

        // Entries of another account are not pasted, silently.
        Account other = f.account;
        other.username = "bob@example.org";
        entryClipboard().account = other;
        c.enterPath("/ab");
        QVERIFY(rig.waitListed("/ab"));
        c.paste();
        QTest::qWait(200);
        QVERIFY(f.entry(id, "/ab", "a").isEmpty());
        QVERIFY(rig.prompts.lines().isEmpty());

        entryClipboard().account = f.account;
        c.paste();
        QVERIFY(waitServerHas(f, id, "/ab", "a"));
        QVERIFY(waitServerHas(f, id, "/", "a", false));
        QTRY_VERIFY_WITH_TIMEOUT(c.model()->direntByName("a"), 20000); // reloaded
        QVERIFY(!c.hasFilesToBePasted());                               // a move empties the clipboard
    }

    // A password given up closes the window, and is not asked again.
    void aPasswordGivenUpIsNotAskedAgain()
    {
        BrowserFixture f;
        ServerRepo repo = f.encryptedRepo("Safe", "s3cret");
        QVERIFY(!repo.id.isEmpty());
        const QString id = repo.id;

        ControllerRig cancelled(f, repo);
        cancelled.controller.start();
        QCOMPARE(cancelled.events, QStringList{"close"});
        QVERIFY(!cancelled.controller.askLibraryPassword());
        QCOMPARE(f.peers.asked, 1);

        f.peers.passwords.enqueue("s3cret");
        ControllerRig given(f, repo);
        given.controller.start();
        QVERIFY(given.waitListed("/"));
        QCOMPARE(f.peers.asked, 2);
        QVERIFY(DataManager::isRepoPasswordSet(id));
    }

    // An upload of the cached copy is based on the version it was made
    // from; the same name from elsewhere replaces the server's file.
    void anUploadOfTheCachedCopyKeepsItsBase()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"docs/a.txt", "a"}});
        ControllerRig rig(f, f.repoRecord(id, "Docs"), "/docs");
        rig.controller.start();
        QVERIFY(rig.waitListed("/docs"));
        FileDownloadTask *task = f.dm()->createDownloadTask(id, "/docs/a.txt");
        QSignalSpy finished(task, &FileNetworkTask::finished);
        QVERIFY(waitFinished(finished));
        const QString cached = rig.controller.cachedCopyPath("a.txt");
        QVERIFY(QFileInfo::exists(cached));
        FileCache::CacheEntry row;
        QVERIFY(waitFor([&] {
            return FileCache::instance()->getCacheEntry(id, "/docs/a.txt", f.account.getSignature(), &row) &&
                   !row.commit_id.isEmpty();
        }));

        const QString elsewhere = f.env.path("elsewhere/a.txt");
        writeText(elsewhere, "other");
        QCOMPARE(rig.controller.uploadBaseCommit(cached, "a.txt"), row.commit_id);
        QCOMPARE(rig.controller.uploadBaseCommit(elsewhere, "a.txt"), QString());
        QCOMPARE(rig.controller.uploadBaseCommit(cached, "b.txt"), QString());
    }
};

ZELVORA_TEST_MAIN(TestFbController)
#include "tst_fb_controller.moc"
