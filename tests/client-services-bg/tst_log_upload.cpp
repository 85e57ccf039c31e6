// The log upload against the stand-in server over https: the archive that
// arrives passes an independent zip check and holds redacted copies of the
// log files; refusal, cancel and HTTP errors; the archive's removal; one
// "finished" on every path.
#include <QProcess>
#include <QSslCertificate>

#include "api-test-env.h"
#include "client/services/log-upload-progress-dialog.h"
#include "client/services/log-uploader.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"
#include "tests/support/write-file.h"

namespace {

// The archive's entries and texts, read by Python's zipfile after its own
// integrity check; empty when the check fails.
QJsonObject readZip(const QString &path)
{
    QProcess python;
    // The assert turns a damaged entry into a failing exit code. Folder entries are skipped, and a
    // text that is not UTF-8 makes the script fail as well. With -c, the path arrives as
    // sys.argv[1].
    python.start("/usr/bin/python3",
                 {"-c", "import json, sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "assert z.testzip() is None\n"
                        "print(json.dumps({n: z.read(n).decode('utf-8') for n in z.namelist() if not n.endswith('/')}))",
                  path});
    python.waitForFinished(30000);
    if (python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace

class TestLogUpload : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;
    RecordingPrompts prompts;

    QStringList archivesLeft()
    {
        // The archive is built in the configuration folder, beside the logs folder and not inside
        // it.
        return QDir(env->configDir).entryList({"logs-*.zip"}, QDir::Files);
    }

    LogDirUploader *newUploader(bool agree)
    {
        // The answer is in place before the uploader starts, since the uploader asks through this
        // same shared object.
        prompts.answer = agree;
        return new LogDirUploader(prompts, {env->configDir, QString::fromLatin1(kUser), QString(),
                                            applet->applet->certsManager()});
    }
    // The question that showed what would be sent, if one was asked.
    QString confirmText() const { return prompts.texts("detailedYesOrNo").value(0); }
    // Both helpers give an empty string when no question was asked, so a test can check for that
    // too.
    QString confirmDetails() const { return prompts.details().value(0); }

    // The uploader takes its link from the environment, which lets a test swap it between uploads.
    void useLink(const QString &link) { qputenv("DROVIK_LOG_UPLOAD_LINK", link.toUtf8()); }
    QString newLink() { return server->admin("POST", "log-links").toObject().value("link").toString(); }
    QJsonArray uploads() { return server->admin("GET", "log-uploads").toObject().value("files").toArray(); }

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        // The uploader refuses plain http links, so the server has to run with TLS.
        server = new TestServer({"--tls"});
        QVERIFY(server->url.scheme() == "https");
        applet = new TestApplet(*env);
        // The user accepted the stand-in server's certificate before.
        applet->applet->certsManager()->saveCertificate(
            server->url, QSslCertificate::fromPath(server->folder() + "/data/cert.pem").value(0));
        applet->accounts()->setCurrentAccount(Account(server->url, kUser, server->login()));
        const QString logs = env->configDir + "/logs";
        // Two of the four lines hold a secret, one as a key with a value and one as a header. The
        // header line ends in CRLF, so the redaction also meets that line ending.
        writeFile(logs + "/applet.log", "[01/02 10:00:00] started\n"
                                        "[01/02 10:00:01] login token=0123456789abcdef0123\n"
                                        "[01/02 10:00:02] Authorization: Token 4567\r\n"
                                        "[01/02 10:00:03] synced Docs\n");
        // Two of four lines again, with one secret in plain words and one behind an upper-case
        // key.
        writeFile(logs + "/drovik.log", "daemon up\nencryption password is hunter2\nAPI_KEY=zz99\ndone\n");
        writeFile(logs + "/old/events-old.log", "event one\n");
        // The length is given because the data holds NUL bytes, where a plain string would end.
        // The literal is split after \x7f because the E that follows is a hex digit and would be
        // read as part of the escape.
        writeFile(logs + "/core.bin", QByteArray("\x7f" "ELF\0\0secretToken", 16));
        writeFile(env->path("private.txt"), "outside the logs\n");
        // A link that leads out of the logs folder. Its target must not end up in the archive.
        QVERIFY(QFile::link(env->path("private.txt"), logs + "/linked.log"));
    }
    void cleanupTestCase()
    {
        delete applet;
        delete server;
        delete env;
    }
    void init()
    {
        server->clearFaults();
        server->clearRequests();
        // A failed upload leaves its archive behind, which would upset the next test's check for
        // an empty folder.
        for (const QString &name : archivesLeft())
            QFile::remove(QDir(env->configDir).filePath(name));
        prompts.takeLines();
        // A new link for each test keeps one upload from depending on what an earlier one did with
        // its link.
        useLink(newLink());
    }

    void uploadsRedactedCopies()
    {
        LogDirUploader *uploader = newUploader(true);
        QSignalSpy finished(uploader, &LogDirUploader::finished);
        uploader->start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        // Time for a second "finished" to show up, which the check before would have missed.
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);

        // The user was shown where and what before anything was sent.
        QVERIFY(confirmText().contains("127.0.0.1"));
        QVERIFY(confirmDetails().contains("applet.log"));
        QVERIFY(confirmDetails().contains("old/events-old.log"));

        const QJsonArray files = uploads();
        QCOMPARE(files.size(), 1);
        const QString name = files[0].toObject().value("name").toString();
        // The name is made of the date, the time and the user, with dots in place of colons in the
        // time.
        QVERIFY(QRegularExpression(R"(^logs-\d{4}\.\d\d\.\d\d-\d\d\.\d\d\.\d\d-alice@example\.org\.zip$)")
                    .match(name)
                    .hasMatch());
        const QJsonObject zip = readZip(server->folder() + "/data/log-uploads/" + name);
        QStringList names = zip.keys();
        names.sort();
        // The exact list also proves what stayed out: the binary file and the linked one.
        QCOMPARE(names, QStringList({"applet.log", "drovik.log", "old/events-old.log"}));
        // This local text hides the member of the same name for the rest of the test.
        const QString applet = zip.value("applet.log").toString();
        const QString daemon = zip.value("drovik.log").toString();
        for (const char *secret : {"0123456789abcdef", "4567", "hunter2", "zz99"})
            QVERIFY2(!applet.contains(secret) && !daemon.contains(secret), secret);
        QVERIFY(applet.contains("synced Docs"));
        // The token line and the Authorization line, the latter despite its CRLF ending.
        QCOMPARE(applet.count("[line removed: it may hold a secret]"), 2);
        // The whole line is replaced and not just the value, and each removed line leaves a
        // marker, so four lines stay four.
        QCOMPARE(daemon, QString("daemon up\n[line removed: it may hold a secret]\n"
                                 "[line removed: it may hold a secret]\ndone\n"));
        // Sent, then removed here.
        QVERIFY(archivesLeft().isEmpty());
        // The question and the success message, and nothing else.
        QCOMPARE(prompts.lines().size(), 2);
        QCOMPARE(prompts.lines().last(), QString("message(Successfully uploaded log files)"));
    }

