// The data manager against the stand-in server: listings through the
// listing cache and what each change expires, the per-window relay, copy
// and move (one batch within a library, polled tasks between libraries,
// one task per entry on servers without the batch call, one operation at
// a time, one progress query at a time), sub-libraries of an encrypted
// library, share links, and thumbnails fetched once into memory.
#include "client/api/requests-links.h"
#include "client/filebrowser/dirents-cache.h"
#include "client/filebrowser/thumbnail-service.h"
#include "fb-test-env.h"
#include "tests/support/qt-test-main.h"

namespace {

// Calls the data manager's operations and judges them by the signals they emit, the requests the
// server logged and the folders still in the listing cache. The tests share one fixture, its
// libraries and the singleton caches, and they run in the order declared, so some build on what an
// earlier one left behind. Faults and poll counts set on the server last until they are used up or
// reset, and a test that sets a lasting one undoes it. kFolders holds the listings whose survival
// is checked.
const QStringList kFolders = {"/", "/sub", "/sub/deep", "/sub/deep/x", "/new"};

} // namespace

class TestFbDataManager : public QObject
{
    Q_OBJECT
private:
    // Made in initTestCase() and deleted in cleanupTestCase(), so the server and the applet live
    // exactly as long as the tests.
    FbFixture *fx = nullptr;
    QString docs, other, secret;

    DataManager *dm() const { return fx->dm(); }

    // Starts from an empty cache and stores an empty listing for each folder in kFolders. The
    // folders need not exist in the library, since cachedFolders() asks only whether a listing is
    // there.
    void fillCache(const QString &repo)
    {
        DirentsCache::instance()->clear();
        for (const QString &folder : kFolders)
            DirentsCache::instance()->saveCachedDirents(repo, folder, false, {});
    }
    // Returns the folders still cached, in the order of kFolders, so that the expected lists have
    // to keep that order too. Listings of other folders go unnoticed.
    QStringList cachedFolders(const QString &repo) const
    {
        QStringList kept;
        for (const QString &folder : kFolders)
            if (DirentsCache::instance()->getCachedDirents(repo, folder).second)
                kept << folder;
        return kept;
    }
    // Matches a piece of the path, not of the query. The log reaches back to the last
    // clearRequests(), which the callers therefore run before the operation they count.
    QList<QJsonObject> requestsTo(const QString &fragment)
    {
        QList<QJsonObject> out;
        for (const QJsonObject &r : fx->server.requests())
            if (r["path"].toString().contains(fragment))
                out << r;
        return out;
    }

private slots:
    void initTestCase()
    {
        fx = new FbFixture({"--library", "Secret:password1"});
        docs = fx->newLibrary("Docs");
        other = fx->newLibrary("Other");
        // Secret is created by the server's arguments and not by newLibrary(), so its id has to be
        // looked up by name.
        for (const QJsonValue &repo : QJsonDocument::fromJson(fx->server.call(
                 "GET", fx->server.url.resolved(QUrl("/api2/repos/")), {},
                 {{"Authorization", ("Token " + fx->token).toUtf8()}})).array())
            if (repo["name"] == "Secret")
                secret = repo["id"].toString();
        // Each file holds its own path as its text. The files e1 to e5 are shared out among the
        // copy and move tests, so that a file moved away by one is not missed by another.
        for (const char *path : {"/a.txt", "/sub/f.txt", "/sub/deep/g.txt", "/sub/deep/h.txt", "/e1", "/e2", "/e3",
                                 "/e4", "/e5"})
            fx->putText(docs, path, path);
        // Polls every 50 ms, which keeps the copy tests short; oneProgressQueryAtATime() sets its
        // delay against this value.
        dm()->setProgressIntervalForTests(50);
        QVERIFY(!secret.isEmpty());
    }
    void cleanupTestCase() { delete fx; }

