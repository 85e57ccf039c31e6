/*
 * Checks where the applet's client id of 40 hex digits comes from: the id file, else plexor.conf,
 * else a fresh random value, which is then saved. Each test gets its own temporary conf and data
 * folders and its own applet installed as gApplet, so test bodies go through gApplet while fatal
 * errors collect in the AppletScope. Files must be written before the first getUniqueClientId()
 * call, because the applet keeps its answer. The last tests cover the default theme and the hooks
 * through which widgets and login fields reach the applet.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "client/core/applet.h"
#include "client/utils/device-info.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/read-file.h"

namespace {

const QString kValidId = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

// A failed QVERIFY here only leaves this helper, and the calling test runs on. The data reaches
// the disk when the local QFile closes on return, so callers can read it back at once.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

bool isHexId(const QString& id)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{40}$"));
    return hex.match(id).hasMatch();
}

// The applet object, set as gApplet, with a fatal-error hook instead of a
// modal box.
struct AppletScope {
    // Members are initialised in declaration order, so the old gApplet is stored before the new
    // applet is built.
    AppletScope() : previous(gApplet), applet(new DrovikApplet)
    {
        gApplet = applet;
        applet->setFatalErrorHandler([this](const QString& text) { fatalErrors << text; });
    }
    // gApplet still points to the applet while its destructor runs. Nested scopes must end in
    // reverse order, or gApplet is left on a deleted object.
    ~AppletScope()
    {
        delete applet;
        gApplet = previous;
    }
    // The handler captures this and the destructor deletes the applet, so a copy would delete it
    // twice.
    AppletScope(const AppletScope&) = delete;
    AppletScope& operator=(const AppletScope&) = delete;

    DrovikApplet* previous;
    DrovikApplet* applet;
    QStringList fatalErrors;
};

// QTest runs init() and cleanup() around each data row too, so no id file or kept id passes from
// one row to the next.
class TestAppletClientId : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void idSources_data();
    void idSources();
    void damagedIdFileIsReplacedWithoutStopping_data();
    void damagedIdFileIsReplacedWithoutStopping();
    void unreadableOrUnwritableIdIsFatalOnce();
    void idIsKeptForTheProcess();
    void colorManagerStartsInDefaultTheme();
    void toolboxReadsThemeAndIdFromApplet();

private:
    QTemporaryDir* mDir = nullptr;
    AppletScope* mApplet = nullptr;
    QString mIdPath;
};

} // namespace

void TestAppletClientId::init()
{
    mDir = new QTemporaryDir;
    QVERIFY(QDir(mDir->path()).mkpath("conf") && QDir(mDir->path()).mkpath("data"));
    mApplet = new AppletScope;
    gApplet->setDirectories(mDir->filePath("conf"), mDir->filePath("data"));
    mIdPath = mDir->filePath("data/id");
}

void TestAppletClientId::cleanup()
{
    delete mApplet;
    delete mDir;
}

void TestAppletClientId::idSources_data()
{
    QTest::addColumn<QByteArray>("idFile");      // null: no id file
    QTest::addColumn<QByteArray>("plexorConf");  // null: no plexor.conf
    QTest::addColumn<QString>("expected");       // empty: a fresh random id

    const QByteArray id = kValidId.toUtf8();
    QTest::newRow("id file") << QByteArray(id + "\nrest\n") << QByteArray() << kValidId;
    QTest::newRow("id file, blanks trimmed") << QByteArray("  " + id + " \r\n") << QByteArray() << kValidId;
    // Forty b's are a well-formed id as well, so this row tests precedence and not the rejection
    // of a bad value.
    QTest::newRow("id file wins over plexor.conf") << id << QByteArray("ID=" + QByteArray(40, 'b')) << kValidId;
    QTest::newRow("plexor.conf, top level") << QByteArray() << QByteArray("ID=" + id + "\n") << kValidId;
    QTest::newRow("plexor.conf, General group")
        << QByteArray() << QByteArray("[General]\nNAME=pc\nID=" + id + "\n") << kValidId;
    QTest::newRow("plexor.conf without id") << QByteArray() << QByteArray("[General]\nNAME=pc\n") << QString();
    QTest::newRow("plexor.conf with a short id") << QByteArray() << QByteArray("ID=abc\n") << QString();
    QTest::newRow("nothing at all") << QByteArray() << QByteArray() << QString();
}

void TestAppletClientId::idSources()
{
    QFETCH(QByteArray, idFile);
    QFETCH(QByteArray, plexorConf);
    QFETCH(QString, expected);
    // Null and empty differ here: a null array creates no file at all.
    if (!idFile.isNull())
        writeFile(mIdPath, idFile);
    if (!plexorConf.isNull())
        writeFile(mDir->filePath("conf/plexor.conf"), plexorConf);

    const QString id = gApplet->getUniqueClientId();
    QVERIFY(mApplet->fatalErrors.isEmpty());
    if (expected.isEmpty())
        QVERIFY2(isHexId(id), qPrintable(id));
    else
        QCOMPARE(id, expected);
    // This includes the rows answered by plexor.conf, so an id taken from there must also be saved
    // to the id file.
    if (idFile.isNull())  // a new id file holds exactly the id, no line end
        QCOMPARE(readFile(mIdPath), id.toUtf8());
}

void TestAppletClientId::damagedIdFileIsReplacedWithoutStopping_data()
{
    QTest::addColumn<QByteArray>("content");
    // Unlike in idSources(), the content is written even when null, which leaves an id file of
    // zero bytes.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short") << QByteArray("abc\n");
    QTest::newRow("too long") << QByteArray(41, 'a');
    QTest::newRow("id on second line") << QByteArray("\n" + kValidId.toUtf8());
}

void TestAppletClientId::damagedIdFileIsReplacedWithoutStopping()
{
    QFETCH(QByteArray, content);
    writeFile(mIdPath, content);
    const QString id = gApplet->getUniqueClientId();
    QVERIFY(mApplet->fatalErrors.isEmpty());
    QVERIFY(!gApplet->inExit());
    QVERIFY2(isHexId(id), qPrintable(id));
    // The damaged content must be gone: the "too long" row starts with 41 digits on disk and must
    // end with the 40 returned.
    QCOMPARE(readFile(mIdPath), id.toUtf8());
}

void TestAppletClientId::unreadableOrUnwritableIdIsFatalOnce()
{
    // A folder named "id" can be neither read nor replaced as a file.
    QVERIFY(QDir(mDir->path()).mkpath("data/id"));
    QCOMPARE(gApplet->getUniqueClientId(), QString());
    QCOMPARE(mApplet->fatalErrors.size(), 1);
    QVERIFY(gApplet->inExit());
    // Once the applet is in exit, a further error must not reach the handler, so the count stays
    // at 1.
    gApplet->errorAndExit("second");
    QCOMPARE(mApplet->fatalErrors.size(), 1);

    // A second applet is needed because the first is already in exit. It is destroyed at the end
    // of this function, before cleanup() deletes the first.
    AppletScope other;  // no data folder at all: the new id cannot be saved
    gApplet->setDirectories(mDir->filePath("conf"), mDir->filePath("missing/data"));
    QCOMPARE(gApplet->getUniqueClientId(), QString());
    QCOMPARE(other.fatalErrors, QStringList{"failed to save client id"});
}

void TestAppletClientId::idIsKeptForTheProcess()
{
    const QString first = gApplet->getUniqueClientId();
    // With the file gone, the same answer can only come from memory, and the second call must not
    // write the file again.
    QVERIFY(QFile::remove(mIdPath));
    QCOMPARE(gApplet->getUniqueClientId(), first);
    QVERIFY(!QFile::exists(mIdPath));
}

void TestAppletClientId::colorManagerStartsInDefaultTheme()
{
    QVERIFY(gApplet->colorManager());
    QCOMPARE(gApplet->colorManager()->getTheme(), 0);
    QCOMPARE(gApplet->colorManager()->getColor(PrimaryBackgroundColor), QStringLiteral("#FFFFFF"));
}

// The common widgets and the device fields of logins reach the applet only
// through the hooks it fills in when it is built.
void TestAppletClientId::toolboxReadsThemeAndIdFromApplet()
{
    QCOMPARE(themeColorManager(), gApplet->colorManager());
    // Must come before the first request for the id, which would otherwise create and keep a
    // random one.
    writeFile(mIdPath, kValidId.toUtf8());
    QCOMPARE(getDeviceInfoParams(QStringLiteral("Desk"), QString()).value(QStringLiteral("device_id")), kValidId);

    delete mApplet;
    // cleanup() deletes this pointer again, which is harmless only when it is null.
    mApplet = nullptr;
    // The hooks must not outlive the applet: without it the colour manager is null and the device
    // id empty.
    QCOMPARE(themeColorManager(), nullptr);
    QCOMPARE(getDeviceInfoParams(QStringLiteral("Desk"), QString()).value(QStringLiteral("device_id")), QString());
}

ZELVORA_TEST_MAIN(TestAppletClientId)
#include "tst_applet_client_id.moc"