    void refusalSendsNothing()
    {
        LogDirUploader *uploader = newUploader(false);
        QSignalSpy finished(uploader, &LogDirUploader::finished);
        uploader->start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QVERIFY(!confirmText().isEmpty());
        QCOMPARE(prompts.lines().size(), 1); // the question only
        // Not even the upload address is asked for before the user agrees. init() gets its link
        // after clearing the requests, so this check also relies on admin calls not being
        // recorded.
        QVERIFY(server->requests().isEmpty());
        QVERIFY(archivesLeft().isEmpty());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // In the first three rows the upload itself fails, with a status that has a text of its
        // own. In the last row the earlier step fails, the one asking the link for an upload
        // address, and the general text is shown.
        QTest::newRow("401") << "^/upload-api/" << 401 << "Upload log files failed :Authorization expired";
        QTest::newRow("403") << "^/upload-api/" << 403 << "Upload log files failed :Permission Error!";
        QTest::newRow("404") << "^/upload-api/" << 404 << "Upload log files failed :Library/Folder not found.";
        QTest::newRow("link refused") << "^/api/v2.1/upload-links/" << 500 << "Upload log files failed";
    }
    void failures()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, text);
        server->addFault({{"path", path}, {"status", status}});
        LogDirUploader *uploader = newUploader(true);
        QSignalSpy finished(uploader, &LogDirUploader::finished);
        uploader->start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        // Comparing the whole list also catches a second warning for the same failure.
        QCOMPARE(prompts.texts("warning"), QStringList{text});
        // A failed upload keeps the archive for the user.
        QCOMPARE(archivesLeft().size(), 1);
    }

    void cancelDuringUpload()
    {
        // The answer is held back for 3 seconds. The cancel comes about 200 ms into the upload and
        // so meets it while it runs, and the 3.5 second wait at the end outlasts the delay.
        server->addFault({{"path", "^/upload-api/"}, {"delay", 3}});
        LogDirUploader *uploader = newUploader(true);
        QSignalSpy finished(uploader, &LogDirUploader::finished);
        uploader->start();
        // The upload address has been handed out and the upload runs.
        QTRY_VERIFY_WITH_TIMEOUT(uploader->progressDialog() &&
                                     uploader->progressDialog()->windowTitle() == "Upload log files",
                                 30000);
        QTest::qWait(200);
        QVERIFY(!archivesLeft().isEmpty());
        emit uploader->progressDialog()->canceled(); // the Cancel button
        // The signal is handled directly, so "finished" has been counted by the time emit returns.
        QCOMPARE(finished.size(), 1);
        // Unlike a failed upload, a cancelled one does not keep its archive.
        QVERIFY(archivesLeft().isEmpty());
        QTest::qWait(3500); // the aborted upload's end changes nothing
        QCOMPARE(finished.size(), 1);
    }

    void cancelDuringCompression()
    {
        LogDirUploader *uploader = newUploader(true);
        QSignalSpy finished(uploader, &LogDirUploader::finished);
        uploader->start();
        // Sent before the event loop runs again, so the end of the compression cannot have been
        // handled yet. The dialog must therefore exist as soon as start() returns.
        emit uploader->progressDialog()->canceled(); // the Cancel button
        QCOMPARE(finished.size(), 1);
        // Gives the compression time to end. Its late result must leave no archive, ask no
        // question and send nothing.
        QTest::qWait(1000);
        QVERIFY(archivesLeft().isEmpty());
        QVERIFY(prompts.lines().isEmpty());
        QVERIFY(server->requests().isEmpty());
    }

    void linkMustBeHttps_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("plain http") << "http://127.0.0.1:9/api/v2.1/upload-links/0123/upload/";
        QTest::newRow("none") << "";
    }
    void linkMustBeHttps()
    {
        QFETCH(QString, link);
        useLink(link);
        LogDirUploader *uploader = newUploader(true);
        QSignalSpy finished(uploader, &LogDirUploader::finished);
        uploader->start();
        // Checked without waiting: the link is judged inside start(), before any compression
        // begins.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(prompts.texts("warning").size(), 1);
        QTest::qWait(300);
        // The single line is the warning counted above, so no question followed it during the
        // wait.
        QCOMPARE(prompts.lines().size(), 1); // no question
        QVERIFY(archivesLeft().isEmpty());
    }

    void progressScale()
    {
        LogUploadProgressDialog *dialog = new LogUploadProgressDialog;
        // A total that fits an int is passed on unchanged.
        dialog->setProgress(500, 1000);
        QCOMPARE(dialog->maximum(), 1000);
        QCOMPARE(dialog->value(), 500);
        // 3 << 31 is 6442450944, about three times INT_MAX, while the dialog counts in int. The
        // cast comes before the shift because the result does not fit an int.
        const qint64 big = qint64(3) << 31;
        dialog->setProgress(big / 3, big);
        QCOMPARE(dialog->maximum(), INT_MAX);
        // A third of the total, 2147483648, is itself one above INT_MAX. Scaled to a maximum of
        // 2147483647 it becomes 715827882.
        QCOMPARE(dialog->value(), INT_MAX / 3);
        dialog->close();
    }
};

ZELVORA_TEST_MAIN(TestLogUpload)
#include "tst_log_upload.moc"
