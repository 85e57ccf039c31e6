/*
 * Checks how the client picks its folders. The configuration folder comes from an environment
 * variable if that is set, then from a stored override, then from the default under the XDG
 * configuration folder. Folders for logs, caches and libraries follow from the configuration and
 * data folders, and the data folder itself is read from the first line of an ini file. Environment
 * and settings belong to the whole process, so the tests first move HOME and the settings store
 * into a temporary folder, and reset the variable and both overrides before each test.
 */
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "client/utils/config-dir.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/write-file.h"

namespace {

// The variable that outranks the stored override; init() unsets it.
const char kEnv[] = "zelvora_config_CONF_DIR";

// Reads the settings directly, so a test sees what was really stored and not what the getters make
// of it. An invalid QVariant means that the key is absent, which is different from an empty text.
QVariant storedPath(const char *key)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "zelvora", "zelvora Client");
    return settings.value(QStringLiteral("Paths/") + key);
}

} // namespace

class TestConfigDir : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void normalize_data();
    void normalize();
    void environmentWins_data();
    void environmentWins();
    void overrideAndDefault();
    void foldersBesideTheConfiguration_data();
    void foldersBesideTheConfiguration();
    void wizardOverride();
    void findConfigDir();
    void dataDirFromIni_data();
    void dataDirFromIni();

private:
    QTemporaryDir mRoot; // HOME and the settings store live in here
};

void TestConfigDir::initTestCase()
{
    QVERIFY(mRoot.isValid());
    // Has to happen before settings are first used: QSettings finds its file through
    // XDG_CONFIG_HOME, and the tests would otherwise write to the user's own settings.
    qputenv("HOME", QFile::encodeName(mRoot.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(mRoot.filePath("xdg")));
}

void TestConfigDir::init()
{
    qunsetenv(kEnv);
    // An empty override removes the stored key, so a test starts with the defaults.
    setConfigDirOverride(QString());
    setWizardDownloadDirOverride(QString());
}

void TestConfigDir::normalize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("normalized");
    const QString cwd = QDir::currentPath();
    // Empty or blank text stays empty and does not turn into the current folder, since "" means
    // that no folder is given. A relative path is completed with the current folder, and "/" keeps
    // its only separator.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank") << "  \t " << "";
    QTest::newRow("trailing separators and blanks") << "  /data/conf//  " << "/data/conf";
    QTest::newRow("dot parts") << "/data/./a/../conf" << "/data/conf";
    QTest::newRow("relative") << "rel/conf/" << cwd + "/rel/conf";
    QTest::newRow("root") << "/" << "/";
}

void TestConfigDir::normalize()
{
    QFETCH(QString, path);
    QFETCH(QString, normalized);
    QCOMPARE(normalizeDirPath(path), normalized);
}

void TestConfigDir::environmentWins_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("configDir");
    QTest::newRow("absolute") << QByteArray("/srv/conf/") << "/srv/conf";
    QTest::newRow("relative") << QByteArray("conf/../other") << QDir::currentPath() + "/other";
    // A variable that is set but empty still wins: the result is "" and not the stored override.
    QTest::newRow("empty") << QByteArray("") << "";
    QTest::newRow("UTF-8") << QString::fromUtf8("/srv/Grüße").toUtf8() << QString::fromUtf8("/srv/Grüße");
}

void TestConfigDir::environmentWins()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, configDir);
    // Stored so that the variable has something to beat. If it were ignored, the result would be
    // /stored/override.
    setConfigDirOverride("/stored/override");
    qputenv(kEnv, value);
    QCOMPARE(getConfigDir(), configDir);
}

void TestConfigDir::overrideAndDefault()
{
    const QString xdgConfig = mRoot.filePath("xdg");
    QCOMPARE(defaultConfigDir(), xdgConfig + "/zelvora");
    QCOMPARE(getConfigDir(), defaultConfigDir());

    setConfigDirOverride("  /moved/conf//  ");
    // The path is trimmed and tidied before it is stored, so "  /moved/conf//  " is already
    // /moved/conf in the settings.
    QCOMPARE(storedPath("configDirOverride").toString(), QString("/moved/conf"));
    QCOMPARE(getConfigDirOverride(), QString("/moved/conf"));
    QCOMPARE(getConfigDir(), QString("/moved/conf"));

    // Storing the default is the same as storing nothing.
    setConfigDirOverride(xdgConfig + "/zelvora/");
    // /moved/conf was stored just before, so the missing key also shows that setting the default
    // removes an older override. The trailing slash does not hide that it is the default.
    QVERIFY(!storedPath("configDirOverride").isValid());
    QCOMPARE(getConfigDir(), defaultConfigDir());

    setConfigDirOverride("/moved/conf");
    setConfigDirOverride("");
    QVERIFY(!storedPath("configDirOverride").isValid());
}

