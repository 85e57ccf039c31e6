// Re-upload of edited cached copies with real inotify: a save in place and
// an editor's save (a new file renamed over the copy) each upload the copy
// once as a new version based on the head it was made from; a failure
// reaches the tray hook with its reason and the copy stays watched; a
// failed library lookup after an upload keeps watching the copy; "retry
// upload" asks before replacing a newer version on the server.
#include <cstdio>

#include "client/filebrowser/auto-update-manager.h"
#include "client/filebrowser/file-download-task.h"
#include "client/utils/paths.h"
#include "fb-test-env.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"

class TestFbAutoUpdate : public QObject
{
    Q_OBJECT
private:
    FbFixture *fx = nullptr;
    QString docs;
    AutoUpdateManager *aum() const { return AutoUpdateManager::instance(); }

    FileCache::CacheEntry row(const QString &path)
    {
        FileCache::CacheEntry entry;
        FileCache::instance()->getCacheEntry(docs, path, fx->account.getSignature(), &entry);
        return entry;
    }
    // Opens a server file as the browser does: downloaded into the cache,
    // recorded with the library's head and watched.
    QString openCached(const QString &path, const QByteArray &text)
    {
        fx->putText(docs, path, text);
        FileDownloadTask *task = fx->dm()->createDownloadTask(docs, path);
        QSignalSpy finished(task, &FileNetworkTask::finished);
        if (!waitFinished(finished))
            return QString();
        const QString local = DataManager::getLocalCacheFilePath(docs, path);
        QDeadlineTimer deadline(20000);
        while ((row(path).commit_id.isEmpty() || !aum()->isWatched(local)) && !deadline.hasExpired())
            QTest::qWait(20);
        return deadline.hasExpired() ? QString() : local;
    }
    // Saves the copy the way an editor does, in place or through a temporary
    // file renamed over it.
    static void save(const QString &local, const QByteArray &text, bool renameOver)
    {
        if (!renameOver) {
            writeText(local, text);
            return;
        }
        const QString temp = local + ".swp~";
        writeText(temp, text);
        QCOMPARE(std::rename(temp.toUtf8().constData(), local.toUtf8().constData()), 0);
    }
    QJsonObject onlyUpload()
    {
        const QList<QJsonObject> sent = fx->uploads();
        return sent.size() == 1 ? sent.first() : QJsonObject{{"count", int(sent.size())}};
    }

private slots:
    void initTestCase()
    {
        fx = new FbFixture;
        docs = fx->newLibrary("Docs");
        AutoUpdateManager::setSettleDelayForTests(50);
        AutoUpdateManager::setRecheckDelayForTests(200);
    }
    void cleanupTestCase() { delete fx; }
    void cleanup() { fx->server.clearFaults(); }

    void savedCopyIsUploadedOnceOnItsHead_data()
    {
        QTest::addColumn<bool>("renameOver");
        QTest::newRow("in place") << false;
        QTest::newRow("temporary file renamed over") << true;
    }
    void savedCopyIsUploadedOnceOnItsHead()
    {
        QFETCH(bool, renameOver);
        const QString path = QString("/edit-%1.txt").arg(renameOver);
        const QString local = openCached(path, "first");
        QVERIFY(!local.isEmpty());
        QSignalSpy updated(aum(), &AutoUpdateManager::fileUpdated);

        for (const QByteArray &text : {QByteArray("second, edited"), QByteArray("third, edited again")}) {
            const QString head = row(path).commit_id;
            fx->clearUploads();
            save(local, text, renameOver);
            QVERIFY(updated.wait(20000));
            QCOMPARE(updated.takeFirst(), QVariantList({docs, path}));
            const QJsonObject sent = onlyUpload();
            QCOMPARE(sent["kind"].toString(), QString("update-api"));
            QCOMPARE(sent["query"]["head"].toString(), head);
            QCOMPARE(sent["fields"]["target_file"].toString(), path);
            // The new version is recorded with the new head and the
            // copy's state, so the status is "unchanged" again.
            const QJsonObject entry = fx->entry(docs, "/", getBaseName(path));
            QCOMPARE(entry["size"].toInt(), text.size());
            QTRY_COMPARE_WITH_TIMEOUT(row(path).file_id, entry["id"].toString(), 10000);
            QCOMPARE(row(path).commit_id, fx->head(docs));
            QCOMPARE(row(path).drovik_mtime, QFileInfo(local).lastModified().toMSecsSinceEpoch());
            QVERIFY(aum()->isWatched(local));
        }
    }

