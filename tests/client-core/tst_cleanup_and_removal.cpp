// Deleting the client's folders: the clean-up after a moved configuration
// directory, and the uninstaller's removal of user data. Neither may ever
// remove a folder that is not the client's own.
#include <QLockFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "client/core/post-restart-cleanup.h"
#include "client/core/running-client-commands.h"
#include "client/core/single-instance.h"
#include "client/core/uninstall-dialog.h"
#include "client/core/user-data-removal.h"
#include "client/utils/config-dir.h"
#include "core-test-env.h"
#include "tests/support/qt-test-main.h"

namespace {

// Builds small folder trees, runs the clean-up or the uninstaller's removal on them, and checks
// which paths are left. The file `sub/f` made here is the probe: a folder counts as untouched
// while it still holds it. Slots that work on the disk each make their own CoreTestEnv, so trees
// do not carry over, but environment variables belong to the whole process and are unset by the
// slot that set them. For the uninstaller, the folders are looked up first and the result is
// handed to the dialog or to the removal.
QString makeDir(const QString &path)
{
    QDir().mkpath(path + "/sub");
    QFile file(path + "/sub/f");
    file.open(QIODevice::WriteOnly);
    return path;
}

// Returns nothing because QVERIFY leaves the enclosing function with a bare `return`. A failure
// here is recorded, but the calling slot carries on.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A configuration folder with its log and a zelvora.ini naming dataDir,
// and a data folder as the daemon leaves it.
void makeClientFolders(const QString &configDir, const QString &dataDir)
{
    writeFile(configDir + "/zelvora.ini", dataDir.toUtf8());
    writeFile(configDir + "/logs/applet.log", "log");
    // This file marks a data folder as the client's: dataWithoutRepoDbStays deletes it, and the
    // folder is then left alone.
    writeFile(dataDir + "/repo.db", "db");
    writeFile(dataDir + "/config.db", "db");
    writeFile(dataDir + "/storage/blocks/b", "block");
}

// Runs the dialog's own loop as the uninstall flow does; clicks `button`.
int runDialog(const char *button)
{
    UninstallHelperDialog dialog(nullptr, findUserDataFolders());
    dialog.show();
    // Queued before exec(), which blocks until the loop is ended. With the dialog as context
    // object, the click is dropped if the dialog is gone by then.
    QTimer::singleShot(0, &dialog, [&dialog, button] {
        dialog.findChild<QPushButton *>(button)->click();
    });
    // Gives the exit code of the loop that the clicked button ends; both buttons are expected to
    // give 0.
    return QCoreApplication::exec();
}

// The uninstaller's whole flow (-X), answering "Yes" in its dialog.
void runUninstallAnsweringYes()
{
    // The dialog is created inside runUninstallFlow(), so it is looked up among the top-level
    // widgets when the timer fires.
    QTimer::singleShot(0, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<UninstallHelperDialog *>(widget) && widget->isVisible())
                widget->findChild<QPushButton *>("mYesBtn")->click();
    });
    runUninstallFlow();
    // Deletes what the flow left behind, so that a later search cannot find an old dialog.
    // topLevelWidgets() returns a copy of the list, which makes deleting inside the loop possible.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<UninstallHelperDialog *>(widget))
            delete widget;
}

} // namespace

