// Uploads against the stand-in server: 100 MiB goes in one request, one
// byte more in chunks with the right Content-Ranges, a connection cut at
// 60 % resumes from the server's count, a server without resume gets one
// request; several files and folder trees with retry, skip and abort
// through the progress dialog; replacements based on a head commit; what
// the multipart body says about names; and the statuses that end an
// upload at once.
#include <QRegularExpression>

#include "client/api/requests-transfer-links.h"
#include "client/filebrowser/file-download-task.h"
#include "client/filebrowser/file-upload-task.h"
#include "client/ui/file-browser/progress-dialog.h"
#include "fb-test-env.h"
#include "tests/support/qt-test-main.h"

class TestFbUploads : public QObject
{
    Q_OBJECT
private:
    FbFixture *fx = nullptr;
    QString docs;
    QString hundred;

    DataManager *dm() const { return fx->dm(); }

    QByteArray serverHash(const QString &path)
    {
        const QString target = fx->env.path("check/" + QString::number(qHash(path)));
        FileDownloadTask *task = dm()->createSaveAsTask(docs, path, target);
        QSignalSpy finished(task, &FileNetworkTask::finished);
        if (!waitFinished(finished))
            return "download failed";
        const QByteArray hash = fileHash(target);
        QFile::remove(target);
        return hash;
    }
    QStringList ranges()
    {
        QStringList out;
        for (const QJsonObject &u : fx->uploads())
            out << u["headers"]["Content-Range"].toString();
        return out;
    }
    bool upload(FileNetworkTask *task, QString *error = nullptr)
    {
        QSignalSpy finished(task, &FileNetworkTask::finished);
        task->setAutoDelete(false);
        task->start();
        const bool ok = waitFinished(finished, 180000);
        if (error)
            *error = QString::number(task->httpErrorCode()) + " " + task->errorString();
        delete task;
        return ok;
    }

private slots:
    void initTestCase()
    {
        fx = new FbFixture;
        docs = fx->newLibrary("Docs");
        fx->putText(docs, "/up/keep.txt", "keep");
        hundred = fx->env.path("hundred.bin");
        writeRandomFile(hundred, 104857600, 3);
    }
    void cleanupTestCase() { delete fx; }

    void exactlyOneHundredMebibytesIsOneRequest()
    {
        fx->clearUploads();
        QVERIFY(upload(dm()->createUploadTask(docs, "/up", hundred, QString(), "hundred.bin", false)));
        QCOMPARE(ranges(), QStringList({""}));
        QCOMPARE(serverHash("/up/hundred.bin"), fileHash(hundred));
    }

    void oneByteMoreIsChunkedAndResumesAfterADrop()
    {
        const QString bigger = fx->env.path("bigger.bin");
        QVERIFY(QFile::copy(hundred, bigger));
        QFile file(bigger);
        QVERIFY(file.open(QIODevice::Append));
        file.write("!");
        file.close();
        const qint64 size = 104857601;
        const qint64 dropAt = size * 6 / 10;
        fx->clearUploads();
        // The first 60 chunks pass; the one starting at 60 % is cut at once.
        // Qt's HTTP layer may quietly send a request again on a closed
        // connection (at most twice), so the cut comes three times: the
        // upload sees it at least once and at most as often as it retries.
        fx->server.addFault({{"path", "^/upload-api/"}, {"drop_at", dropAt}, {"skip", 60}, {"times", 3}});
        FileUploadTask *task = dm()->createUploadTask(docs, "/up", bigger, QString(), "bigger.bin", false);
        QSignalSpy retried(task, &FileNetworkTask::retried);
        QVERIFY(upload(task));
        fx->server.clearFaults();
        QVERIFY2(retried.size() >= 1 && retried.size() <= 3, qPrintable(QString::number(retried.size())));

        const QRegularExpression form("^bytes (\\d+)-(\\d+)/104857601$");
        qint64 next = 0;
        int resumed = 0;
        const QStringList sent = ranges();
        for (const QString &range : sent) {
            const auto m = form.match(range);
            QVERIFY2(m.hasMatch(), qPrintable(range));
            const qint64 first = m.captured(1).toLongLong(), last = m.captured(2).toLongLong();
            if (first != next) {
                // A restart: from what the server had when the line broke.
                QCOMPARE(first, dropAt);
                ++resumed;
            }
            QVERIFY(last - first + 1 <= 1048576);
            next = last + 1;
        }
        QVERIFY(resumed >= 1);
        QCOMPARE(next, size);
        QCOMPARE(sent.first(), QString("bytes 0-1048575/104857601"));
        QCOMPARE(sent.last(), QString("bytes 104857600-104857600/104857601"));
        QCOMPARE(serverHash("/up/bigger.bin"), fileHash(bigger));
    }

