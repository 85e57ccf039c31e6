// Uploads over https, to the stand-in's self-signed certificate that the
// user accepted before: one request and a chunked upload go through on the
// upload's own TLS connection (its certificate errors covered by the
// user's trust) and arrive whole.
#include "client/filebrowser/file-download-task.h"
#include "client/filebrowser/file-upload-task.h"
#include "fb-test-env.h"
#include "tests/support/qt-test-main.h"

class TestFbTlsUploads : public QObject
{
    Q_OBJECT
private:
    FbFixture *fx = nullptr;
    QString docs;

    // Downloads the stored file again and hashes it, so the comparison covers what the server
    // really holds. A failed download returns a text that cannot equal a file's hash.
    QByteArray serverHash(const QString &path)
    {
        const QString target = fx->env.path("check.bin");
        FileDownloadTask *task = fx->dm()->createSaveAsTask(docs, path, target);
        QSignalSpy finished(task, &FileNetworkTask::finished);
        const QByteArray hash = waitFinished(finished) ? fileHash(target) : "download failed";
        QFile::remove(target);
        return hash;
    }

private slots:
    void initTestCase()
    {
        fx = new FbFixture({"--tls"});
        QVERIFY(fx->server.url.scheme() == "https");
        // Stored under the server's address before any task runs; value(0) yields a null
        // certificate if the file could not be read.
        fx->applet.applet->certsManager()->saveCertificate(
            fx->server.url, QSslCertificate::fromPath(fx->server.folder() + "/data/cert.pem").value(0));
        docs = fx->newLibrary("Docs");
    }
    void cleanupTestCase() { delete fx; }

    void trustedCertificateCarriesTheUpload_data()
    {
        QTest::addColumn<qint64>("size");
        // The first size is 3 MiB and 5 bytes, so it does not end on a round boundary. The second
        // is 100 MiB plus one byte, just past the limit that the test compares with below.
        QTest::newRow("one request, across slices") << qint64((3 << 20) + 5);
        QTest::newRow("chunked") << qint64(104857601);
    }
    void trustedCertificateCarriesTheUpload()
    {
        QFETCH(qint64, size);
        const QString name = QString("tls-%1.bin").arg(size);
        const QString local = fx->env.path(name);
        writeRandomFile(local, size, 9);
        fx->clearUploads();
        FileUploadTask *task = fx->dm()->createUploadTask(docs, "/", local, QString(), name, false);
        task->setAcceptUserConfirmation(false);
        // The task must survive its finish, because its error text is read afterwards; hence the
        // explicit delete.
        task->setAutoDelete(false);
        QSignalSpy finished(task, &FileNetworkTask::finished);
        task->start();
        const bool ok = waitFinished(finished, 120000);
        QVERIFY2(ok, qPrintable(task->errorString()));
        delete task;
        // More than one recorded upload is expected exactly when the size is above 104857600, so
        // the small file must also not be split.
        QCOMPARE(fx->uploads().size() > 1, size > 104857600);
        QCOMPARE(serverHash("/" + name), fileHash(local));
    }
};

ZELVORA_TEST_MAIN(TestFbTlsUploads)
#include "tst_fb_tls_uploads.moc"
