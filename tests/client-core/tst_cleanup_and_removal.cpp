// Deleting the client's folders: the clean-up after a moved configuration
// directory, and the uninstaller's removal of user data. Neither may ever
// remove a folder that is not the client's own.
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "client/core/post-restart-cleanup.h"
#include "client/core/uninstall-dialog.h"
#include "client/core/user-data-removal.h"
#include "core-test-env.h"

namespace {

QString makeDir(const QString &path)
{
    QDir().mkpath(path + "/sub");
    QFile file(path + "/sub/f");
    file.open(QIODevice::WriteOnly);
    return path;
}

// Runs the dialog's own loop as the uninstall flow does; clicks `button`.
int runDialog(const char *button)
{
    UninstallHelperDialog dialog(nullptr);
    dialog.show();
    QTimer::singleShot(0, &dialog, [&dialog, button] {
        dialog.findChild<QPushButton *>(button)->click();
    });
    return QCoreApplication::exec();
}

} // namespace

class TestCleanupAndRemoval : public QObject
{
    Q_OBJECT
private slots:
    void cleanupPayload_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("unset") << QByteArray() << QStringList();
        QTest::newRow("empty array") << QByteArray("[]") << QStringList();
        QTest::newRow("not json") << QByteArray("{oops") << QStringList();
        QTest::newRow("not an array") << QByteArray(R"({"a":1})") << QStringList();
        QTest::newRow("cleaned and trimmed") << QByteArray("[\" /a/b/../zelvora_data \", \"\", 5, \"/x//y/\"]")
                                             << QStringList{"/a/zelvora_data", "/x/y"};
    }
    void cleanupPayload()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QStringList, paths);
        if (payload.isNull())
            qunsetenv("ZELVORA_POST_RESTART_CLEANUP");
        else
            qputenv("ZELVORA_POST_RESTART_CLEANUP", payload);
        QCOMPARE(readPostRestartCleanupPaths(), paths);
        QVERIFY(!qEnvironmentVariableIsSet("ZELVORA_POST_RESTART_CLEANUP"));
    }

    void removesOnlyMigratedFolders()
    {
        CoreTestEnv env;
        const QString old = makeDir(env.path("old/zelvora_config"));
        const QString oldData = makeDir(env.path("old/.zelvora_data"));
        const QString active = makeDir(env.path("new/zelvora_config"));
        const QString foreign = makeDir(env.path("old/documents"));
        const QString relative = QDir(env.path(".")).relativeFilePath(old);
        const QStringList kept = removeMigratedDirectories(
            {old + "/", oldData, active, foreign, relative, env.path("gone/zelvora_data")}, active,
            env.path("new/zelvora_data"));
        QVERIFY(kept.isEmpty());
        QVERIFY(!QFileInfo::exists(old));
        QVERIFY(!QFileInfo::exists(oldData));
        QVERIFY(QFileInfo(active + "/sub/f").exists());
        QVERIFY(QFileInfo(foreign + "/sub/f").exists());
    }

    void migratedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("migrated");
        for (const char *name : {".zelvora_config", ".zelvora_data", "zelvora_config", "zelvora_data"})
            QTest::newRow(name) << QString(name) << true;
        for (const char *name : {"Zelvora_data", "zelvora", "zelvora_data2", ""})
            QTest::newRow(name) << QString(name) << false;
    }
    void migratedNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, migrated);
        QCOMPARE(isMigratedDirectoryName(name), migrated);
    }

    void removableUserDataDirs()
    {
        CoreTestEnv env;
        QVERIFY(!isRemovableUserDataDir("/"));
        QVERIFY(!isRemovableUserDataDir(env.home()));
        QVERIFY(!isRemovableUserDataDir(env.home() + "/"));
        QVERIFY(!isRemovableUserDataDir(env.path(".")));  // holds the home folder
        QVERIFY(!isRemovableUserDataDir("zelvora_config"));
        QVERIFY(isRemovableUserDataDir(env.home() + "/zelvora_config"));
    }

    void noLeavesEverything()
    {
        CoreTestEnv env;
        const QString config = makeDir(env.home() + "/zelvora_config");
        QCOMPARE(runDialog("mNoBtn"), 0);
        QVERIFY(QFileInfo(config + "/sub/f").exists());
    }

    void yesRemovesConfigAndDataButNotWorktrees()
    {
        CoreTestEnv env;
        const QString config = makeDir(env.home() + "/zelvora_config");
        const QString data = makeDir(env.home() + "/zelvora_data");
        const QString library = makeDir(env.home() + "/zelvora");
        QFile(data + "/repo.db").open(QIODevice::WriteOnly);
        QFile ini(config + "/zelvora.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(data.toUtf8());
        ini.close();
        QCOMPARE(runDialog("mYesBtn"), 0);
        QVERIFY(!QFileInfo::exists(config));
        QVERIFY(!QFileInfo::exists(data));
        QVERIFY(QFileInfo(library + "/sub/f").exists());
    }

    void dataWithoutRepoDbStays()
    {
        CoreTestEnv env;
        const QString config = makeDir(env.home() + "/zelvora_config");
        const QString data = makeDir(env.home() + "/zelvora_data");
        QFile ini(config + "/zelvora.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(data.toUtf8());
        ini.close();
        removeUserData();
        QVERIFY(!QFileInfo::exists(config));
        QVERIFY(QFileInfo(data + "/sub/f").exists());
    }

    void configOverrideNamingHomeIsRefused()
    {
        CoreTestEnv env;
        makeDir(env.home() + "/keep");
        qputenv("zelvora_config_CONF_DIR", env.home().toUtf8());
        removeUserData();
        qunsetenv("zelvora_config_CONF_DIR");
        QVERIFY(QFileInfo(env.home() + "/keep/sub/f").exists());
    }
};

QTEST_MAIN(TestCleanupAndRemoval)
#include "tst_cleanup_and_removal.moc"
