// The desktop keyring backend (QtKeychain over the Secret Service) against
// a stand-in service on the test's own session bus
// (tests/support/fake-secret-service.cpp): a token stored, read back,
// replaced and removed; and, once no service answers, the store's notice
// that secrets stay in the applet's files.
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "client/utils/keychain-backend.h"
#include "client/utils/secret-store.h"
#include "tests/support/qt-test-main.h"

namespace {

const char kService[] = "zelvora-test";
const char kKey[] = "token of u on http://127.0.0.1:1";

std::unique_ptr<SecretStore> keyringStore()
{
    return std::make_unique<SecretStore>(std::make_unique<KeychainBackend>(kService));
}

} // namespace

class TestKeychainBackend : public QObject
{
    Q_OBJECT
private:
    QProcess service;
    QByteArray serviceOutput;

    // What the stand-in reported so far ("stored ...", "deleted ...").
    const QByteArray &reported()
    {
        serviceOutput += service.readAllStandardOutput();
        return serviceOutput;
    }

    bool writeVerified(SecretStore &store, const QString &value)
    {
        int result = -1;
        QObject context;
        store.writeVerified(kKey, value, &context, [&result](bool ok) { result = ok; });
        return QTest::qWaitFor([&result] { return result != -1; }, 10000) && result == 1;
    }

private slots:
    void initTestCase()
    {
        // The desktop's own keyring choice (KWallet on Plasma) is not the one under test.
        for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION"})
            qunsetenv(name);
        service.start(qEnvironmentVariable("FAKE_SECRET_SERVICE"), QStringList());
        QVERIFY(service.waitForStarted());
        const bool ready = QTest::qWaitFor([this] {
            service.waitForReadyRead(50);
            return reported().contains("ready") || service.state() == QProcess::NotRunning;
        }, 10000);
        if (!ready || !reported().contains("ready"))
            QSKIP("no session bus of the test's own (dbus-run-session) for the stand-in keyring");
    }
    void cleanupTestCase()
    {
        service.terminate();
        service.waitForFinished(5000);
    }

    void storesReadsReplacesAndRemovesATokenInTheKeyring()
    {
        auto store = keyringStore();
        QVERIFY(store->hasKeyring());
        QVERIFY(!store->unencrypted());
        QString value;
        QCOMPARE(store->readNow(kKey, &value), SecretStore::Status::NotFound);

        QVERIFY(writeVerified(*store, "first-token"));
        QVERIFY2(reported().contains(QByteArray("user=") + kKey), reported().constData());
        QCOMPARE(store->readNow(kKey, &value), SecretStore::Status::Ok);
        QCOMPARE(value, QString("first-token"));
        // Written again, the key names the new value alone.
        QVERIFY(writeVerified(*store, "second-token"));
        QCOMPARE(store->readNow(kKey, &value), SecretStore::Status::Ok);
        QCOMPARE(value, QString("second-token"));

        store->remove(kKey);
        store->settle();
        QVERIFY2(reported().contains("deleted"), reported().constData());
        QCOMPARE(store->readNow(kKey, &value), SecretStore::Status::NotFound);
    }

    void withoutAServiceTheStoreFallsBackOnce()
    {
        service.terminate();
        QVERIFY(service.waitForFinished(5000));
        auto store = keyringStore();
        QSignalSpy unencrypted(store.get(), &SecretStore::unencryptedStorage);
        QVERIFY(!store->hasKeyring());
        QVERIFY(store->unencrypted());
        QVERIFY(!store->hasKeyring());
        QCOMPARE(unencrypted.count(), 1);
    }
};

ZELVORA_TEST_MAIN(TestKeychainBackend)
#include "tst_keychain_backend.moc"