    void listingComesFromTheCacheOnceFetched()
    {
        DirentsCache::instance()->clear();
        QList<DrovDirent> dirents;
        // Starts as true, so that the false checked below must have been written by the cache
        // call.
        bool readonly = true;
        QVERIFY(!dm()->getDirentsFromCache(docs, "/sub", &dirents, &readonly));
        QSignalSpy done(dm(), &DataManager::getDirentsSuccess);
        dm()->getDirents(docs, "/sub");
        QVERIFY(done.wait());
        QVERIFY(dm()->getDirentsFromCache(docs, "/sub", &dirents, &readonly));
        // The file f.txt and the folder deep. This holds only before the later tests rename, copy
        // and move things in /sub.
        QCOMPARE(dirents.size(), 2);
        QVERIFY(!readonly);

        QSignalSpy failed(dm(), &DataManager::getDirentsFailed);
        // Fails one listing request only, to show that a failed refresh does not drop the listing
        // already cached.
        fx->server.addFault({{"path", "/dir/$"}, {"status", 500}, {"times", 1}});
        dm()->getDirents(docs, "/sub");
        QVERIFY(failed.wait());
        QCOMPARE(failed.first().at(1).toString(), docs);
        QVERIFY(dm()->getDirentsFromCache(docs, "/sub", &dirents, &readonly)); // still served
    }

    // The rows run in this order on the same library and build on each other: the third renames
    // /sub/deep to /sub/deeper, and the fourth removes files from it under the new name.
    void changesExpireTheirListings_data()
    {
        QTest::addColumn<std::function<void(DataManager *, const QString &)>>("change");
        // The signals differ in their parameters, so no single pointer type fits them all. The
        // rows carry the SIGNAL() text instead, which is checked only when the spy is made.
        QTest::addColumn<QByteArray>("done");
        QTest::addColumn<QStringList>("kept");
        using Change = std::function<void(DataManager *, const QString &)>;
        // Expires the parent "/" and also a listing stored earlier under the new folder's own
        // path.
        QTest::newRow("new top-level folder")
            << Change([](DataManager *d, const QString &r) { d->createDirectory(r, "/new"); })
            << QByteArray(SIGNAL(createDirectorySuccess(QString, QString)))
            << QStringList{"/sub", "/sub/deep", "/sub/deep/x"};
        // Only the folder that holds the file, /sub, has to go.
        QTest::newRow("rename a file")
            << Change([](DataManager *d, const QString &r) { d->renameDirent(r, "/sub/f.txt", "f2.txt", true); })
            << QByteArray(SIGNAL(renameDirentSuccess(QString, QString, QString, bool)))
            << QStringList{"/", "/sub/deep", "/sub/deep/x", "/new"};
        // Expires the parent /sub and the renamed folder's old path, while the listing below it,
        // /sub/deep/x, stays.
        QTest::newRow("rename a folder")
            << Change([](DataManager *d, const QString &r) { d->renameDirent(r, "/sub/deep", "deeper", false); })
            << QByteArray(SIGNAL(renameDirentSuccess(QString, QString, QString, bool)))
            << QStringList{"/", "/sub/deep/x", "/new"};
        // The listing of /sub, the parent of the folder emptied, has to go. The folder /sub/deeper
        // is not in kFolders and so cannot appear in the result.
        QTest::newRow("several entries of a second-level folder")
            << Change([](DataManager *d, const QString &r) { d->removeDirents(r, "/sub/deeper", {"g.txt", "h.txt"}); })
            << QByteArray(SIGNAL(removeDirentsSuccess(QString, QStringList, QString)))
            << QStringList{"/", "/sub/deep", "/sub/deep/x", "/new"};
        QTest::newRow("lock a file")
            << Change([](DataManager *d, const QString &r) { d->lockFile(r, "/a.txt", true); })
            << QByteArray(SIGNAL(lockFileSuccess(QString, bool, QString)))
            << QStringList{"/sub", "/sub/deep", "/sub/deep/x", "/new"};
    }
    void changesExpireTheirListings()
    {
        QFETCH(std::function<void(DataManager *, const QString &)>, change);
        QFETCH(QByteArray, done);
        // Refilled for each row, so that what the previous change expired does not count here.
        fillCache(docs);
        QSignalSpy spy(dm(), done.constData());
        change(dm(), docs);
        QVERIFY(spy.wait());
        // Read as soon as the signal has ended the wait, so the listings must have been expired by
        // then and not at some later time.
        QTEST(cachedFolders(docs), "kept");
    }

