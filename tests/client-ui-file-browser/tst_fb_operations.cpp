// Entry operations and transfers of the browser window, end to end against
// the stand-in server: folder names, rename, batch delete, lock and
// unlock, the paste rules, a paste across libraries (the asynchronous
// path), deleting a library without touching other windows, uploads with
// the overwrite question, drops from two folders, save-as of several
// entries where a failed download keeps the existing file, and a password
// prompt cancelled after a failed upload, and a window closed while that
// prompt is open.
#include <QSignalSpy>
#include <QTest>

#include "browser-test-env.h"
#include "client/services/repo-service.h"
#include "tests/support/qt-test-main.h"

class TestFbOperations : public QObject
{
    Q_OBJECT

private slots:
    void newFolderNames()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"docs/a.txt", "a"}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        const auto mkdir = [&](const QString &name) {
            f.boxes.texts.clear();
            f.boxes.names.enqueue(name);
            QMetaObject::invokeMethod(dialog, "onMkdirButtonClicked");
        };
        mkdir("a/b");
        QCOMPARE(f.boxes.texts, QStringList{"Invalid folder name!"});
        mkdir("docs");
        QCOMPARE(f.boxes.texts, QStringList{"The name \"docs\" is already taken."});
        mkdir("  new  ");
        QVERIFY(f.boxes.texts.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(dialog->tableModel()->direntAt(0)->name, QString("new"), 20000);
        QVERIFY(waitServerHas(f, id, "/", "new"));
        mkdir("DOCS"); // another letter case is the server's to judge
        QVERIFY(waitServerHas(f, id, "/", "DOCS"));
    }

    void renameDeleteAndLock()
    {
        BrowserFixture f;
        f.account.serverInfo.proEdition = true;
        f.account.serverInfo.majorVersion = 11;
        const QString id = f.seededLibrary("Docs", {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        FileTableView *view = dialog->tableView();

        // A cancelled prompt and an unchanged name send nothing.
        f.server.clearRequests();
        emit view->direntRename(*dialog->tableModel()->direntByName("a.txt"));
        f.boxes.names.enqueue(" a.txt ");
        emit view->direntRename(*dialog->tableModel()->direntByName("a.txt"));
        QCOMPARE(f.server.requestsTo("/api2/repos/" + id + "/file/").size(), 0);
        QCOMPARE(dialog->currentPage(), int(FileBrowserDialog::TABLE_VIEW));

        f.boxes.names.enqueue("renamed.txt");
        emit view->direntRename(*dialog->tableModel()->direntByName("a.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->tableModel()->direntByName("renamed.txt"), 20000);
        QCOMPARE(dialog->currentPage(), int(FileBrowserDialog::TABLE_VIEW));
        QVERIFY(waitServerHas(f, id, "/", "renamed.txt"));

        emit view->direntLock(*dialog->tableModel()->direntByName("b.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->tableModel()->direntByName("b.txt")->locked_by_me, 20000);
        QCOMPARE(dialog->tableModel()->direntByName("b.txt")->lock_owner, QString(kUser));
        QVERIFY(f.entry(id, "/", "b.txt").value("is_locked").toBool());
        emit view->direntLock(*dialog->tableModel()->direntByName("b.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->tableModel()->direntByName("b.txt")->is_locked, 20000);

        const QList<const DrovDirent *> both{dialog->tableModel()->direntByName("b.txt"),
                                             dialog->tableModel()->direntByName("c.txt")};
        f.boxes.yesNo.enqueue(true);
        emit view->direntRemove(both);
        QTRY_COMPARE_WITH_TIMEOUT(BrowserFixture::names(dialog), QStringList{"renamed.txt"}, 20000);
        QVERIFY(f.boxes.texts.contains("Do you really want to delete \"b.txt\" and 1 other item?"));
        QVERIFY(waitServerHas(f, id, "/", "c.txt", false));
    }

    void pasteRules()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"a/b/x.txt", "x"}, {"ab/y.txt", "y"}, {"top.txt", "t"}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        dialog->controller()->setFilesToBePasted(false, {{"a", 1}});

        f.boxes.texts.clear();
        emit dialog->tableView()->direntPaste();
        QCOMPARE(f.boxes.texts, QStringList{"Cannot paste files from the same folder"});

        dialog->controller()->enterPath("/a/b");
        QVERIFY(BrowserFixture::waitListed(dialog, "/a/b"));
        f.boxes.texts.clear();
        emit dialog->tableView()->direntPaste();
        QCOMPARE(f.boxes.texts, QStringList{"Cannot paste the folder to its subfolder"});

        dialog->controller()->enterPath("/ab");
        QVERIFY(BrowserFixture::waitListed(dialog, "/ab"));
        emit dialog->tableView()->direntPaste();
        QVERIFY(waitServerHas(f, id, "/ab", "a"));
        QVERIFY(waitServerHas(f, id, "/", "a", false));
        QTRY_VERIFY_WITH_TIMEOUT(dialog->tableModel()->direntByName("a"), 20000); // reloaded
        QVERIFY(!dialog->controller()->hasFilesToBePasted()); // a move empties the clipboard
    }

    // Entries copied in one window are pasted in another library's window;
    // across libraries the server copies asynchronously.
    void pasteIntoAnotherLibrary()
    {
        BrowserFixture f;
        const QString from = f.seededLibrary("From", {{"report.txt", "r"}, {"sub/inner.txt", "i"}});
        const QString to = f.seededLibrary("To", {{"keep.txt", "k"}});
        FileBrowserDialog *source = f.open(f.repoRecord(from, "From"));
        QVERIFY(BrowserFixture::waitListed(source, "/"));
        FileBrowserDialog *target = f.open(f.repoRecord(to, "To"));
        QVERIFY(BrowserFixture::waitListed(target, "/"));
        source->controller()->setFilesToBePasted(true, {{"report.txt", 0}, {"sub", 1}});
        QSignalSpy copied(f.dm(), &DataManager::copyDirentsSuccess);
        emit target->tableView()->direntPaste();
        QVERIFY(copied.wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(BrowserFixture::names(target), (QStringList{"sub", "keep.txt", "report.txt"}),
                                  20000);
        QVERIFY(!f.entry(from, "/", "report.txt").isEmpty()); // a copy keeps the source
        QVERIFY(target->controller()->hasFilesToBePasted()); // and the clipboard
    }

    // A library deleted from the library list leaves an entry of the same
    // name in another window alone.
    void deletingALibraryTouchesLibraryListsOnly()
    {
        BrowserFixture f;
        const QString trash = f.seededLibrary("Trash", {{"t.txt", "t"}});
        const QString photos = f.seededLibrary("Photos", {{"Trash/old.jpg", "o"}});
        QSignalSpy listed(RepoService::instance(), &RepoService::refreshSuccess);
        RepoService::instance()->refresh();
        QVERIFY(listed.wait(20000));

        FileBrowserDialog *folderWindow = f.open(f.repoRecord(photos, "Photos"));
        QVERIFY(BrowserFixture::waitListed(folderWindow, "/"));
        FileBrowserDialog *list =
            FileBrowserManager::instance()->openOrActivateDialog(f.account, ServerRepo(), "/", true);
        QTRY_VERIFY_WITH_TIMEOUT(list->tableModel()->direntByName("Trash"), 10000);

        f.boxes.yesNo.enqueue(true);
        emit list->tableView()->direntRemove(*list->tableModel()->direntByName("Trash"));
        QTRY_VERIFY_WITH_TIMEOUT(!list->tableModel()->direntByName("Trash"), 20000);
        QVERIFY(list->tableModel()->direntByName("Photos"));
        QVERIFY(folderWindow->tableModel()->direntByName("Trash"));
        Q_UNUSED(trash);

        // The library list rebuilt afterwards (a refresh, or a listing that
        // ends late) leaves the deleted library out.
        list->controller()->refresh();
        QTest::qWait(1000); // the list is rebuilt 100 ms after it is asked for
        QTRY_VERIFY_WITH_TIMEOUT(list->tableModel()->direntByName("Photos"), 10000);
        QVERIFY(!list->tableModel()->direntByName("Trash"));
    }

    void uploadsAskBeforeOverwriting()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"top.txt", "old"}, {"two.txt", "2"}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        const QString local = f.env.path("up/top.txt");
        writeText(local, "replaced");

        f.boxes.yesNoCancel.enqueue(QMessageBox::Cancel);
        f.chooser.lists.enqueue({local});
        QMetaObject::invokeMethod(dialog, "chooseFileToUpload");
        QCOMPARE(f.boxes.texts.size(), 1);
        QVERIFY(f.boxes.texts.first().contains("File: top.txt"));

        f.boxes.yesNoCancel.enqueue(QMessageBox::Yes);
        f.chooser.lists.enqueue({local});
        QMetaObject::invokeMethod(dialog, "chooseFileToUpload");
        QVERIFY(waitFor([&] { return f.entry(id, "/", "top.txt").value("size").toInt() == 8; }, 30000));
        QCOMPARE(f.listing(id, "/").size(), 2);

        // Two chosen files are uploaded as new files without a question.
        const QString other = f.env.path("up/two.txt");
        writeText(other, "second");
        f.boxes.texts.clear();
        f.chooser.lists.enqueue({local, other});
        QMetaObject::invokeMethod(dialog, "chooseFileToUpload");
        QVERIFY(waitFor([&] { return f.listing(id, "/").size() == 4; }, 30000));
        QVERIFY(f.boxes.texts.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(BrowserFixture::names(dialog).size(), 4, 20000); // reloaded: names were taken
    }

    void dropsFromTwoFoldersNameWhatWasLeftOut()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"top.txt", "t"}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        const QString first = f.env.path("one/a.txt"), second = f.env.path("one/b.txt"), stray = f.env.path("two/c.txt");
        for (const QString &path : {first, second, stray})
            writeText(path, "x");
        dialog->transfers()->upload({first, stray, second});
        QTRY_VERIFY(!f.boxes.texts.isEmpty());
        QVERIFY(f.boxes.texts.first().contains("c.txt"));
        QVERIFY(waitServerHas(f, id, "/", "b.txt"));
        QVERIFY(!f.entry(id, "/", "a.txt").isEmpty());
        QVERIFY(f.entry(id, "/", "c.txt").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(dialog->tableModel()->direntByName("b.txt"), 20000);
    }

    // The entry asked about lives in the table's model; a listing that
    // replaces the model's entries while the new name is asked for leaves
    // the rename acting on the entry that was asked about.
    void aRenameOutlivesANewListing()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"a.txt", "a"}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        // Runs in the prompt's own event loop, before it is answered.
        QTimer::singleShot(0, dialog, [dialog] { dialog->tableModel()->setDirents({}); });
        f.boxes.names.enqueue("b.txt");
        emit dialog->tableView()->direntRename(*dialog->tableModel()->direntByName("a.txt"));
        QVERIFY(waitServerHas(f, id, "/", "b.txt"));
    }

    // The user moved on before the upload ended: the other folder's table
    // gets no row of it.
    void anUploadEndingElsewhereLeavesTheTable()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"docs/a.txt", "a"}, {"top.txt", "t"}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        const QString local = f.env.path("up/new.txt");
        writeText(local, "new");
        f.server.addFault({{"path", "^/upload-api/"}, {"delay", 1.0}, {"times", 1}});
        dialog->transfers()->upload({local});
        dialog->controller()->enterPath("/docs");
        QVERIFY(BrowserFixture::waitListed(dialog, "/docs"));
        QVERIFY(waitServerHas(f, id, "/", "new.txt"));
        QTest::qWait(200);
        QCOMPARE(BrowserFixture::names(dialog), QStringList{"a.txt"});
    }

    void saveAsKeepsTheOldFileWhenADownloadFails()
    {
        BrowserFixture f;
        const QString id = f.seededLibrary("Docs", {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}});
        FileBrowserDialog *dialog = f.open(f.repoRecord(id, "Docs"));
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        const QString folder = f.env.path("saved");
        writeText(folder + "/b.txt", "old b");
        f.chooser.names.enqueue(folder);
        f.boxes.yesNo.enqueue(true); // overwrite b.txt
        f.server.addFault({{"path", "^/files/.*/b\\.txt$"}, {"status", 500}});
        QList<const DrovDirent *> all;
        for (const DrovDirent &dirent : dialog->tableModel()->dirents())
            all << &dirent;
        emit dialog->tableView()->direntSaveAs(all);
        QVERIFY(waitFor([&] { return readAll(folder + "/a.txt") == "new a" && readAll(folder + "/c.txt") == "new c"; },
                        30000));
        QTRY_VERIFY_WITH_TIMEOUT(f.boxes.texts.filter("Failed to download file").size() == 1, 20000);
        QCOMPARE(readAll(folder + "/b.txt"), QByteArray("old b"));
    }

    // The prompt a failed upload of an encrypted library opens is
    // cancelled: the user still hears that the upload failed.
    void aCancelledPasswordPromptReportsTheFailure()
    {
        BrowserFixture f;
        ServerRepo repo = f.encryptedRepo("Safe", "s3cret");
        QVERIFY(!repo.id.isEmpty());
        f.peers.passwords.enqueue("s3cret");
        FileBrowserDialog *dialog = f.open(repo);
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        f.server.addFault({{"path", "/upload-link/$"}, {"status", 400}, {"times", 2}});
        const QString local = f.env.path("up/new.txt");
        writeText(local, "new");
        dialog->transfers()->upload({local});
        QTRY_VERIFY_WITH_TIMEOUT(!f.boxes.texts.filter("Failed to upload file").isEmpty(), 20000);
        QCOMPARE(f.peers.asked, 2);
        dialog->transfers()->upload({local});
        QTRY_VERIFY_WITH_TIMEOUT(f.boxes.texts.filter("Failed to upload file").size() == 2, 20000);
        QCOMPARE(f.peers.asked, 2); // no second prompt after a cancel
    }

    // The windows close (an account switch) while the password a failed
    // upload asked for is being typed: neither the retry nor the report
    // reaches the deleted window.
    void aWindowClosedDuringAnUploadsPasswordPromptIsLeftAlone()
    {
        BrowserFixture f;
        ServerRepo repo = f.encryptedRepo("Safe", "s3cret");
        QVERIFY(!repo.id.isEmpty());
        const QString id = repo.id;
        f.peers.passwords << "s3cret" << "s3cret";
        QPointer<FileBrowserDialog> dialog = f.open(repo);
        QVERIFY(BrowserFixture::waitListed(dialog, "/"));
        f.server.addFault({{"path", "/upload-link/$"}, {"status", 400}, {"times", 1}});
        const QString local = f.env.path("up/new.txt");
        writeText(local, "new");
        f.peers.whileAsked = [&] { f.closeAllWindowsAndWait(dialog); };
        dialog->transfers()->upload({local});
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 20000);
        QCOMPARE(f.peers.asked, 2);
        QTest::qWait(300);
        QVERIFY(f.boxes.texts.filter("Failed to upload file").isEmpty());
        QVERIFY(f.entry(id, "/", "new.txt").isEmpty()); // not sent again
    }
};

ZELVORA_TEST_MAIN(TestFbOperations)
#include "tst_fb_operations.moc"
