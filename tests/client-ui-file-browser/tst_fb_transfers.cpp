// The browser's transfers without a window, against the stand-in server:
// the question about a taken name and what each answer uploads, uploads
// of new files, folders and files of two folders landing in the table,
// the failure told for each refusal (and the session's end), the upload
// of an encrypted library started again once its password is given,
// opening a file through the file cache, and save-as with the local
// version of a cached file.
#include <QSignalSpy>
#include <QTest>

#include "browser-test-env.h"
#include "client/ui/file-browser/browser-transfers.h"
#include "client/ui/file-browser/file-browser-controller.h"
#include "client/ui/file-browser/file-table-model.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"

// Both paths are resolved first, so two spellings of one file, for instance through a symbolic
// link, count as equal. The files must exist: the canonical path of a missing file is empty.
bool sameFile(const QString &a, const QString &b)
{
    return QFileInfo(a).canonicalFilePath() == QFileInfo(b).canonicalFilePath();
}

// The transfers of one folder, with the replace question answered from
// `replace` and the names it was asked about written down.
class TransfersRig
{
public:
    // The replace callback captures this and reaches `asked` and `replace`, which are declared
    // after `transfers` and so are not yet built while it is constructed. The callback may
    // therefore run only once construction is over.
    TransfersRig(BrowserFixture &f, const ServerRepo &repo, const QString &path = "/")
        : controller(*f.dm(), prompts, {f.account, repo, path, false}, nullptr),
          transfers(*f.dm(), controller, prompts, [this](const QString &name) { return ask(name); }, {}, nullptr)
    {
        // Connected before start() is called, so the first listing cannot slip past the counter
        // that start() waits on.
        QObject::connect(&controller, &FileBrowserController::listed, &controller, [this] { ++listings; });
        QObject::connect(&transfers, &BrowserTransfers::uploadStarted, &transfers, [this] { ++uploads; });
        QObject::connect(&transfers, &BrowserTransfers::signedOut, &transfers, [this] { ++signedOut; });
    }

    // Lists the folder given at construction.
    bool start()
    {
        // The listing arrives through the event loop, so this waits up to 20 seconds and returns
        // false on a timeout. The counter is never reset: a second call would be satisfied by the
        // earlier listing.
        controller.start();
        return waitFor([&] { return listings > 0; }, 20000);
    }
    // Names come in the order of the table's rows, unsorted, so tests can also check where a row
    // landed.
    QStringList names() const
    {
        QStringList out;
        for (const DrovDirent &dirent : controller.model()->dirents())
            out << dirent.name;
        return out;
    }
    // The name must be in the table, as the model's pointer is dereferenced unchecked. Wait for
    // the row before calling this.
    const DrovDirent &entry(const QString &name) const { return *controller.model()->direntByName(name); }

    // Declaration order matters here: `controller` is built with `prompts`, and `transfers` with
    // both, so each must come after what it is given.
    RecordingPrompts prompts;
    FileBrowserController controller;
    BrowserTransfers transfers;
    // Unless a test sets another answer, a taken name cancels the upload.
    BrowserTransfers::Replace replace = BrowserTransfers::CancelUpload;
    QStringList asked;
    int listings = 0;
    // Counts started uploads, not files: two files sent together add one, and an upload started
    // again adds another.
    int uploads = 0;
    int signedOut = 0;

private:
    BrowserTransfers::Replace ask(const QString &name)
    {
        asked << name;
        return replace;
    }
};