    void failureReachesTheTrayAndKeepsWatching()
    {
        const QString local = openCached("/fail.txt", "first");
        QVERIFY(!local.isEmpty());
        QSignalSpy tray(aum(), &AutoUpdateManager::trayMessage);
        QSignalSpy updated(aum(), &AutoUpdateManager::fileUpdated);
        fx->server.addFault({{"path", "^/update-api/"}, {"status", 403}});
        save(local, "refused", false);
        QVERIFY(tray.wait(20000));
        QCOMPARE(tray.first().at(0).toString(), QString("Upload Failure: Permission Error!"));
        QCOMPARE(tray.first().at(1).toString(), QString("File \"fail.txt\"\nfailed to upload."));
        QCOMPARE(tray.first().at(2).toString(), docs);
        QTRY_VERIFY(aum()->isWatched(local));
        QVERIFY(!aum()->watchInfo(local).uploading);

        // The next save goes through.
        fx->server.clearFaults();
        save(local, "accepted now", false);
        QVERIFY(updated.wait(20000));
        QCOMPARE(fx->entry(docs, "/", "fail.txt")["size"].toInt(), 12);
    }

    void failedLookupAfterAnUploadKeepsWatching()
    {
        const QString local = openCached("/lookup.txt", "first");
        QVERIFY(!local.isEmpty());
        QSignalSpy updated(aum(), &AutoUpdateManager::fileUpdated);
        fx->server.addFault({{"path", "^/api2/repos/[^/]+/$"}, {"method", "GET"}, {"status", 500}, {"times", 1}});
        fx->clearUploads();
        save(local, "second", false);
        QTRY_VERIFY_WITH_TIMEOUT(fx->uploads().size() == 1 && aum()->isWatched(local), 20000);
        QCOMPARE(updated.size(), 0);
        // Without a known head the next save replaces the server's version.
        save(local, "third, last", false);
        QVERIFY(updated.wait(20000));
        QCOMPARE(fx->entry(docs, "/", "lookup.txt")["size"].toInt(), 11);
    }

    void retryAsksBeforeReplacingANewerVersion()
    {
        const QString local = openCached("/retry.txt", "mine");
        QVERIFY(!local.isEmpty());
        aum()->removeWatch(local);
        save(local, "my edit", false);
        fx->putText(docs, "/retry.txt", "someone else's newer version");
        QSignalSpy updated(aum(), &AutoUpdateManager::fileUpdated);
        RecordingPrompts prompts;
        ScopedUserPrompts inUse(prompts);
        fx->clearUploads();
        aum()->retryUpload(local);
        QTRY_COMPARE(prompts.lines().size(), 1);
        QVERIFY(prompts.texts("yesOrNo").value(0).contains("retry.txt"));
        QCOMPARE(fx->uploads().size(), 0); // No keeps the server's version

        prompts.answer = true;
        aum()->retryUpload(local);
        QVERIFY(updated.wait(20000));
        QCOMPARE(prompts.texts("yesOrNo").size(), 2);
        QVERIFY(!onlyUpload()["query"].toObject().contains("head"));
        QCOMPARE(fx->entry(docs, "/", "retry.txt")["size"].toInt(), 7);
    }
};

ZELVORA_TEST_MAIN(TestFbAutoUpdate)
#include "tst_fb_auto_update.moc"