    void serverWithoutResumeGetsOneRequest()
    {
        const QString bigger = fx->env.path("bigger.bin");
        fx->clearUploads();
        fx->server.addFault({{"path", "file-uploaded-bytes"}, {"status", 200}, {"body", R"({"uploadedBytes": 7})"},
                             {"times", 1}});
        QVERIFY(upload(dm()->createUploadTask(docs, "/up", bigger, QString(), "again.bin", false)));
        fx->server.clearFaults();
        QCOMPARE(ranges(), QStringList({""}));
        QCOMPARE(fx->entry(docs, "/up", "again.bin")["size"].toInt(), 104857601);
    }

    void whatTheBodySays()
    {
        const QString local = fx->env.path("names/q\"uote d.txt");
        writeText(local, "quoted");
        fx->clearUploads();
        QVERIFY(upload(dm()->createUploadTask(docs, "/up", local, QString(), "q\"uote d.txt", false)));
        const QJsonObject sent = fx->uploads().first();
        QVERIFY(QRegularExpression("^multipart/form-data; boundary=_\\.Drovik\\._[0-9a-f-]{36}$")
                    .match(sent["headers"]["Content-Type"].toString())
                    .hasMatch());
        QCOMPARE(sent["file"]["disposition"].toString(), QString("form-data; name=\"file\"; filename=\"q%22uote d.txt\""));
        QCOMPARE(sent["file"]["content_type"].toString(), QString("application/octet-stream"));
        QCOMPARE(sent["fields"]["parent_dir"].toString(), QString("/up"));
        QCOMPARE(fx->entry(docs, "/up", "q\"uote d.txt")["size"].toInt(), 6);
    }

    void replacementIsBasedOnItsHead()
    {
        const QString local = fx->env.path("keep.txt");
        writeText(local, "keep, edited");
        const QString head = fx->head(docs);
        fx->clearUploads();
        QVERIFY(upload(dm()->createUploadTask(docs, "/up", local, head, "keep.txt", true)));
        const QJsonObject sent = fx->uploads().first();
        QCOMPARE(sent["kind"].toString(), QString("update-api"));
        QCOMPARE(sent["query"].toObject().toVariantMap(), QVariantMap({{"head", head}}));
        QCOMPARE(sent["fields"]["target_file"].toString(), QString("/up/keep.txt"));
        // The server has moved on since that head: the replacement is refused.
        writeText(local, "keep, edited twice");
        QString error;
        FileUploadTask *stale = dm()->createUploadTask(docs, "/up", local, head, "keep.txt", true);
        stale->setAcceptUserConfirmation(false);
        QVERIFY(!upload(stale, &error));
        QVERIFY(error.startsWith("409"));
        QCOMPARE(fx->entry(docs, "/up", "keep.txt")["size"].toInt(), 12);
    }