class TestCleanupAndRemoval : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Qt locates the settings by these names, and the stored configuration override is kept
        // there.
        QCoreApplication::setOrganizationName("zelvora");
        QCoreApplication::setApplicationName("zelvora Client");
    }

    void cleanupPayload_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QStringList>("paths");
        // A null QByteArray, unlike an empty one, tells the test to unset the variable instead of
        // setting it.
        QTest::newRow("unset") << QByteArray() << QStringList();
        QTest::newRow("empty array") << QByteArray("[]") << QStringList();
        QTest::newRow("not json") << QByteArray("{oops") << QStringList();
        QTest::newRow("not an array") << QByteArray(R"({"a":1})") << QStringList();
        // The first path is trimmed and its `b/..` resolved, giving `/a/zelvora_data`; the empty
        // string and the number are dropped; `/x//y/` becomes `/x/y`.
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
        // Reading removes the variable, even when the payload is unusable. Child processes inherit
        // the environment and would otherwise see the same list again.
        QVERIFY(!qEnvironmentVariableIsSet("ZELVORA_POST_RESTART_CLEANUP"));
    }

    void removesOnlyMigratedFolders()
    {
        CoreTestEnv env;
        const QString old = makeDir(env.path("old/zelvora_config"));
        const QString oldData = makeDir(env.path("old/.zelvora_data"));
        const QString active = makeDir(env.path("new/zelvora_config"));
        // Lies beside the two old folders, but its name is not one of the client's four, so being
        // listed in the payload is not enough to delete it.
        const QString foreign = makeDir(env.path("old/documents"));
        const QString relative = QDir(env.path(".")).relativeFilePath(old);
        // The last two arguments are the active configuration and data folders. The list also has
        // a trailing slash, a relative path and a folder that does not exist.
        const QStringList kept = removeMigratedDirectories(
            {old + "/", oldData, active, foreign, relative, env.path("gone/zelvora_data")}, active,
            env.path("new/zelvora_data"));
        // Empty although `active` and `foreign` are still there: folders passed over by the rules,
        // or already gone, are not reported.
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
        // Names must match exactly, including case and ending. Plain "zelvora" matters most: the
        // tests below use it for the library folder with the user's files.
        for (const char *name : {"Zelvora_data", "zelvora", "zelvora_data2", ""})
            QTest::newRow(name) << QString(name) << false;
    }
    void migratedNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, migrated);
        QCOMPARE(isMigratedDirectoryName(name), migrated);
    }

    // A link in the payload is removed itself, never emptied through; a
    // folder that is or holds an active one stays, by whatever path named.
    void cleanupNeverFollowsLinks()
    {
        CoreTestEnv env;
        const QString active = makeDir(env.path("new/zelvora_data"));
        // The active folder sits two levels inside another `zelvora_config`. That outer one is
        // listed below as `holdsActive`: its name would allow removal, its content forbids it.
        const QString activeConfig = makeDir(env.path("zelvora_config/inner/zelvora_config"));
        const QString keep = makeDir(env.home() + "/keep");
        const QString toActive = env.path("old1/zelvora_data");
        const QString toHome = env.path("old2/.zelvora_data");
        const QString dangling = env.path("old3/zelvora_config");
        const QString withLinkInside = makeDir(env.path("old4/.zelvora_config"));
        // QFile::link() does not create missing parent folders.
        for (const QString &link : {toActive, toHome, dangling})
            QDir().mkpath(QFileInfo(link).path());
        QVERIFY(QFile::link(active, toActive));
        QVERIFY(QFile::link(env.home(), toHome));
        // The target does not exist. QFileInfo::exists() follows links and is false for such a
        // link from the start, so the check below asks isSymLink().
        QVERIFY(QFile::link(env.path("nowhere"), dangling));
        // The folder around this link is really deleted, so the recursive removal meets the link
        // and must unlink it without entering `keep`.
        QVERIFY(QFile::link(keep, withLinkInside + "/docs"));
        const QString holdsActive = env.path("zelvora_config");

        const QStringList kept = removeMigratedDirectories({toActive, toHome, dangling, withLinkInside, holdsActive},
                                                           activeConfig, active);
        QVERIFY(kept.isEmpty());
        QVERIFY(QFileInfo(toActive).isSymLink()); // names the active folder: left alone
        QVERIFY(QFileInfo(active + "/sub/f").exists());
        QVERIFY(!QFileInfo(toHome).isSymLink());
        // Reached by two links, through the home folder and through `docs`; both links are gone
        // and the file is still there.
        QVERIFY(QFileInfo(keep + "/sub/f").exists());
        QVERIFY(!QFileInfo(dangling).isSymLink());
        QVERIFY(!QFileInfo::exists(withLinkInside));
        QVERIFY(QFileInfo(activeConfig + "/sub/f").exists());
    }

    // The uninstaller reads where the folders are before the settings (and
    // with them the stored override) are cleared.
    void uninstallRemovesTheFoldersOfTheStoredOverride()
    {
        CoreTestEnv env;
        const QString defaultConfig = makeDir(env.xdgConfigDir());
        // Gives the default folder the client's marker too, so that it survives only because the
        // override names another folder.
        writeFile(defaultConfig + "/zelvora.ini", "elsewhere");
        const QString config = env.home() + "/custom/zelvora_config";
        const QString data = env.home() + "/custom/zelvora_data";
        const QString library = makeDir(env.home() + "/custom/zelvora");
        makeClientFolders(config, data);
        // Stored before the flow starts, since the flow looks up the folders from it and clears it
        // afterwards.
        setConfigDirOverride(config);

        runUninstallAnsweringYes();
        QVERIFY(!QFileInfo::exists(config));
        QVERIFY(!QFileInfo::exists(data));
        QVERIFY(QFileInfo(defaultConfig + "/sub/f").exists());
        QVERIFY(QFileInfo(library + "/sub/f").exists());
        QVERIFY(getConfigDirOverride().isEmpty());
    }

    // Folders shared with the user's files lose only the client's entries;
    // links inside are removed, not followed; a folder without the client's
    // marker is not touched.
    void uninstallTakesOnlyTheClientsOwnFiles()
    {
        CoreTestEnv env;
        const QString documents = env.home() + "/Documents";
        const QString data = env.home() + "/Sync/data";
        makeClientFolders(documents, data);
        writeFile(documents + "/report.txt", "mine");
        // Shares the `logs` folder with applet.log: the log must go by itself, not together with
        // its folder.
        writeFile(documents + "/logs/mine.txt", "mine");
        writeFile(data + "/notes.txt", "mine");
        const QString photos = makeDir(env.home() + "/Photos");
        // `tmpfiles` is one of the names the removal takes from a data folder. As a link to the
        // user's photos it must go without their content.
        QVERIFY(QFile::link(photos, data + "/tmpfiles"));
        qputenv("zelvora_config_CONF_DIR", documents.toUtf8());
        removeUserData(findUserDataFolders());
        // Unset at once, because the variable outlives this environment and would direct the
        // lookups of later slots to this folder.
        qunsetenv("zelvora_config_CONF_DIR");

        // exists() is also false for a link whose target is missing, so isSymLink() is checked as
        // well to prove that the entry itself is gone.
        for (const QString &gone : {documents + "/zelvora.ini", documents + "/logs/applet.log", data + "/repo.db",
                                    data + "/storage", data + "/tmpfiles"})
            QVERIFY2(!QFileInfo(gone).exists() && !QFileInfo(gone).isSymLink(), qPrintable(gone));
        for (const QString &kept : {documents + "/report.txt", documents + "/logs/mine.txt", data + "/notes.txt",
                                    photos + "/sub/f"})
            QVERIFY2(QFileInfo(kept).exists(), qPrintable(kept));

        // Holds no zelvora.ini, so nothing in it is removed although the variable names it as the
        // configuration folder.
        const QString unmarked = makeDir(env.home() + "/unmarked");
        qputenv("zelvora_config_CONF_DIR", unmarked.toUtf8());
        removeUserData(findUserDataFolders());
        qunsetenv("zelvora_config_CONF_DIR");
        QVERIFY(QFileInfo(unmarked + "/sub/f").exists());
    }

    // A configuration folder given as a link: the link goes, the folder it
    // names stays.
    void uninstallRemovesAConfigLinkItself()
    {
        CoreTestEnv env;
        const QString real = env.home() + "/real/zelvora_config";
        makeClientFolders(real, env.home() + "/real/zelvora_data");
        // The link takes the place of the default configuration folder, so the lookup finds it
        // without any override.
        const QString link = env.xdgConfigDir();
        QVERIFY(QFile::link(real, link));
        removeUserData(findUserDataFolders());
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo(real + "/zelvora.ini").exists());
    }

    void uninstallWaitsForTheRunningClient()
    {
        CoreTestEnv env;
        const QString config = env.xdgConfigDir();
        makeClientFolders(config, env.xdgDataDir());
        // Holding the lock file plays the part of a running client.
        QLockFile running(singleInstanceLockPath());
        QVERIFY(running.tryLock(0));
        // No click is queued here, so the flow has to return by itself, with the folders
        // untouched.
        runUninstallFlow();
        QVERIFY(QFileInfo(config + "/zelvora.ini").exists());
        running.unlock();
    }

    void noLeavesEverything()
    {
        CoreTestEnv env;
        const QString config = makeDir(env.xdgConfigDir());
        QCOMPARE(runDialog("mNoBtn"), 0);
        QVERIFY(QFileInfo(config + "/sub/f").exists());
    }

    void yesRemovesConfigAndDataButNotWorktrees()
    {
        CoreTestEnv env;
        const QString config = env.xdgConfigDir();
        const QString data = env.xdgDataDir();
        const QString library = makeDir(env.home() + "/zelvora");
        makeClientFolders(config, data);
        // State and cache are separate XDG folders, beside configuration and data. The state
        // folder holds just a log and goes entirely; the cache folder loses the client's
        // subfolders and stays because of the foreign file.
        const QString state = env.path("xdg_state_home/zelvora");
        const QString cache = env.path("xdg_cache_home/zelvora");
        writeFile(state + "/logs/applet.log", "log");
        writeFile(cache + "/avatars/a.png", "png");
        writeFile(cache + "/file-cache/0e0e/doc.txt", "doc");
        writeFile(cache + "/not-ours.txt", "kept");
        QCOMPARE(runDialog("mYesBtn"), 0);
        QVERIFY(!QFileInfo::exists(config));
        QVERIFY(!QFileInfo::exists(data));
        QVERIFY(!QFileInfo::exists(state));
        QVERIFY(!QFileInfo::exists(cache + "/avatars"));
        QVERIFY(!QFileInfo::exists(cache + "/file-cache"));
        QVERIFY(QFileInfo(cache + "/not-ours.txt").exists());
        // The library with the user's synced files is not part of the removal, even after a "Yes".
        QVERIFY(QFileInfo(library + "/sub/f").exists());
    }

    void dataWithoutRepoDbStays()
    {
        CoreTestEnv env;
        const QString config = env.xdgConfigDir();
        const QString data = env.xdgDataDir();
        makeClientFolders(config, data);
        // Each folder is judged by its own marker: the configuration folder still has zelvora.ini
        // and goes, while config.db alone does not identify a data folder.
        QFile::remove(data + "/repo.db");
        removeUserData(findUserDataFolders());
        QVERIFY(!QFileInfo::exists(config));
        QVERIFY(QFileInfo(data + "/config.db").exists());
    }

    void configOverrideNamingHomeIsRefused()
    {
        CoreTestEnv env;
        makeDir(env.home() + "/keep");
        // Puts the marker into the home folder, so that the refusal cannot come from a missing
        // one.
        writeFile(env.home() + "/zelvora.ini", "x");
        qputenv("zelvora_config_CONF_DIR", env.home().toUtf8());
        removeUserData(findUserDataFolders());
        qunsetenv("zelvora_config_CONF_DIR");
        QVERIFY(QFileInfo(env.home() + "/keep/sub/f").exists());
        // Home is refused as a whole. A shared folder such as Documents above loses the client's
        // entries, but here even zelvora.ini stays.
        QVERIFY(QFileInfo(env.home() + "/zelvora.ini").exists());
    }
};

ZELVORA_TEST_MAIN(TestCleanupAndRemoval)
#include "tst_cleanup_and_removal.moc"
