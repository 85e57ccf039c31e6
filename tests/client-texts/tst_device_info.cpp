/*
 * Checks the hash of device fields built from a computer name and a key prefix. The client id is
 * not an argument: it comes from a getter that setClientIdSource stores for later calls. The
 * getter is installed before the first test and cleared after the last, and a test that removes it
 * has to put it back.
 */
#include <QHostInfo>
#include <QTest>

#include "client/utils/device-info.h"
#include "tests/support/qt-test-main.h"

namespace {
const QString kClientId = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
}

class TestDeviceInfo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void fields_data();
    void fields();
    void withoutClientIdSource();
};

// The applet hands over its client-id getter the same way.
void TestDeviceInfo::initTestCase()
{
    setClientIdSource([] { return kClientId; });
}

void TestDeviceInfo::cleanupTestCase()
{
    setClientIdSource({});
}

void TestDeviceInfo::fields_data()
{
    QTest::addColumn<QString>("computerName");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("deviceName");
    QTest::newRow("password login") << "Desk" << "" << "Desk";
    QTest::newRow("single sign-on") << "Desk" << "shib_" << "Desk";
    QTest::newRow("empty name is host name") << "" << "shib_" << QHostInfo::localHostName();
    // Only a truly empty name falls back to the host name; three blanks are passed on untrimmed.
    QTest::newRow("blanks kept") << "   " << "" << "   ";
}

void TestDeviceInfo::fields()
{
    QFETCH(QString, computerName);
    QFETCH(QString, prefix);
    QFETCH(QString, deviceName);
    const QHash<QString, QString> params = getDeviceInfoParams(computerName, prefix);
    const QHash<QString, QString> expected{
        {prefix + "platform", "linux"},
        {prefix + "device_id", kClientId},
        {prefix + "device_name", deviceName},
        {prefix + "client_version", "2.9.2"},
        {prefix + "platform_version", ""},
    };
    QCOMPARE(params, expected);
    QVERIFY(params.contains(prefix + "platform_version")); // sent empty, never left out
}

void TestDeviceInfo::withoutClientIdSource()
{
    setClientIdSource({});
    const QHash<QString, QString> params = getDeviceInfoParams("Desk", "");
    // Restored before the checks, because a failing QCOMPARE leaves the function at once and later
    // tests would run without an id.
    setClientIdSource([] { return kClientId; });
    // value() also gives an empty string for a missing key, so the size shows that no field was
    // dropped.
    QCOMPARE(params.size(), 5);
    QCOMPARE(params.value("device_id"), QString());
}

ZELVORA_TEST_GUILESS_MAIN(TestDeviceInfo)
#include "tst_device_info.moc"
