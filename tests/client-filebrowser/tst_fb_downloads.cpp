// Downloads against the stand-in server: a 50 MiB file arrives whole and
// is recorded in the file cache; a cancelled or broken download leaves no
// temporary file and the old target as it was; only a complete 2xx answer
// counts; redirects are followed within the rules; the queue runs one
// download at a time and ends every task it drops; names and library ids
// from the server never lead a write out of the cache folder; and a cached
// copy is opened only when it is current or edited.
#include <QDirIterator>
#include <sys/stat.h>

#include "client/api/requests-dirents.h"
#include "client/api/requests-transfer-links.h"
#include "client/filebrowser/file-download-task.h"
#include "client/filebrowser/transfer-manager.h"
#include "client/ui/file-browser/cloud-files-hook.h"
#include "fb-test-env.h"
#include "tests/support/qt-test-main.h"

namespace {

// Fetches files through the data manager, the transfer manager and the cloud files hook, then
// checks the bytes, the cache rows and what is left on disk. The files put on the server by
// initTestCase() serve all the tests, while partFiles() and allFiles() search folders for
// temporary or unexpected files. Faults slow, cut short or replace the server's answers, and a
// test clears those that would outlast it. A test that reads a task after its end first turns off
// its automatic deletion.
QStringList partFiles(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, {".drov-*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// Lists the files of the whole tree, hidden ones included, and sorts them so that two lists taken
// at different times can be compared. Empty folders do not show up.
QStringList allFiles(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    found.sort();
    return found;
}

} // namespace

class TestFbDownloads : public QObject
{
    Q_OBJECT
private:
    FbFixture *fx = nullptr;
    QString docs, bigId, big, mid;

    DataManager *dm() const { return fx->dm(); }
    // Asks the server for a file's link and waits for the answer; returns an empty string when no
    // success arrives within the spy's default wait.
    QString downloadLink(const QString &path)
    {
        auto *request = new GetFileDownloadLinkRequest(fx->account, docs, path);
        QSignalSpy spy(request, &TransferLinkRequest::success);
        request->send();
        spy.wait();
        request->deleteLater();
        return spy.isEmpty() ? QString() : spy.first().first().toString();
    }

private slots:
    void initTestCase()
    {
        fx = new FbFixture;
        docs = fx->newLibrary("Docs");
        big = fx->env.path("big.bin");
        // 50 << 20 is 52,428,800 bytes. The seed differs from that of mid.bin, so that one file's
        // bytes cannot pass for the other's.
        writeRandomFile(big, 50 << 20, 7);
        bigId = fx->putFile(docs, "/big.bin", big);
        mid = fx->env.path("mid.bin");
        writeRandomFile(mid, 6 << 20, 8);
        fx->putFile(docs, "/mid.bin", mid);
        fx->putText(docs, "/small.txt", "small");
        fx->putText(docs, "/a/x", "a");
        // Also catches a failed upload, which gives an empty id. The made-up ids further down have
        // the same length of 40.
        QVERIFY(bigId.size() == 40);
    }
    void cleanupTestCase() { delete fx; }

    void fiftyMebibytesArriveWhole()
    {
        FileDownloadTask *task = dm()->createDownloadTask(docs, "/big.bin");
        QSignalSpy finished(task, &FileNetworkTask::finished);
        QSignalSpy progress(task, &FileNetworkTask::progressUpdate);
        QVERIFY(waitFinished(finished));
        const QString local = DataManager::getLocalCacheFilePath(docs, "/big.bin");
        // Compares SHA-256 hashes, which spares the test from holding both files in memory.
        QCOMPARE(fileHash(local), fileHash(big));
        QVERIFY(!progress.isEmpty());
        // The last progress report has to reach the full size, 52,428,800 bytes.
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(50 << 20));
        QVERIFY(partFiles(fx->env.dataDir).isEmpty());
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(local).constData(), &st), 0);
        // The bit 0002 is write permission for others, which the cached file must not have.
        QCOMPARE(int(st.st_mode & 0002), 0);
        // Recorded with the file id, and once the library answers with its
        // head commit.
        FileCache::CacheEntry row;
        // The row can exist before its commit id is known, so finding the row is not enough to end
        // the wait.
        QVERIFY(waitFor([&] {
            return FileCache::instance()->getCacheEntry(docs, "/big.bin", fx->account.getSignature(), &row) &&
                   !row.commit_id.isEmpty();
        }));
        QCOMPARE(row.file_id, bigId);
        QCOMPARE(row.commit_id, fx->head(docs));
        QCOMPARE(row.drovik_size, qint64(50 << 20));
    }

    void cancelLeavesNoTraceAndTheOldFile()
    {
        const QString target = fx->env.path("saved/mid.bin");
        writeText(target, "the old version");
        // Slows the body of this one answer, so that the 6 MiB file is still on its way when the
        // cancel comes.
        fx->server.addFault({{"path", "^/files/"}, {"slow_body", 1 << 20}, {"times", 1}});
        FileDownloadTask *task = dm()->createSaveAsTask(docs, "/mid.bin", target);
        QSignalSpy finished(task, &FileNetworkTask::finished);
        QSignalSpy progress(task, &FileNetworkTask::progressUpdate);
        // Waits until some bytes are in, so that the cancel meets a transfer under way and not one
        // yet to begin.
        QVERIFY(waitFor([&] { return !progress.isEmpty() && progress.last().at(0).toLongLong() > 0; }));
        QCOMPARE(readAll(target), QByteArray("the old version")); // never deleted first
        TransferManager::instance()->cancelDownload(docs, "/mid.bin", target);
        // The signal must have come before cancelDownload() returned, as no event loop runs in
        // between.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        // The temporary file may go a little later than the signal, so its removal is waited for.
        QVERIFY(waitFor([&] { return partFiles(fx->env.path("saved")).isEmpty(); }));
        QCOMPARE(readAll(target), QByteArray("the old version"));
        fx->server.clearFaults();
    }

    void onlyAWholeAnswerCounts_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<int>("status");
        // The expected status is 0 where there is no HTTP error to report: the connection breaks
        // off here, and the last row is sent to an address that is not HTTP.
        QTest::newRow("dropped at 1 MiB") << QJsonObject{{"path", "^/files/"}, {"drop_at", 1 << 20}} << 0;
        QTest::newRow("304") << QJsonObject{{"path", "^/files/"}, {"status", 304}} << 304;
        QTest::newRow("302 without a target") << QJsonObject{{"path", "^/files/"}, {"status", 302}} << 302;
        QTest::newRow("404") << QJsonObject{{"path", "^/files/"}, {"status", 404}} << 404;
        QTest::newRow("redirect to a local file")
            << QJsonObject{{"path", "^/files/"}, {"status", 302}, {"headers", QJsonObject{{"Location", "file:///etc/hosts"}}}}
            << 0;
    }
    void onlyAWholeAnswerCounts()
    {
        QFETCH(QJsonObject, fault);
        const QString target = fx->env.path("kept/mid.bin");
        writeText(target, "keep me");
        fx->server.addFault(fault);
        FileDownloadTask *task = dm()->createSaveAsTask(docs, "/mid.bin", target);
        // The task would otherwise delete itself after finishing, and its status and error are
        // read below. It is deleted by hand once that is done.
        task->setAutoDelete(false);
        QSignalSpy finished(task, &FileNetworkTask::finished);
        QVERIFY(finished.wait(30000));
        // The faults in the rows have no limit on their use, so each is cleared before the next
        // row adds its own.
        fx->server.clearFaults();
        QCOMPARE(finished.first().first().toBool(), false);
        QTEST(task->httpErrorCode(), "status");
        QCOMPARE(task->error(), FileNetworkTask::NetworkError);
        delete task;
        // The target existed before the download, so it must still hold its old text whatever way
        // the answer failed.
        QCOMPARE(readAll(target), QByteArray("keep me"));
        QVERIFY(waitFor([&] { return partFiles(fx->env.path("kept")).isEmpty(); }));
    }

    void redirectsAreFollowedFourTimes()
    {
        const QString link = downloadLink("/small.txt");
        // Takes the path in its encoded form; it is encoded once more below, so that it passes
        // through the query as a single value.
        const QString path = QUrl(link).path(QUrl::FullyEncoded);
        // The server adds a last redirect to the file itself, so 3 gives four redirects and 4
        // gives five.
        for (int hops : {3, 4}) {
            const QString via = fx->server.url.toString() + QString("/redirect/%1/?to=").arg(hops) +
                                QUrl::toPercentEncoding(path);
            // Replaces the answer to the link request, a JSON string, so that the task starts at
            // the redirecting address instead of the file.
            fx->server.addFault({{"path", "/api2/repos/[^/]+/file/$"}, {"status", 200},
                                 {"body", "\"" + via + "\""}, {"times", 1}});
            const QString target = fx->env.path(QString("hops%1.txt").arg(hops));
            FileDownloadTask *task = dm()->createSaveAsTask(docs, "/small.txt", target);
            task->setAutoDelete(false);
            QSignalSpy finished(task, &FileNetworkTask::finished);
            const bool ok = waitFinished(finished);
            // Four redirects lead to the file (the last hop included); five
            // are too many.
            QCOMPARE(ok, hops == 3);
            // On failure the target is never created, and readAll() returns an empty array for it.
            QCOMPARE(readAll(target), hops == 3 ? QByteArray("small") : QByteArray());
            // Too many redirects are reported as status 500.
            if (hops == 4)
                QCOMPARE(task->httpErrorCode(), 500);
            delete task;
        }
    }

    void queueRunsOneAtATimeAndEndsWhatItDrops()
    {
        TransferManager *tm = TransferManager::instance();
        // Slows the file bodies, so that the first download is still running while the queue
        // behind it is examined.
        fx->server.addFault({{"path", "^/files/"}, {"slow_body", 4 << 20}});
        FileDownloadTask *first = tm->addDownloadTask(fx->account, docs, "/mid.bin", fx->env.path("q/1"), true, false);
        FileDownloadTask *second = tm->addDownloadTask(fx->account, docs, "/small.txt", fx->env.path("q/2"), true, false);
        FileDownloadTask *third = tm->addDownloadTask(fx->account, docs, "/a/x", fx->env.path("q/3"), true, false);
        FileDownloadTask *fourth = tm->addDownloadTask(fx->account, docs, "/big.bin", fx->env.path("q/4"), true, false);
        // The same file and target are already queued, so the existing task is returned although
        // the last two arguments differ.
        QCOMPARE(tm->addDownloadTask(fx->account, docs, "/small.txt", fx->env.path("q/2"), false, true), second);
        // Lists the running and the waiting downloads directly in "/", in the order added; the
        // third lies in /a and is left out.
        QCOMPARE(tm->getDownloadTasks(docs, "/"), QList<FileDownloadTask *>({first, second, fourth}));
        QSignalSpy firstDone(first, &FileNetworkTask::finished);
        QSignalSpy secondDone(second, &FileNetworkTask::finished);
        QSignalSpy thirdDone(third, &FileNetworkTask::finished);
        QSignalSpy fourthDone(fourth, &FileNetworkTask::finished);
        // A waiting download cancelled leaves the queue; the running one
        // goes on.
        tm->cancelDownload(docs, "/a/x");
        // A waiting task has no transfer to stop, yet it must still emit finished, and do so
        // before the call returns.
        QCOMPARE(thirdDone.size(), 1);
        QVERIFY(waitFinished(firstDone));
        QVERIFY(!QFileInfo::exists(fx->env.path("q/3")));
        // The second runs now; cancelling all ends it and the waiting fourth.
        tm->cancelAllDownloadTasks();
        // Counts both signals right after the call, so the running and the waiting task must each
        // have ended by then.
        QCOMPARE(secondDone.size() + fourthDone.size(), 2);
        QVERIFY(!tm->getDownloadTask(docs, "/big.bin"));
        fx->server.clearFaults();
    }

    void serverNamesStayInsideTheCache()
    {
        const QString oid(40, 'a');
        fx->server.addFault({{"path", "/dir/$"}, {"status", 200}, {"times", 1},
                             {"body", R"([{"name":"..","type":"dir"},{"name":"a/../../x","type":"file"},{"name":"ok","type":"file"}])"},
                             {"headers", QJsonObject{{"oid", oid}, {"dir_perm", "rw"}}}});
        QSignalSpy listed(dm(), &DataManager::getDirentsSuccess);
        dm()->getDirents(docs, "/");
        QVERIFY(listed.wait());
        // The name ".." and the name with slashes are dropped from the listing; only "ok" remains.
        QCOMPARE(listed.first().at(1).value<QList<DrovDirent>>().size(), 1);

        const QStringList before = allFiles(fx->env.path(""));
        // Two paths that climb out of the library, a library id that climbs out of the cache
        // folder, and a path that names no file. Each task has to end without success.
        for (const auto &[repo, path] : QList<QPair<QString, QString>>{
                 {docs, "/a/../../x"}, {docs, "/../x"}, {"../../tmp", "/small.txt"}, {docs, "/"}}) {
            FileDownloadTask *task = dm()->createDownloadTask(repo, path);
            QSignalSpy finished(task, &FileNetworkTask::finished);
            QVERIFY2(!waitFinished(finished), qPrintable(repo + path));
        }
        // Compares the whole temporary tree with the list taken before, so a file written anywhere
        // in it would show.
        QCOMPARE(allFiles(fx->env.path("")), before);
    }

    void cachedCopyIsOpenedWhenCurrentOrEdited()
    {
        FileDownloadTask *task = dm()->createDownloadTask(docs, "/small.txt");
        QSignalSpy finished(task, &FileNetworkTask::finished);
        QVERIFY(waitFinished(finished));
        const QString local = DataManager::getLocalCacheFilePath(docs, "/small.txt");
        const QString current = fx->entry(docs, "/", "small.txt")["id"].toString();
        QCOMPARE(dm()->getLocalCachedFile(docs, "/small.txt", current), local);
        // The copy is unchanged and its id is not the one asked for, so it is not offered.
        QVERIFY(dm()->getLocalCachedFile(docs, "/small.txt", QString(40, 'b')).isEmpty()); // outdated
        QVERIFY(dm()->getLocalCachedFile(docs, "/nothing.txt", current).isEmpty());
        // Edited: another size, or a time moved backwards.
        writeText(local, "small, edited");
        // The text now has 13 bytes where 5 were recorded. An edited copy is returned even though
        // the id does not match, so that the user's changes are not passed over.
        QCOMPARE(dm()->getLocalCachedFile(docs, "/small.txt", QString(40, 'b')), local);
        FileCache::CacheEntry row;
        FileCache::instance()->getCacheEntry(docs, "/small.txt", fx->account.getSignature(), &row);
        QFile file(local);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Brings the size back to the recorded 5 bytes, so that only the time can give the edit
        // away.
        file.resize(row.drovik_size);
        // Set after resizing, which changes the time itself. Five seconds before the recorded time
        // shows that any difference counts, not just a newer file.
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(row.drovik_mtime - 5000), QFileDevice::FileModificationTime);
        file.close();
        QCOMPARE(dm()->getLocalCachedFile(docs, "/small.txt", QString(40, 'b')), local);
    }

    // What the background services use: a listing, a download into the
    // cache under the progress dialog, and the rows of the cache.
    void servicesHookListsAndDownloadsIntoTheCache()
    {
        BrowserCloudFiles hook;
        QObject context;
        QList<CloudEntry> entries;
        bool listed = false;
        hook.listFolder(fx->account, docs, "/", &context, [&](bool ok, const QList<CloudEntry> &got) {
            listed = ok;
            entries = got;
        });
        // The listing arrives through the callback after listFolder() has returned, so the flag is
        // polled.
        QTRY_VERIFY(listed);
        QVERIFY(std::any_of(entries.cbegin(), entries.cend(),
                            [](const CloudEntry &e) { return e.name == "small.txt" && !e.isDir && !e.id.isEmpty(); }));

        ServerRepo repo;
        repo.id = docs;
        const QString local = hook.cacheFilePath(docs, "/a/x");
        // Clears away a copy left from before, so that the file found below must come from this
        // download.
        QFile::remove(local);
        // Returns only when the download has ended, so the outcome and the file can be checked
        // straight away.
        const CloudFiles::DownloadOutcome outcome = hook.downloadWithProgress(fx->account, repo, "/a/x", nullptr);
        QCOMPARE(int(outcome.result), int(CloudFiles::DownloadResult::Done));
        QVERIFY(QFileInfo::exists(local));
        const QString id = fx->entry(docs, "/a", "x")["id"].toString();
        QCOMPARE(hook.usableCachedFile(docs, "/a/x", id), local);
        QVERIFY(!hook.downloadRunning(docs, "/a/x"));

        const auto rows = hook.cachedFiles();
        const auto row = std::find_if(rows.cbegin(), rows.cend(), [](const CachedFileRow &r) { return r.path == "/a/x"; });
        // The iterator is used below, which is allowed only if the row was found.
        QVERIFY(row != rows.cend());
        hook.removeCachedFile(*row);
        // The cache is read again and compared with the earlier list: one row has gone and the
        // others have stayed.
        QCOMPARE(hook.cachedFiles().size(), rows.size() - 1);

        // A path unknown to the server must come back as a failure, not leave the call waiting.
        const auto missing = hook.downloadWithProgress(fx->account, repo, "/no such file", nullptr);
        QCOMPARE(int(missing.result), int(CloudFiles::DownloadResult::Failed));
    }
};

ZELVORA_TEST_MAIN(TestFbDownloads)
#include "tst_fb_downloads.moc"