// The default folders put logs and caches in the XDG state and cache
// folders and libraries in the home folder; folders named elsewhere keep
// them inside or beside themselves, as before.
void TestConfigDir::foldersBesideTheConfiguration_data()
{
    QTest::addColumn<QByteArray>("stateHome");
    QTest::addColumn<QByteArray>("cacheHome");
    QTest::addColumn<QString>("configDir");
    QTest::addColumn<QString>("dataDir");
    QTest::addColumn<QString>("logs");
    QTest::addColumn<QString>("cache");
    QTest::addColumn<QString>("worktree");
    const QString home = mRoot.path();
    const QString defConfig = mRoot.filePath("xdg") + "/zelvora";
    QTest::newRow("defaults, XDG set") << QByteArray("/st") << QByteArray("/ca") << defConfig
                                       << home + "/.local/share/zelvora" << "/st/zelvora/logs" << "/ca/zelvora"
                                       << home;
    // The XDG rules accept absolute paths only, so "st" and the empty value count as unset and the
    // folders under the home folder are used.
    QTest::newRow("defaults, relative XDG ignored")
        << QByteArray("st") << QByteArray("") << defConfig << home + "/.local/share/zelvora"
        << home + "/.local/state/zelvora/logs" << home + "/.cache/zelvora" << home;
    // With named folders the XDG values play no part. Logs go into the configuration folder, the
    // cache is the data folder itself, and libraries go to its parent: /srv/lib/data gives
    // /srv/lib.
    QTest::newRow("named folders") << QByteArray("/st") << QByteArray("/ca") << "/srv/conf"
                                   << "/srv/lib/data" << "/srv/conf/logs" << "/srv/lib/data" << "/srv/lib";
}

void TestConfigDir::foldersBesideTheConfiguration()
{
    QFETCH(QByteArray, stateHome);
    QFETCH(QByteArray, cacheHome);
    QFETCH(QString, configDir);
    QFETCH(QString, dataDir);
    qputenv("XDG_STATE_HOME", stateHome);
    qputenv("XDG_CACHE_HOME", cacheHome);
    // A value from the surrounding session could change the default data folder, which the first
    // two rows expect under .local/share.
    qunsetenv("XDG_DATA_HOME");
    // QTEST compares with the column of the given name. Logs depend on the configuration folder
    // alone, cache and libraries on the data folder alone.
    QTEST(logsDirFor(configDir), "logs");
    QTEST(cacheDirFor(dataDir), "cache");
    QTEST(worktreeDirFor(dataDir), "worktree");
    // init() does not reset these two, so they are removed here.
    qunsetenv("XDG_STATE_HOME");
    qunsetenv("XDG_CACHE_HOME");
}

void TestConfigDir::wizardOverride()
{
    QCOMPARE(getWizardDownloadDirOverride(), QString());
    setWizardDownloadDirOverride(defaultConfigDir()); // no default to compare with
    QCOMPARE(storedPath("wizardDownloadDirOverride").toString(), defaultConfigDir());
    setWizardDownloadDirOverride("/libs/x/");
    QCOMPARE(getWizardDownloadDirOverride(), QString("/libs/x"));
    // A blank text counts as empty and removes the stored path.
    setWizardDownloadDirOverride(" ");
    QVERIFY(!storedPath("wizardDownloadDirOverride").isValid());
}

void TestConfigDir::findConfigDir()
{
    // A known value in the output, to show that a failed search leaves it alone.
    QString found = "untouched";
    qputenv(kEnv, QFile::encodeName(mRoot.filePath("missing")));
    // The leading :: is needed because this test has the same name as the function, and the member
    // would hide it.
    QCOMPARE(::findConfigDir(&found), -1);
    QCOMPARE(found, QString("untouched"));

    qputenv(kEnv, QFile::encodeName(mRoot.path()));
    QCOMPARE(::findConfigDir(&found), 0);
    QCOMPARE(found, mRoot.path());
}

void TestConfigDir::dataDirFromIni_data()
{
    QTest::addColumn<bool>("writeIni");
    QTest::addColumn<QByteArray>("firstLine"); // "@" stands for the data folder
    QTest::addColumn<bool>("withRepoDb");
    QTest::addColumn<int>("result");
    QTest::newRow("no ini") << false << QByteArray() << true << -1;
    QTest::newRow("empty ini") << true << QByteArray() << true << -1;
    // The folder on the second line is a valid one, yet the result is -1: an empty first line is
    // not skipped.
    QTest::newRow("empty first line") << true << QByteArray("\n@") << true << -1;
    QTest::newRow("folder without repo.db") << true << QByteArray("@") << false << -1;
    QTest::newRow("data folder") << true << QByteArray("@") << true << 0;
    // The line ends in "\r\n", so the carriage return must not become part of the path, and the
    // second line is ignored.
    QTest::newRow("only first line counts") << true << QByteArray("@\r\n/elsewhere\n") << true << 0;
}

void TestConfigDir::dataDirFromIni()
{
    QFETCH(bool, writeIni);
    QFETCH(QByteArray, firstLine);
    QFETCH(bool, withRepoDb);
    QFETCH(int, result);
    QTemporaryDir conf;
    QTemporaryDir data;
    // The name goes beyond ASCII, so the test also fails if the ini file is not read as UTF-8.
    const QString dataDir = data.filePath(QString::fromUtf8("drovik-Grüße"));
    QVERIFY(QDir().mkpath(dataDir));
    // The folder itself exists in every row; repo.db inside it is what makes it count as a data
    // folder.
    if (withRepoDb)
        writeFile(dataDir + "/repo.db", "");
    if (writeIni)
        writeFile(conf.filePath("zelvora.ini"), QByteArray(firstLine).replace("@", dataDir.toUtf8()));

    QString found;
    QCOMPARE(readDataDirFromIni(conf.path(), &found), result);
    // On failure the output stays empty, even when the ini file named an existing folder.
    QCOMPARE(found, result == 0 ? dataDir : QString());
}

ZELVORA_TEST_GUILESS_MAIN(TestConfigDir)
#include "tst_config_dir.moc"