    // Removing a library reports through the same signal as removing an entry, with the given path
    // as its first argument, but it sends its own DELETE request and leaves the library's cached
    // listings in place.
    void deletingALibraryIsItsOwnRequest()
    {
        const QString doomed = fx->newLibrary("Doomed");
        fillCache(doomed);
        fx->server.clearRequests();
        QSignalSpy spy(dm(), &DataManager::removeDirentSuccess);
        dm()->removeRepo(doomed, "/Doomed");
        QVERIFY(spy.wait());
        QCOMPARE(spy.first().at(0).toString(), QString("/Doomed"));
        QCOMPARE(cachedFolders(doomed), kFolders);
        const auto requests = fx->server.requests();
        // Checked first because first() must not be called on an empty list.
        QVERIFY2(!requests.isEmpty(), "the server logged no request");
        const QJsonObject sent = requests.first();
        QCOMPARE(sent["method"].toString() + " " + sent["path"].toString(), "DELETE /api/v2.1/repos/" + doomed + "/");
    }

    // Emits the data manager's signals by hand, so no request is needed and the counts can be read
    // at once.
    void relayPassesOnlyItsLibrary()
    {
        DataManagerNotify notify(docs, dm());
        QSignalSpy listings(&notify, &DataManagerNotify::getDirentsSuccess);
        QSignalSpy removed(&notify, &DataManagerNotify::removeDirentSuccess);
        QSignalSpy renamed(&notify, &DataManagerNotify::renameDirentSuccess);
        emit dm()->getDirentsSuccess(false, {}, other);
        emit dm()->renameDirentSuccess("/x", "y", other, false);
        QCOMPARE(listings.size() + renamed.size(), 0);
        // The removal and the rename name the other library but carry the path "/", and the relay
        // lets them through; the rename of /x above, in the same library, was held back.
        emit dm()->getDirentsSuccess(false, {}, docs);
        emit dm()->removeDirentSuccess("/", other);
        emit dm()->renameDirentSuccess("/", "New", other, true);
        QCOMPARE(listings.size(), 1);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(renamed.size(), 1);
    }

    void copyWithinALibraryIsOneBatch()
    {
        fx->server.clearRequests();
        QSignalSpy done(dm(), &DataManager::copyDirentsSuccess);
        dm()->copyDirents(docs, "/", {{"a.txt", 0}}, docs, "/sub");
        QVERIFY(done.wait());
        QCOMPARE(requestsTo("sync-batch-copy-item").size(), 1);
        // The batch call's own answer ends the operation, so no progress is asked for and the
        // manager is free again.
        QCOMPARE(requestsTo("query-copy-move-progress").size(), 0);
        QVERIFY(!dm()->isCopyMoveInProgress());
    }

    void moveExpiresTheListingItChanged_data()
    {
        QTest::addColumn<bool>("intoSubfolder");
        QTest::addColumn<QStringList>("kept");
        // Both rows ask for the same move from "/" to /sub and differ only in the flag: false
        // expires the listing of "/", true that of /sub.
        QTest::newRow("paste into the shown folder") << false << QStringList{"/sub", "/sub/deep", "/sub/deep/x", "/new"};
        QTest::newRow("drop onto a subfolder") << true << QStringList{"/", "/sub/deep", "/sub/deep/x", "/new"};
    }
    void moveExpiresTheListingItChanged()
    {
        QFETCH(bool, intoSubfolder);
        // A file of its own for each row, since the first row has moved its file away when the
        // second runs.
        const QString name = intoSubfolder ? "e1" : "e2";
        fillCache(docs);
        QSignalSpy done(dm(), &DataManager::moveDirentsSuccess);
        dm()->moveDirents(docs, "/", {{name, 0}}, docs, "/sub", intoSubfolder);
        QVERIFY(done.wait());
        QTEST(cachedFolders(docs), "kept");
        // The last row leaves the flag true, and copyToALibraryPollsItsTask() relies on finding it
        // so.
        QCOMPARE(dm()->isMoveIntoSubfolder(), intoSubfolder);
    }