    void statusesThatEndAnUpload_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("retries");
        QTest::addColumn<QString>("text");
        QTest::newRow("too large") << 442 << 0 << "The uploaded file exceeds the size limit";
        QTest::newRow("quota") << 443 << 0 << "The storage quota has been used up";
        QTest::newRow("bad request") << 400 << 0 << "";
        QTest::newRow("server error, after three retries") << 500 << 3 << "Internal Server Error";
    }
    void statusesThatEndAnUpload()
    {
        QFETCH(int, status);
        const QString local = fx->env.path("status.txt");
        writeText(local, "status");
        fx->server.addFault({{"path", "^/upload-api/"}, {"status", status}});
        FileUploadTask *task = dm()->createUploadTask(docs, "/up", local, QString(), "status.txt", false);
        task->setAcceptUserConfirmation(false);
        QSignalSpy retried(task, &FileNetworkTask::retried);
        QString error;
        QVERIFY(!upload(task, &error));
        fx->server.clearFaults();
        QTEST(int(retried.size()), "retries");
        QFETCH(QString, text);
        QCOMPARE(error, QString::number(status) + " " + text);
    }

    void severalFilesWithRetrySkipAndAbort()
    {
        const QString folder = fx->env.path("many");
        for (const char *name : {"1.txt", "2.txt", "3.txt", "4.txt"})
            writeText(folder + "/" + name, name);
        fx->putText(docs, "/many/.keep", "");
        // The second file fails four times (its three retries included):
        // put to the user, who retries it; then the third fails, skipped.
        fx->server.addFault({{"path", "^/upload-api/"}, {"status", 500}, {"skip", 1}, {"times", 4}});
        fx->server.addFault({{"path", "^/upload-api/"}, {"status", 500}, {"skip", 2}, {"times", 4}});
        FileUploadMultipleTask *task =
            dm()->createUploadMultipleTask(docs, "/many", folder, {"1.txt", "2.txt", "3.txt", "4.txt"}, false);
        task->setAutoDelete(false);
        FileBrowserProgressDialog dialog(task);
        QStringList asked;
        dialog.setFailureAnswerForTests([&asked](const QString &msg, bool single) {
            asked << msg + (single ? " (single)" : "");
            return asked.size() == 1 ? FileBrowserProgressDialog::Retry : FileBrowserProgressDialog::Skip;
        });
        QSignalSpy finished(task, &FileNetworkTask::finished);
        task->start();
        QVERIFY(waitFinished(finished, 120000));
        fx->server.clearFaults();
        QCOMPARE(asked, QStringList({"Failed to upload file \"2.txt\", do you want to retry?",
                                     "Failed to upload file \"3.txt\", do you want to retry?"}));
        QCOMPARE(task->names(), QStringList({"1.txt", "2.txt", "4.txt"}));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(fx->entry(docs, "/many", "3.txt").isEmpty());
        delete task;

        // Abort cancels the upload and rejects the dialog.
        fx->server.addFault({{"path", "^/upload-api/"}, {"status", 500}});
        FileUploadMultipleTask *doomed = dm()->createUploadMultipleTask(docs, "/many", folder, {"1.txt"}, false);
        doomed->setAutoDelete(false);
        FileBrowserProgressDialog second(doomed);
        second.setFailureAnswerForTests([](const QString &, bool) { return FileBrowserProgressDialog::Abort; });
        QSignalSpy ended(doomed, &FileNetworkTask::finished);
        doomed->start();
        QVERIFY(!waitFinished(ended, 120000));
        fx->server.clearFaults();
        QCOMPARE(doomed->error(), FileNetworkTask::TaskCanceled);
        QCOMPARE(second.result(), int(QDialog::Rejected));
        delete doomed;
    }

    void folderTreeWithEmptyFoldersAndNoLinks()
    {
        const QString root = fx->env.path("tree/Photos");
        writeText(root + "/top.jpg", "top");
        writeText(root + "/2020/a.jpg", "a");
        writeText(root + "/.hidden", "h");
        QDir().mkpath(root + "/empty/inner");
        QDir().mkpath(root + "/alsoempty");
        writeText(fx->env.path("outside/secret.txt"), "secret");
        QVERIFY(QFile::link(fx->env.path("outside"), root + "/link"));
        QVERIFY(QFile::link(fx->env.path("outside/secret.txt"), root + "/2020/secret-link.txt"));
        QVERIFY(upload(dm()->createUploadTask(docs, "/", root, QString(), "Photos", true)));

        auto names = [this](const QString &folder) {
            QStringList out;
            for (const QJsonValue &v : fx->listing(docs, folder))
                out << v["name"].toString() + (v["type"] == "dir" ? "/" : "");
            out.sort();
            return out;
        };
        QCOMPARE(names("/Photos"), QStringList({".hidden", "2020/", "alsoempty/", "empty/", "top.jpg"}));
        QCOMPARE(names("/Photos/2020"), QStringList({"a.jpg"}));
        QCOMPARE(names("/Photos/empty"), QStringList({"inner/"}));

        // A folder with nothing in it is created itself.
        QDir().mkpath(fx->env.path("tree/Nothing"));
        QVERIFY(upload(dm()->createUploadTask(docs, "/", fx->env.path("tree/Nothing"), QString(), "Nothing", false)));
        QVERIFY(names("/").contains("Nothing/"));
    }

    void rootAndHomeAreRefused()
    {
        for (const QString &folder : {QString("/"), QDir::homePath(), QDir::homePath() + "/"}) {
            fx->server.clearRequests();
            QString error;
            QVERIFY(!upload(dm()->createUploadTask(docs, "/", folder, QString(), "x", false), &error));
            QCOMPARE(error, QString("0 This folder cannot be uploaded"));
            QVERIFY(fx->server.requests().isEmpty());
        }
    }
};

ZELVORA_TEST_MAIN(TestFbUploads)
#include "tst_fb_uploads.moc"
