// The process-wide network parts: the certificate store and its file, the
// question about an untrusted certificate, the TLS settings, the watched managers and the one proxy retry, and the
// network-status detector.
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>
#include <sqlite3.h>

#include "client/services/cert-trust-prompt.h"
#include "client/services/certs-manager.h"
#include "client/services/network-manager.h"
#include "client/services/network-status-detector.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-prompts.h"

namespace {

// A self-signed certificate made with the openssl tool.
QSslCertificate makeCert(const QString &dir, const QString &name)
{
    const QString cert = dir + "/" + name + ".pem";
    // The key is written without a passphrase, so the tool has nothing to ask and execute() can
    // wait for its end. A fresh key is made per call, which makes two certificates differ in more
    // than their names.
    QProcess::execute("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-days", "2", "-subj", "/CN=" + name, "-keyout", dir + "/" + name + ".key",
                                  "-out", cert});
    // If the tool is missing or fails there is no file to read, and value(0) gives a null
    // certificate instead of reading past an empty list. initTestCase() checks for that.
    return QSslCertificate::fromPath(cert).value(0);
}

// Runs SQL on its own connection, so the file is seen as it is and not through CertsManager.
// Columns are joined with '|' and NULL becomes an empty text. A failing statement gives an empty
// list, and a statement without a result, such as the INSERT below, gives one too.
QStringList rows(const QString &db, const char *sql)
{
    sqlite3 *handle = nullptr;
    sqlite3_open(db.toUtf8().constData(), &handle);
    QStringList out;
    sqlite3_exec(
        handle, sql,
        [](void *data, int n, char **values, char **) {
            // The callback cannot capture, as SQLite takes a plain function pointer; the list
            // comes in through the data argument. Returning 0 makes SQLite go on to the next row.
            QStringList row;
            for (int i = 0; i < n; ++i)
                row << QString::fromUtf8(values[i] ? values[i] : "");
            static_cast<QStringList *>(data)->append(row.join('|'));
            return 0;
        },
        &out, nullptr);
    sqlite3_close(handle);
    return out;
}

} // namespace

// CertsManager is built anew in the tests, but NetworkManager, CertTrustPrompt and
// NetworkStatusDetector are single instances for the whole process. Tests on those compare with a
// starting count, put the proxy back or use other hosts, so that they do not depend on each other.
class TestNetworkParts : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir dir;
    QSslCertificate a, b;
    RecordingPrompts prompts;