    void copyToALibraryPollsItsTask()
    {
        fx->server.clearRequests();
        // Two answers say the task is still pending and the next one says it is done, which makes
        // the three queries counted below.
        fx->server.admin("POST", "copy-move", {{"pending_polls", 2}});
        QSignalSpy done(dm(), &DataManager::copyDirentsSuccess);
        dm()->copyDirents(docs, "/", {{"e3", 0}}, other, "/");
        BoxCloser boxes;
        // A second operation is refused while this one runs.
        dm()->moveDirents(docs, "/", {{"e4", 0}}, other, "/", false);
        // The refusal comes before moveDirents() returns, so the message is counted without
        // waiting.
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(done.wait());
        QCOMPARE(done.first().first().toString(), other);
        QCOMPARE(requestsTo("query-copy-move-progress").size(), 3);
        QCOMPARE(requestsTo("async-batch-move-item").size(), 0);
        // The refused call passed false, so a true here is still the value of the move test
        // before.
        QVERIFY(dm()->isMoveIntoSubfolder()); // the refused move stored nothing
        QVERIFY(fx->entry(other, "/", "e3").contains("id"));
        // Set back to 0 so that later copies are not held up.
        fx->server.admin("POST", "copy-move", {{"pending_polls", 0}});
    }

    void oneProgressQueryAtATime()
    {
        fx->server.clearRequests();
        fx->server.admin("POST", "copy-move", {{"pending_polls", 3}});
        // An answer takes 400 ms, as long as eight poll intervals, so a timer that did not wait
        // for it would send several queries before the first came back.
        fx->server.addFault({{"path", "query-copy-move-progress"}, {"delay", 0.4}});
        QSignalSpy done(dm(), &DataManager::copyDirentsSuccess);
        QElapsedTimer timer;
        timer.start();
        dm()->copyDirents(docs, "/", {{"e5", 0}}, other, "/");
        QVERIFY(done.wait(20000));
        fx->server.clearFaults();
        fx->server.admin("POST", "copy-move", {{"pending_polls", 0}});
        // Four answers of 400 ms each, asked for one after the other: at a
        // 50 ms interval overlapping queries would have been many more.
        QCOMPARE(requestsTo("query-copy-move-progress").size(), 4);
        QVERIFY(timer.elapsed() >= 1600);
    }

    void serverWithoutBatchCallCopiesEntryByEntry()
    {
        // Writing d1/x creates the folder d1, so the copy covers a folder as well as files.
        for (const char *path : {"/five/d1/x", "/five/f2", "/five/f3", "/five/f4", "/five/f5"})
            fx->putText(docs, path, path);
        fx->server.clearRequests();
        // The 404 on the batch call is what makes the manager fall back to one task per entry.
        fx->server.addFault({{"path", "async-batch-copy-item"}, {"status", 404}});
        // The third entry's task fails: two successes, one failure, the rest
        // never sent.
        fx->server.addFault({{"path", "copy-move-task"}, {"status", 500}, {"skip", 2}, {"times", 1}});
        QSignalSpy done(dm(), &DataManager::copyDirentsSuccess);
        QSignalSpy failed(dm(), &DataManager::copyDirentsFailed);
        // The number beside a name is 1 for a folder and 0 for a file, and reaches the server as
        // DIR or FILE.
        dm()->copyDirents(docs, "/five", {{"f5", 0}, {"f3", 0}, {"d1", 1}, {"f4", 0}, {"f2", 0}}, other, "/");
        // Waits for the failure and not for a success, because the success signal comes once for
        // each entry copied.
        QVERIFY(waitFor([&] { return !failed.isEmpty(); }));
        fx->server.clearFaults();
        QCOMPARE(done.size(), 2);
        QStringList sent;
        for (const QJsonObject &r : requestsTo("copy-move-task"))
            sent << r["form"]["src_dirent_name"].toString() + ":" + r["form"]["dirent_type"].toString();
        // Entries go out in name order, not as listed in the call. The failure at f3 ends the run,
        // so f4 and f5 are missing here.
        QCOMPARE(sent, QStringList({"d1:DIR", "f2:FILE", "f3:FILE"}));
        QVERIFY(!dm()->isCopyMoveInProgress());
    }

    void subLibraryOfAnEncryptedLibraryKeepsThePasswordOutOfTheUrl()
    {
        fx->putText(secret, "/inner/x.txt", "x");
        // The manager must know the password beforehand, because createSubrepo() takes none and
        // has to add the stored one to its request.
        DataManager::setRepoPasswordSet(secret, "password1");
        fx->server.clearRequests();
        QSignalSpy done(dm(), &DataManager::createSubrepoSuccess);
        // The path is given with a slash at its end; both the resulting library and the query must
        // have it as /inner.
        dm()->createSubrepo("Inner", secret, "/inner/");
        QVERIFY(done.wait());
        const ServerRepo repo = done.first().first().value<ServerRepo>();
        QCOMPARE(repo.parentRepoId, secret);
        QCOMPARE(repo.parentPath, QString("/inner"));
        QVERIFY(repo.isValid());
        const QList<QJsonObject> log = fx->server.requests();
        QCOMPARE(log.first()["method"].toString(), QString("POST"));
        QCOMPARE(log.first()["form"]["password"].toString(), QString("password1"));
        // The password may travel in the form only, so the query of every logged request is
        // searched for it.
        for (const QJsonObject &r : log)
            QVERIFY(!QJsonDocument(r["query"].toObject()).toJson().contains("password1"));
        QCOMPARE(requestsTo("sub_repo").first()["query"].toObject().toVariantMap(),
                 QVariantMap({{"p", "/inner"}, {"name", "Inner"}}));
    }

