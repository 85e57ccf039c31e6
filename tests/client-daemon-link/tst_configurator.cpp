// The configurator's choice of directories: first run, the ini file and its
// legacy name, the data-directory override, a preconfigured directory.
#include <QDir>
#include <QFile>
#include <QTest>

#include "client/core/first-run-data-dir.h"
#include "client/services/configurator.h"
#include "client/services/url-scheme.h"
#include "client/utils/registry.h"
#include "link-test-env.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/read-file.h"
#include "tests/support/recording-prompts.h"

namespace {

// Checks which data and worktree directories a Configurator settles on, and what it leaves on disk
// while doing so. Each test builds its own LinkTestEnv; those about directories then point
// zelvora_config_CONF_DIR at a config folder, construct a Configurator, call checkInit() and
// compare the results. The variable has to be set before checkInit(), and since the environment
// belongs to the whole process, each of these tests unsets it again so that the next one starts
// clean.
constexpr QFile::Permissions kOthersOrGroup = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
    | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// Replaces the whole content of a file. A failing QVERIFY returns from this helper only, so the
// calling test goes on with its next line.
void writeFile(const QString &path, const QByteArray &data)
{
    // QFile creates the file but not its parent folders, so open() would fail for a path such as
    // Mixed/id in a new home.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

class TestConfigurator : public QObject
{
    Q_OBJECT
private slots:
    // The applet's first run: the data folder is the XDG one; libraries
    // still go into the home folder.
    void firstRunChoosesTheXdgDataDir()
    {
        LinkTestEnv env;
        const QString config = env.path("fresh-config");
        qputenv("zelvora_config_CONF_DIR", config.toUtf8());
        Configurator c;
        // The chooser has to be in place before checkInit(), the call that settles the
        // directories.
        c.setDataDirChooser(&makeFirstRunDataDir);
        c.checkInit();
        const QString home = QDir::homePath();
        QVERIFY(c.firstUse());
        QCOMPARE(c.drovikDir(), env.xdgDataDir());
        QCOMPARE(c.worktreeDir(), home);
        // One line, no line end, read back the same.
        QCOMPARE(readFile(QDir(config).filePath("zelvora.ini")), c.drovikDir().toUtf8());
        // No chooser is set this time, so the directory can only come from the ini that the first
        // Configurator wrote.
        Configurator again;
        again.checkInit();
        QVERIFY(!again.firstUse());
        QCOMPARE(again.drovikDir(), c.drovikDir());
        qunsetenv("zelvora_config_CONF_DIR");
    }

    void legacyIniIsRenamedAndOverrideWins()
    {
        LinkTestEnv env;
        qputenv("zelvora_config_CONF_DIR", env.configDir.toUtf8());
        // The second line is there to be ignored: drovikDir() must equal the first line alone,
        // without "\nextra".
        writeFile(QDir(env.configDir).filePath("drovik.ini"), env.dataDir.toUtf8() + "\nextra");
        Configurator c;
        c.checkInit();
        QVERIFY(!QFile::exists(QDir(env.configDir).filePath("drovik.ini")));
        QCOMPARE(c.drovikDir(), env.dataDir);
        QCOMPARE(c.worktreeDir(), env.worktreeDir);
        QVERIFY(!c.firstUse());

        const QString other = env.path("other-data");
        QDir().mkpath(other);
        // The config folder from the first half is still in force and leads to env.dataDir, so
        // getting the other folder shows that the variable wins.
        qputenv("DROVIK_DATA_DIR", other.toUtf8());
        Configurator overridden;
        overridden.checkInit();
        QCOMPARE(overridden.drovikDir(), other);
        qunsetenv("DROVIK_DATA_DIR");
        qunsetenv("zelvora_config_CONF_DIR");
    }

    void preconfiguredDirectoryWithTilde()
    {
        LinkTestEnv env;
        qputenv("zelvora_config_CONF_DIR", env.path("pre-config").toUtf8());
        // The entry must exist before checkInit() runs; add() answers 0 when it was stored.
        QCOMPARE(RegElement(HKEY_CURRENT_USER, preconfigureKeyPath(), "PreconfigureDirectory",
                            QStringLiteral("~/Sync")).add(), 0);
        Configurator c;
        c.checkInit();
        // With a home of /h, "~/Sync" gives the worktree /h/Sync and the data folder
        // /h/Sync/.zelvora_data.
        const QString sync = QDir(QDir::homePath()).filePath("Sync");
        QCOMPARE(c.drovikDir(), QDir(sync).filePath(".zelvora_data"));
        QCOMPARE(c.worktreeDir(), sync);
        QVERIFY(QFileInfo(QDir(sync).filePath("zelvora")).isDir());
        qunsetenv("zelvora_config_CONF_DIR");
    }

    // The daemon makes its data folder user-only and fills it: a zelvora.ini
    // (or --data-dir) naming a folder that is not the client's is refused.
    void dataFolderMustBeTheClients_data()
    {
        // "~" stands for the test's home folder, "^" for the folder above it.
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("home") << QString("~") << false;
        QTest::newRow("home with a trailing slash") << QString("~/") << false;
        QTest::newRow("root") << QString("/") << false;
        QTest::newRow("above home") << QString("^") << false;
        QTest::newRow("the user's files") << QString("~/Documents") << false;
        // One file name that could be the client's does not make a folder of user files
        // acceptable.
        QTest::newRow("the user's files and a stray id") << QString("~/Mixed") << false;
        // The test makes the home folder current, so this names an existing folder and is still
        // refused.
        QTest::newRow("relative") << QString("Documents") << false;
        QTest::newRow("empty") << QString("~/fresh") << true;
        // This folder also holds notes.txt; an extra file beside config.db does not rule it out.
        QTest::newRow("the daemon's") << QString("~/zelvora_data") << true;
    }

    void dataFolderMustBeTheClients()
    {
        LinkTestEnv env;
        QFETCH(QString, named);
        QFETCH(bool, accepted);
        QString dataDir = named;
        dataDir.replace("~", QDir::homePath()).replace("^", QFileInfo(QDir::homePath()).path());
        writeFile(QDir::homePath() + "/Documents/report.txt", "mine");
        writeFile(QDir::homePath() + "/Mixed/report.txt", "mine");
        writeFile(QDir::homePath() + "/Mixed/id", "0123");
        QDir().mkpath(QDir::homePath() + "/fresh");
        writeFile(QDir::homePath() + "/zelvora_data/config.db", "db");
        writeFile(QDir::homePath() + "/zelvora_data/notes.txt", "the daemon's own folder");
        const QString config = QDir::homePath() + "/cfg";
        qputenv("zelvora_config_CONF_DIR", config.toUtf8());
        writeFile(config + "/zelvora.ini", dataDir.toUtf8());
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(QDir::homePath());
        // An expected message that never arrives fails the test, so this also checks that the
        // refusal is logged. One is enough: the second Configurator reports through its prompts.
        if (!accepted)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("cannot be used"));
        Configurator c;
        c.checkInit();
        // The applet's configurator tells the user instead, and ends.
        RecordingPrompts prompts;
        Configurator shown(&prompts);
        shown.checkInit();
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the changed folder and variable to the next row.
        QDir::setCurrent(cwd);
        qunsetenv("zelvora_config_CONF_DIR");
        QCOMPARE(c.drovikDir(), accepted ? dataDir : QString());
        const QStringList fatal = prompts.texts("fatal");
        QCOMPARE(fatal.size(), accepted ? 0 : 1);
        // Accepted rows have an empty list, and the short circuit keeps first() from being called
        // on it.
        QVERIFY(accepted || fatal.first().contains("cannot be used"));
    }

    // Like the rest of the client's files, user-only.
    void iniAndConfigFolderAreUserOnly()
    {
        LinkTestEnv env;
        const QString config = env.path("new-config");
        qputenv("zelvora_config_CONF_DIR", config.toUtf8());
        Configurator c;
        c.setDataDirChooser(&makeFirstRunDataDir);
        c.checkInit();
        qunsetenv("zelvora_config_CONF_DIR");
        // Only group and other bits are compared: mode 0700 leaves nothing after the mask, while
        // 0750 would leave ReadGroup and ExeGroup and fail.
        QCOMPARE(QFileInfo(config).permissions() & kOthersOrGroup, QFile::Permissions());
        QCOMPARE(QFileInfo(config + "/zelvora.ini").permissions() & kOthersOrGroup, QFile::Permissions());
    }

    void urlHandlerCommand()
    {
        LinkTestEnv env;
        Configurator::installCustomUrlHandler();
        QFile entry(urlSchemeDesktopFile());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QByteArray text = entry.readAll();
        // The line ends on both sides make this match a whole line, not part of a longer one.
        QVERIFY(text.contains("\nMimeType=x-scheme-handler/drovik;\n"));
        // The quotes keep a program path with spaces together as one argument; %u is the desktop
        // entry code for a single URL.
        QVERIFY2(text.contains("Exec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\" -f %u"),
                 text.constData());
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestConfigurator)
#include "tst_configurator.moc"