private slots:
    void initTestCase()
    {
        a = makeCert(dir.path(), "a");
        b = makeCert(dir.path(), "b");
        QVERIFY(!a.isNull() && !b.isNull());
    }
    // The recorder is shared, so lines from an earlier test are thrown away before the next one
    // counts its own.
    void init() { prompts.takeLines(); }

    void certificateKeys_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("found");
        QTest::newRow("same server, other path") << "https://s.example.org:8443/x/" << "https://s.example.org:8443/a/b"
                                                 << true;
        QTest::newRow("no port") << "https://s.example.org:8443/x/" << "https://s.example.org/" << false;
        QTest::newRow("other scheme") << "https://s.example.org/" << "http://s.example.org/" << false;
        QTest::newRow("default port written out") << "https://s.example.org/" << "https://s.example.org:443/"
                                                  << false;
    }
    void certificateKeys()
    {
        QTemporaryDir data;
        CertsManager store(prompts);
        QCOMPARE(store.start(data.path()), 0);
        QFETCH(QString, saved);
        store.saveCertificate(QUrl(saved), a);
        QFETCH(QString, asked);
        QFETCH(bool, found);
        QCOMPARE(!store.getCertificate(QUrl(asked)).isNull(), found);
    }

    void certificateFile()
    {
        QTemporaryDir data;
        const QString db = data.filePath("certs.db");
        {
            // The inner block destroys this store before the checks on the file, so the reloaded
            // store further down can know the certificates only from disk.
            CertsManager store(prompts);
            QCOMPARE(store.start(data.path()), 0);
            // SQLite makes an index with such a name by itself for a PRIMARY KEY or UNIQUE
            // constraint. Its presence shows that the table has one.
            QCOMPARE(rows(db, "SELECT name FROM sqlite_master"), QStringList({"Certs", "sqlite_autoindex_Certs_1"}));
            store.saveCertificate(QUrl("https://s.example.org:8443/x/"), a);
            store.saveCertificate(QUrl("https://s.example.org:8443/y/"), b);
        }
        rows(db, "INSERT INTO Certs VALUES ('https://bad.example.org', 'not a certificate')");
        // Two rows: the damaged one put in by hand and the one for the two saves. Sorted by
        // address, "bad" comes before "s", so last() is the real certificate.
        const QStringList stored = rows(db, "SELECT url, cert FROM Certs ORDER BY url");
        QCOMPARE(stored.size(), 2);
        const QStringList row = stored.last().split('|');
        QCOMPARE(row[0], QString("https://s.example.org:8443"));
        // The column holds the whole PEM text encoded once more as Base64, on one line. Base64 has
        // no '|', so splitting the row at that sign is reliable.
        QCOMPARE(QByteArray::fromBase64(row[1].toLatin1()), b.toPem());
        QVERIFY(!row[1].contains('\n'));
        CertsManager reloaded(prompts);
        QCOMPARE(reloaded.start(data.path()), 0);
        QCOMPARE(reloaded.getCertificate(QUrl("https://s.example.org:8443")), b);
        // A row that cannot be read as a certificate is passed over: start() still returns 0, the
        // good row is loaded and the user is not bothered.
        QVERIFY(reloaded.getCertificate(QUrl("https://bad.example.org")).isNull());
        QVERIFY(prompts.lines().isEmpty());
    }

    void unopenableFileIsFatal()
    {
        QTemporaryDir data;
        QVERIFY(QDir().mkpath(data.filePath("certs.db"))); // a folder where the file should be
        CertsManager store(prompts);
        // The recording prompts just note the fatal message, so the test can go on to check both
        // the return value and the text.
        QCOMPARE(store.start(data.path()), -1);
        QCOMPARE(prompts.lines(), QStringList{"fatal(failed to open certs database)"});
    }

    // Without a dialog of the applet's the question goes through the user
    // prompts; only a Yes lets the certificate through (for this run: there
    // is no applet's store to remember it in).
    void certificateQuestion_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("yes");
        // The two rows use different hosts because the prompt is one instance for the process and
        // a Yes lasts for the run.
        QTest::newRow("no") << "https://no.example.org/" << false;
        QTest::newRow("yes") << "https://yes.example.org/" << true;
    }
    void certificateQuestion()
    {
        QFETCH(QString, url);
        QFETCH(bool, yes);
        CertTrustPrompt *trust = CertTrustPrompt::instance();
        // An empty asker takes away a dialog that may have been set, which sends the question to
        // the user prompts.
        trust->setAsker({});
        ScopedUserPrompts inUse(prompts);
        prompts.answer = yes;
        QList<bool> answers;
        trust->ask(QUrl(url), a, "self-signed", this, [&](bool accepted) { answers << accepted; });
        // Waits for the callback, which may come after ask() has returned. The callback writes to
        // the local list, so it must have run before the test ends.
        QTRY_COMPARE(answers, QList<bool>{yes});
        const QStringList questions = prompts.texts("detailedYesOrNo");
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.first().contains("not trusted, proceed anyway?"), qPrintable(questions.first()));
        QVERIFY(prompts.details().first().startsWith("self-signed\nSHA-256 fingerprint: "));
        // The answer has to be remembered as well as reported: after a Yes the same address and
        // certificate count as trusted, after a No they do not.
        QCOMPARE(trust->isTrusted(QUrl(url), a), yes);
    }

    void tlsSettings()
    {
        // Called for its effect: the settings checked below are the process-wide defaults, which
        // have to be in place once the instance exists.
        NetworkManager::instance();
        const QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        QCOMPARE(config.protocol(), QSsl::TlsV1_2OrLater);
        QStringList names;
        for (const QSslCipher &cipher : config.ciphers()) {
            names << cipher.name();
            // This is about the key exchange, not the signature. ECDHE-RSA-AES128-GCM-SHA256 uses
            // RSA just to prove the server's identity and stays, while AES128-GCM-SHA256 exchanges
            // the key with RSA and must be gone.
            QVERIFY2(cipher.keyExchangeMethod() != "RSA", qPrintable(cipher.name()));
            QVERIFY2(!cipher.name().contains("DES") && !cipher.name().contains("RC4"), qPrintable(cipher.name()));
        }
        // The loop would also pass on an empty list, so these two names make sure that usable
        // ciphers for TLS 1.2 and 1.3 are left.
        QVERIFY(names.contains("ECDHE-RSA-AES128-GCM-SHA256"));
        QVERIFY(names.contains("TLS_AES_256_GCM_SHA384"));
        QVERIFY(!names.contains("AES128-GCM-SHA256"));
    }

    void watchedManagers()
    {
        NetworkManager *manager = NetworkManager::instance();
        // The instance may already watch other managers, so the test counts from here.
        const int before = manager->watchedCount();
        auto *nam = new QNetworkAccessManager;
        manager->addWatch(nam);
        // Adding the same manager twice must count once.
        manager->addWatch(nam);
        QCOMPARE(manager->watchedCount(), before + 1);
        const QNetworkProxy proxy(QNetworkProxy::HttpProxy, "127.0.0.1", 3128);
        manager->applyProxy(proxy);
        // Lets pending events run before the proxy is read back from the manager.
        QTest::qWait(0);
        QCOMPARE(nam->proxy(), proxy);
        // The manager is deleted without telling the watcher, which has to drop it by itself.
        // Otherwise applyProxy() below would reach a deleted object.
        delete nam;
        QCOMPARE(manager->watchedCount(), before);
        manager->applyProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }

    void oneRetryPerProxy()
    {
        NetworkManager *manager = NetworkManager::instance();
        // Applying a proxy, even the same one, gives back the single retry, so the test does not
        // depend on what ran before.
        manager->applyProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        // Missing proxy credentials are no reason to retry and do not use the retry up: the
        // refused connection after it still gets true. The timeout then gets false because the
        // retry is spent.
        QVERIFY(!manager->shouldRetry(QNetworkReply::ProxyAuthenticationRequiredError));
        QVERIFY(manager->shouldRetry(QNetworkReply::ProxyConnectionRefusedError));
        QVERIFY(!manager->shouldRetry(QNetworkReply::ProxyTimeoutError));
        manager->applyProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QVERIFY(manager->shouldRetry(QNetworkReply::UnknownProxyError));
    }

    void failuresThatCount_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("counts");
        // In the first three rows the other side was reached or the connection had got under way,
        // so they say nothing against the network itself. A missing host, a timeout and a proxy
        // failure do count.
        QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError) << false;
        QTest::newRow("closed by the server") << int(QNetworkReply::RemoteHostClosedError) << false;
        QTest::newRow("handshake") << int(QNetworkReply::SslHandshakeFailedError) << false;
        QTest::newRow("host not found") << int(QNetworkReply::HostNotFoundError) << true;
        QTest::newRow("timeout") << int(QNetworkReply::TimeoutError) << true;
        QTest::newRow("proxy") << int(QNetworkReply::ProxyNotFoundError) << true;
    }
    void failuresThatCount()
    {
        NetworkStatusDetector *detector = NetworkStatusDetector::instance();
        QSignalSpy reset(detector, &NetworkStatusDetector::networkReset);
        QFETCH(int, error);
        // Reported twice to show that failures do not add up: two reports followed by two detect()
        // calls give one networkReset for an error that counts and none for the others.
        detector->setNetworkFailure(QNetworkReply::NetworkError(error));
        detector->setNetworkFailure(QNetworkReply::NetworkError(error));
        QFETCH(bool, counts);
        QCOMPARE(detector->hasFailure(), counts);
        detector->detect();
        detector->detect();
        QCOMPARE(reset.count(), counts ? 1 : 0);
        // The failure must be gone after detect(). The detector is shared, so the next row would
        // otherwise start with it.
        QVERIFY(!detector->hasFailure());
    }
};

ZELVORA_TEST_MAIN(TestNetworkParts)
#include "tst_network_parts.moc"