// Each test builds its own fixture and rig, so no library, table or counter carries over from one
// test or data row to the next.
class TestFbTransfers : public QObject
{
    Q_OBJECT

private slots:
    // `serverNames` must be written in sorted order, since the test sorts what the server lists:
    // "top (1).txt" precedes "top.txt" because a space sorts before a dot. `topContent` is
    // compared by length only, so the old and new contents need different lengths, here 3 and 8
    // bytes.
    void aTakenNameIsAskedAbout_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("serverNames");
        QTest::addColumn<QByteArray>("topContent");
        QTest::newRow("replace") << int(BrowserTransfers::ReplaceFile) << QStringList{"top.txt"}
                                 << QByteArray("replaced");
        QTest::newRow("as a new file") << int(BrowserTransfers::UploadAsNew)
                                       << QStringList{"top (1).txt", "top.txt"} << QByteArray("old");
        QTest::newRow("cancel") << int(BrowserTransfers::CancelUpload) << QStringList{"top.txt"}
                                << QByteArray("old");
    }
    void aTakenNameIsAskedAbout()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, serverNames);
        QFETCH(QByteArray, topContent);
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"top.txt", "old"}});
        TransfersRig rig(f, f.repoRecord(id, "Docs"));
        QVERIFY(rig.start());
        const QString local = f.env.path("up/top.txt");
        writeText(local, "replaced");
        rig.replace = BrowserTransfers::Replace(answer);

        rig.transfers.upload({local});
        // Checked with no wait in between, so the question has to be asked before upload()
        // returns.
        QCOMPARE(rig.asked, QStringList{"top.txt"});
        if (answer == BrowserTransfers::CancelUpload) {
            // A cancelled upload gives no event to wait for, so a wrongly started one gets 300 ms
            // to show itself.
            QTest::qWait(300);
            QCOMPARE(rig.uploads, 0);
        } else {
            // Both conditions are needed. When replacing, the listing has one entry from the start
            // and only the size going from 3 to 8 shows the end; as a new file, the size is 3
            // throughout and only the count going from 1 to 2 does.
            QVERIFY(waitFor(
                [&] {
                    return f.listing(id, "/").size() == serverNames.size() &&
                           f.entry(id, "/", "top.txt").value("size").toInt() == topContent.size();
                },
                30000));
        }
        QStringList names;
        for (const QJsonValue &entry : f.listing(id, "/"))
            names << entry["name"].toString();
        names.sort();
        QCOMPARE(names, serverNames);
        QCOMPARE(f.entry(id, "/", "top.txt").value("size").toInt(), topContent.size());
        // The table follows: the replaced row, or a listing naming the new file.
        QTRY_COMPARE_WITH_TIMEOUT(rig.names().size(), serverNames.size(), 20000);
        // When replacing, the row count already matched before the upload, so it is this wait that
        // sees the row updated.
        QTRY_COMPARE_WITH_TIMEOUT(rig.entry("top.txt").size, quint64(topContent.size()), 20000);
        QVERIFY(rig.prompts.lines().isEmpty());
    }

    void uploadsLandInTheTable()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"top.txt", "t"}});
        TransfersRig rig(f, f.repoRecord(id, "Docs"));
        QVERIFY(rig.start());
        const QString one = f.env.path("one/new.txt"), two = f.env.path("one/two.txt");
        // The markup in the name shows whether the warning escapes it. Placed between the other
        // two in the upload, the file also shows that a stray one does not stop those after it.
        const QString stray = f.env.path("other/<i>stray.txt");
        for (const QString &path : {one, two, stray})
            writeText(path, "12345");
        writeText(f.env.path("tree/sub/inner.txt"), "i");

        // Files of the first one's folder go as one upload; the rest are
        // named, as text.
        rig.transfers.upload({one, stray, two});
        QCOMPARE(rig.prompts.texts("warning"),
                 QStringList{"These files were not uploaded, since they are not in the same folder as the first "
                             "file: &lt;i&gt;stray.txt"});
        // The order is part of the check: new.txt stands after top.txt, so uploaded files follow
        // the existing row and are not sorted in by name.
        QTRY_COMPARE_WITH_TIMEOUT(rig.names(), (QStringList{"top.txt", "new.txt", "two.txt"}), 30000);
        QCOMPARE(rig.entry("two.txt").size, quint64(5));
        QVERIFY(f.entry(id, "/", "<i>stray.txt").isEmpty());

        rig.transfers.upload({f.env.path("tree")});
        // The folder's row goes ahead of the files. The row alone does not prove the contents
        // arrived, so the nested file is then looked for on the server.
        QTRY_COMPARE_WITH_TIMEOUT(rig.names().first(), QString("tree"), 30000);
        QVERIFY(waitServerHas(f, id, "/tree/sub", "inner.txt"));
        // One upload for the two files together and one for the whole folder tree.
        QCOMPARE(rig.uploads, 2);
        QVERIFY(rig.asked.isEmpty());
    }

    // Each row pairs the status given to the upload link request with the reason expected at the
    // end of the warning.
    void uploadFailuresAreTold_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << 403 << "Permission Error!";
        QTest::newRow("gone") << 404 << "Library/Folder not found.";
        QTest::newRow("too large") << 442 << "File size exceeds limit";
        QTest::newRow("too many") << 447 << "Number of file exceeds limit";
        QTest::newRow("signed out") << 401 << "Authorization expired";
    }
    void uploadFailuresAreTold()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"top.txt", "t"}});
        TransfersRig rig(f, f.repoRecord(id, "Docs"));
        QVERIFY(rig.start());
        const QString local = f.env.path("up/new.txt");
        writeText(local, "new");
        // The fault hits the request for the upload link, and only once, so the upload fails
        // before it has a link to send the file to.
        f.server.addFault({{"path", "/upload-link/$"}, {"status", status}, {"times", 1}});
        rig.transfers.upload({local});
        QTRY_VERIFY_WITH_TIMEOUT(!rig.prompts.lines().isEmpty(), 20000);
        // The whole list is compared, so a second message for the same failure would fail the
        // test, also when the session has ended.
        QCOMPARE(rig.prompts.lines(), QStringList{"warning(Failed to upload file " + local + ": " + text + ")"});
        QCOMPARE(rig.signedOut, status == 401 ? 1 : 0);
        QCOMPARE(rig.names(), QStringList{"top.txt"});
    }

    // The server refuses an encrypted library's upload until it has the
    // password again: the password is asked for and the same upload goes
    // into the folder it was meant for, though the user has moved on.
    void anEncryptedLibraryUploadIsRetriedWithItsPassword()
    {
        BrowserFixture f;
        ServerRepo repo = f.encryptedRepo("Safe", "s3cret");
        QVERIFY(!repo.id.isEmpty());
        const QString id = repo.id;
        // One password is queued for opening the library and another, further down, for the
        // refused upload. The count of 2 at the end shows that both were asked for, and no more.
        f.peers.passwords.enqueue("s3cret");
        TransfersRig rig(f, repo);
        QVERIFY(rig.start());
        rig.controller.createFolder("docs");
        // The folder has to exist on the server before the test moves into it.
        QVERIFY(waitServerHas(f, id, "/", "docs"));
        const QString first = f.env.path("up/a.txt"), second = f.env.path("up/b.txt");
        writeText(first, "a");
        writeText(second, "b");

        // Only the first link request is refused, so the attempt made after the password gets
        // through.
        f.server.addFault({{"path", "/upload-link/$"}, {"status", 400}, {"times", 1}});
        f.peers.passwords.enqueue("s3cret");
        rig.transfers.upload({first, second});
        // Called straight after upload(), without running the event loop in between, so the
        // table's folder changes while the upload is still pending. The files must still land in
        // "/".
        rig.controller.enterPath("/docs");
        // Waiting for the second file is enough: the files go in the order given, so a.txt is
        // expected to be there already.
        QVERIFY(waitServerHas(f, id, "/", "b.txt"));
        QVERIFY(!f.entry(id, "/", "a.txt").isEmpty());
        QCOMPARE(f.peers.asked, 2);
        // The refused attempt and the repeated one each count, while the two files in them do not
        // count separately.
        QCOMPARE(rig.uploads, 2);
        QVERIFY(rig.prompts.lines().isEmpty());
    }

    // A file opens from the cache once downloaded there; a copy of a file
    // someone else locked is read-only.
    void openingAFileGoesThroughTheCache()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"docs/a.txt", "a"}, {"docs/b.txt", "b"}});
        TransfersRig rig(f, f.repoRecord(id, "Docs"), "/docs");
        QVERIFY(rig.start());
        const QString cached = rig.controller.cachedCopyPath("a.txt");
        const QString fileLinks = "/api2/repos/" + id + "/file/";
        // Drops the requests made so far, so the counts below cover only what opening the file
        // causes.
        f.server.clearRequests();

        rig.transfers.openLocally(rig.entry("a.txt"), "/docs/a.txt");
        QTRY_COMPARE_WITH_TIMEOUT(f.desktop.opened.size(), 1, 20000);
        QVERIFY(sameFile(f.desktop.opened.last(), cached));
        QCOMPARE(readAll(cached), QByteArray("a"));
        QVERIFY(QFile::permissions(cached) & QFile::WriteOwner);
        QCOMPARE(f.server.requestsTo(fileLinks).size(), 1);

        // The file can be opened before the cache has its record of it, and the next opening
        // depends on that record, so it is waited for separately.
        QTRY_VERIFY_WITH_TIMEOUT(!f.dm()->getLocalCachedFile(id, "/docs/a.txt", rig.entry("a.txt").id).isEmpty(),
                                 20000);
        rig.transfers.openLocally(rig.entry("a.txt"), "/docs/a.txt");
        // No wait here: a cached file opens within the call, and the request count staying at 1
        // shows that nothing was downloaded again.
        QCOMPARE(f.desktop.opened.size(), 2);
        QVERIFY(sameFile(f.desktop.opened.last(), cached));
        QCOMPARE(f.server.requestsTo(fileLinks).size(), 1);

        // The lock is set on a copy of the entry, so neither the table nor the server knows of it:
        // the read-only copy follows from the entry passed in.
        DrovDirent locked = rig.entry("b.txt");
        locked.is_locked = true;
        locked.lock_owner = "bob@example.org";
        rig.transfers.openLocally(locked, "/docs/b.txt");
        const QString other = rig.controller.cachedCopyPath("b.txt");
        QTRY_COMPARE_WITH_TIMEOUT(f.desktop.opened.size(), 3, 20000);
        QVERIFY(sameFile(f.desktop.opened.last(), other));
        QVERIFY(!(QFile::permissions(other) & QFile::WriteOwner));

        f.server.addFault({{"path", "/file/$"}, {"status", 404}, {"times", 1}});
        rig.transfers.download("/docs/gone.txt", false);
        QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.lines(),
                                  QStringList{"warning(Failed to download file: File does not exist)"}, 20000);
        // Still 3: the failed download opened nothing.
        QCOMPARE(f.desktop.opened.size(), 3);
    }

    void saveAsAndTheLocalVersion()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}});
        TransfersRig rig(f, f.repoRecord(id, "Docs"));
        QVERIFY(rig.start());

        // No to replacing b.txt: nothing after it is saved either.
        const QString folder = f.env.path("saved");
        writeText(folder + "/b.txt", "old b");
        // Stays false for the rest of the test, so any later yes/no question would be refused as
        // well.
        rig.prompts.answer = false;
        rig.transfers.saveInto(rig.controller.model()->dirents(), folder);
        // Taking the lines also empties the record, so the later check for warnings starts afresh.
        QCOMPARE(rig.prompts.takeLines(),
                 QStringList{"yesOrNo(Do you want to overwrite the existing file \"b.txt\"?)"});
        // a.txt comes before the refused file, so its download goes ahead. The short wait after it
        // gives a wrongly started download of c.txt time to appear.
        QVERIFY(waitFor([&] { return readAll(folder + "/a.txt") == "new a"; }, 20000));
        QTest::qWait(300);
        QCOMPARE(readAll(folder + "/b.txt"), QByteArray("old b"));
        QVERIFY(!QFileInfo::exists(folder + "/c.txt"));

        // The cached copy, edited here, saved over an existing file.
        rig.transfers.openLocally(rig.entry("c.txt"), "/c.txt");
        QTRY_COMPARE_WITH_TIMEOUT(f.desktop.opened.size(), 1, 20000);
        const QString cached = rig.transfers.localVersion(rig.entry("c.txt"));
        QCOMPARE(cached, rig.controller.cachedCopyPath("c.txt"));
        // The edit makes the cached copy differ from the server's "new c", so the target's content
        // tells which of the two was saved.
        writeText(cached, "edited c");
        const QString target = f.env.path("kept/c.txt");
        writeText(target, "old c");
        rig.transfers.saveLocalVersion(rig.entry("c.txt"), target);
        // Read back at once, so the copy is finished when the call returns. The old file was
        // replaced although questions are answered no.
        QCOMPARE(readAll(target), QByteArray("edited c"));
        // No other file, such as a temporary one, may be left beside the target.
        QCOMPARE(QDir(f.env.path("kept")).entryList(QDir::Files), QStringList{"c.txt"});

        // A target that cannot be written keeps nothing half made.
        rig.transfers.saveLocalVersion(rig.entry("c.txt"), f.env.path("missing/c.txt"));
        QCOMPARE(rig.prompts.texts("warning"),
                 QStringList{"Unable to save file \"" + f.env.path("missing/c.txt") + "\""});

        rig.transfers.deleteLocalVersion(rig.entry("c.txt"));
        // Both the file and the cache's answer must be gone: localVersion() gives an empty path
        // when there is no local copy.
        QVERIFY(!QFileInfo::exists(cached));
        QVERIFY(rig.transfers.localVersion(rig.entry("c.txt")).isEmpty());
    }
};

ZELVORA_TEST_MAIN(TestFbTransfers)
#include "tst_fb_transfers.moc"