    void shareLinkOfAPath()
    {
        QSignalSpy shared(dm(), &DataManager::sigShareDirentSuccess);
        QSignalSpy failed(dm(), &DataManager::shareDirentFailed);
        dm()->shareDirent(docs, "/a.txt");
        // That nothing happens can only be shown by waiting a while: neither signal may come
        // within 300 ms.
        QTest::qWait(300);
        QCOMPARE(shared.size() + failed.size(), 0); // no link yet: nothing at all
        auto *create = new CreateSharedLinkRequest(fx->account, docs, "/a.txt", "", "", false, true, false);
        QSignalSpy created(create, &CreateSharedLinkRequest::success);
        create->send();
        QVERIFY(created.wait());
        create->deleteLater();
        dm()->shareDirent(docs, "/a.txt");
        QVERIFY(shared.wait());
        // The link reported must be the one just created, not a second one.
        QCOMPARE(shared.first().at(0).toString(), created.first().first().toString());
        QCOMPARE(shared.first().at(2).toString(), QString("/a.txt"));
    }

    void thumbnailsAreFetchedOnceIntoMemory()
    {
        fx->putText(docs, "/pic.png", "a picture");
        const QString id = fx->entry(docs, "/", "pic.png")["id"].toString();
        ThumbnailService *thumbs = ThumbnailService::instance();
        QPixmap fallback(4, 4);
        fallback.fill(Qt::red);
        QSignalSpy updated(thumbs, &ThumbnailService::thumbnailUpdated);
        fx->server.clearRequests();
        // A failed fetch stores nothing: the next call asks again.
        fx->server.addFault({{"path", "thumbnail"}, {"status", 500}, {"times", 1}});
        // Equal cache keys mean the same picture data, so this shows that the fallback itself was
        // handed back while the fetch goes on.
        QCOMPARE(thumbs->getThumbnail(docs, "/pic.png", id, fallback, 48).cacheKey(), fallback.cacheKey());
        QTRY_COMPARE(requestsTo("thumbnail").size(), 1);
        // One request per picture at a time: asked again once the failure
        // is in.
        QTRY_VERIFY(!thumbs->isFetching(docs, "/pic.png", id, 48));
        QCOMPARE(thumbs->getThumbnail(docs, "/pic.png", id, fallback, 48).cacheKey(), fallback.cacheKey());
        // The picture arrives later, announced by the signal; the caller has to ask again to get
        // it.
        QVERIFY(updated.wait());
        QCOMPARE(updated.first().at(1).toString(), QString("/pic.png"));
        QCOMPARE(requestsTo("thumbnail").size(), 2);

        fx->server.clearRequests();
        // The log was cleared just before, so a request made by this call would add to the two
        // counted at the end.
        const QPixmap got = thumbs->getThumbnail(docs, "/pic.png", id, fallback, 48);
        QVERIFY(got.cacheKey() != fallback.cacheKey());
        QCOMPARE(got.width(), 48);
        // Another size or a new version of the file is another picture.
        QCOMPARE(thumbs->getThumbnail(docs, "/pic.png", id, fallback, 96).cacheKey(), fallback.cacheKey());
        // An id of forty f stands for another version of the same path; the picture stored under
        // the old id must not be returned for it.
        QCOMPARE(thumbs->getThumbnail(docs, "/pic.png", QString(40, 'f'), fallback, 48).cacheKey(),
                 fallback.cacheKey());
        QTRY_COMPARE(requestsTo("thumbnail").size(), 2);
    }
};

ZELVORA_TEST_MAIN(TestFbDataManager)
#include "tst_fb_data_manager.moc"
