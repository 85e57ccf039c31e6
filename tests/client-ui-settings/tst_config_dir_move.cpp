// Moving the configuration and data directories: the copy and move
// helpers, the checks of a new location, and whole moves through the
// settings window with the real daemon: by rename, by copy across file
// systems, and failures half-way that must leave everything as it was.
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "client/daemon-link/daemon-manager.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/settings-manager.h"
#include "client/ui/settings/config-dir-move.h"
#include "client/ui/settings/settings-dialog.h"
#include "client/utils/config-dir.h"
#include "settings-test-env.h"
#include "tests/support/qt-test-main.h"

namespace {

// Checks how the configuration and data folders change place, first through the helper functions
// and then by filling in the settings window and clicking OK. Whole moves run on a StartedApplet
// with its own pair of folders; its handlers record restarts and fatal errors, and a BoxAnswerer
// clicks the modal boxes that would otherwise block the click. Successful moves are followed by
// pointing the daemon at the new folders and asking it for its settings, failed ones by
// verifyNothingMoved. The process environment and the per-user settings file are shared by the
// tests, so what one leaves there has to be cleared for the next. readFile gives a marker text for
// a file that can't be opened, which keeps it apart from an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Makes the parent folders too, so a test can name a deep path in one call. Empty content counts
// as success, since write then returns 0 and the size is 0.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Reads the text stored in the link itself. QFile::symLinkTarget would return an absolute path,
// which would hide a relative link that the copy had turned into an absolute one. readlink adds no
// terminating zero, hence the explicit length.
QString linkText(const QString &path)
{
    char buffer[4096];
    const ssize_t n = readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n < 0 ? QString() : QString::fromUtf8(buffer, int(n));
}

// Paths on one file system share a device number, and a rename works only within one file system.
// A path that can't be examined gives 0.
dev_t deviceOf(const QString &path)
{
    struct stat st{};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

// Files grow no larger than this while it lives: a full disk, as a
// copy sees it.
class FileSizeLimit
{
public:
    // The signal is ignored before the limit drops, because its default action ends the process;
    // ignored, a write past the limit fails with an error the copy can report. Only the soft limit
    // is lowered, so the destructor may raise it again without privileges.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &mOld);
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = mOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &mOld); }

private:
    rlimit mOld{};
};

} // namespace

class TestConfigDirMove : public QObject
{
    Q_OBJECT
private:
    SettingsTestEnv *env = nullptr;

    // Gives null when the applet has not started within the 30 seconds of waitStarted; the
    // half-started applet is then destroyed on return. Callers check the pointer themselves, since
    // a QVERIFY in a helper would leave only the helper.
    std::unique_ptr<StartedApplet> start(const QString &configDir, const QString &dataDir)
    {
        auto applet = std::make_unique<StartedApplet>(*env, configDir, dataDir);
        return applet->waitStarted() ? std::move(applet) : nullptr;
    }

    // Resumes the daemon, as the client does after a failed move or as a
    // restarted client does on the new folders, and waits for it.
    static bool daemonAnswersAgain(StartedApplet *started)
    {
        // The spy is connected before the daemon is resumed, so a signal sent from within
        // resumeDaemon is counted.
        QSignalSpy restarted(started->applet->daemonManager(), &DaemonManager::daemonRestarted);
        started->applet->daemonManager()->resumeDaemon();
        // wait reports only a signal that arrives while it waits; the count covers one that came
        // earlier.
        return restarted.wait(30000) || restarted.count() > 0;
    }

    // Asks the daemon over a connection of its own, so the answer is the daemon's value and not
    // one the client holds. A failed connection and a failed call both give -1.
    static int daemonInt(const char *key)
    {
        DrovikRpcClient rpc;
        int value = -1;
        return rpc.tryConnectDaemon() && rpc.getConfigInt(key, &value) == 0 ? value : -1;
    }

    // After a failed move: both folders where they were with what they
    // held, nothing at the target, no new location stored anywhere, and
    // the daemon back on the old folders and taking settings.
    void verifyNothingMoved(StartedApplet *started, const QString &target, const QByteArray &ini)
    {
        // Comparing the whole content shows that the old data path is still the one written there,
        // not just that the file exists.
        QCOMPARE(readFile(started->configDir + "/zelvora.ini"), ini);
        QVERIFY(QFileInfo::exists(started->dataDir + "/config.db"));
        QVERIFY(!QFileInfo::exists(target + "/zelvora_config"));
        QVERIFY(!QFileInfo::exists(target + "/zelvora_data"));
        QVERIFY(getConfigDirOverride().isEmpty());
        QVERIFY(!qEnvironmentVariableIsSet("ZELVORA_POST_RESTART_CLEANUP"));
        QVERIFY(started->restarts.isEmpty());
        QVERIFY(started->applet->settingsDialog()->isVisible());
        // The daemon comes back in its own time after the failed move, so its state is polled for
        // up to 30 seconds before its process is looked at.
        QTRY_COMPARE_WITH_TIMEOUT(started->applet->daemonManager()->state(), int(DaemonManager::DAEMON_CONNECTED),
                                  30000);
        // Argument 3 of the daemon's command line is the data directory; it must be the old one
        // again, not the target.
        QCOMPARE(started->applet->daemonManager()->process()->arguments().at(3), started->dataDir);
        // Written through the client and read back from the daemon, 55 proves that settings still
        // reach it. The value differs from the default of 500.
        started->applet->settingsManager()->setDeleteConfirmThreshold(55);
        QCOMPARE(daemonInt("delete_confirm_threshold"), 55);
        QVERIFY(started->fatalTexts.isEmpty());
    }

private slots:
    void initTestCase() { env = new SettingsTestEnv; }
    void cleanupTestCase() { delete env; }
    // The tests share one home, so a location or option that one of them stored in this file would
    // otherwise steer the applet of the next.
    void cleanup() { QFile::remove(env->path("xdg_config_home/zelvora/zelvora Client.conf")); }

    void copyKeepsLinksHiddenFilesAndModes()
    {
        const QString source = env->path("copy/source");
        QVERIFY(writeFile(source + "/.hidden", "h"));
        QVERIFY(writeFile(source + "/sub/file", "f"));
        // This is mode 0640, which a newly created file would not get under the usual umask, so
        // equal permissions on the copy mean that they were carried over.
        QFile::setPermissions(source + "/sub/file", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QVERIFY(QFile::link("sub/file", source + "/relative"));
        // The target does not exist, so a copy that followed links would fail here; the link
        // itself has to be made anew.
        QVERIFY(QFile::link("/nowhere/at/all", source + "/dangling"));
        QVERIFY(writeFile(source + "/locked/inner", "i"));
        // The folder loses its write permission only after its file is in place. The copy faces
        // the same order: it must fill its own folder before it takes over this mode.
        QFile::setPermissions(source + "/locked", QFile::ReadOwner | QFile::ExeOwner);

        const QString target = env->path("copy/target");
        int counter = 0;
        QString error;
        {
            OrdinaryFileAccess asUser;
            QVERIFY2(copyDirectoryRecursively(source, target, "src", "dst", &error, &counter), qPrintable(error));
        }
        // Counted are .hidden, sub, sub/file, relative, dangling, locked and locked/inner, which
        // makes 7; the source folder itself is not counted.
        QCOMPARE(counter, 7);
        QCOMPARE(readFile(target + "/.hidden"), QByteArray("h"));
        QCOMPARE(readFile(target + "/locked/inner"), QByteArray("i"));
        QCOMPARE(linkText(target + "/relative"), QString("sub/file"));
        QCOMPARE(linkText(target + "/dangling"), QString("/nowhere/at/all"));
        QCOMPARE(QFileInfo(target + "/sub/file").permissions(), QFileInfo(source + "/sub/file").permissions());
        QCOMPARE(QFileInfo(target + "/locked").permissions(), QFileInfo(source + "/locked").permissions());

        // Undoing the copy removes it whole, read-only folder and all,
        // and leaves the source alone.
        MigrationJournal journal;
        journal.copying(source, target);
        {
            // An ordinary user can't delete a file out of a folder without write permission, so
            // the undo has to open the copied folder up first. Root would get through without that
            // and the test would show nothing.
            OrdinaryFileAccess asUser;
            QVERIFY(journal.rollBack(&error));
        }
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(readFile(source + "/locked/inner"), QByteArray("i"));
        // Gives write permission back, without which an ordinary user could not remove the inner
        // file when the test folders go.
        QFile::setPermissions(source + "/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The third argument is only a label for messages: the text passed here comes back inside
        // the error.
        QVERIFY(!copyDirectoryRecursively(env->path("copy/none"), target, "current data directory", "dst", &error,
                                          nullptr));
        QCOMPARE(error, QString("The current data directory does not exist."));
    }

    void moveIntoEmptyFolderOnly()
    {
        const QString source = env->path("move/zelvora_config");
        QVERIFY(writeFile(source + "/zelvora.ini", "x"));
        const QString busy = env->path("move/busy/zelvora_config");
        // An empty hidden file is the hardest case for the emptiness check: a plain directory
        // listing leaves it out, and it holds no data.
        QVERIFY(writeFile(busy + "/.hidden", ""));
        QString error;
        QVERIFY(!moveDirectory(source, busy, "a", "b", &error));
        QCOMPARE(error, QString("The selected configuration directory already contains %1. Please choose an empty "
                                "target location.")
                            .arg(busy));
        // A target that already exists is accepted as long as nothing is in it; afterwards the
        // content is there and the source is gone.
        const QString empty = env->path("move/empty/zelvora_config");
        QDir().mkpath(empty);
        QVERIFY(moveDirectory(source, empty, "a", "b", &error));
        QCOMPARE(readFile(empty + "/zelvora.ini"), QByteArray("x"));
        QVERIFY(!QFileInfo::exists(source));
    }

    void iniAndHandOver()
    {
        const QString config = env->path("ini");
        QDir().mkpath(config);
        QVERIFY(writeFile(config + "/zelvora.ini", "/old/data\n"));
        QString error;
        // The file holds nothing but the path: the old line is replaced whole, the space is kept
        // and no newline is added.
        QVERIFY(writeDataDirToIni(config, "/new place/zelvora_data", &error));
        QCOMPARE(readFile(config + "/zelvora.ini"), QByteArray("/new place/zelvora_data"));
        // In Qt's permission flags 0x0070 is the group and 0x0007 is everyone else, so the file
        // must be closed to both.
        QCOMPARE(QFileInfo(config + "/zelvora.ini").permissions() & 0x0077, QFile::Permissions());

        // Of the four entries two remain: the first, tidied to the plain path, and the folder
        // move, which the test before this one created. The missing folder and the empty string
        // are dropped. Test functions run in the order they are declared, so this one has to stay
        // behind moveIntoEmptyFolderOnly.
        QVERIFY(setPostRestartCleanup({config + "/./", env->path("missing"), "", env->path("move")}, &error));
        const QJsonArray payload =
            QJsonDocument::fromJson(qgetenv("ZELVORA_POST_RESTART_CLEANUP")).array();
        QCOMPARE(payload, (QJsonArray{config, env->path("move")}));
        QVERIFY(!qgetenv("ZELVORA_POST_RESTART_CLEANUP").contains(' '));
        // The variable is still set from the call above. With nothing left to remove it has to be
        // unset, not turned into an empty list.
        QVERIFY(setPostRestartCleanup({env->path("missing")}, &error));
        QVERIFY(!qEnvironmentVariableIsSet("ZELVORA_POST_RESTART_CLEANUP"));
    }

    void locationChecks()
    {
        const QString root = env->path("checks");
        auto started = start(root + "/zelvora_config", root + "/zelvora_data");
        QVERIFY(started);
        SettingsDialog *dialog = started->applet->settingsDialog();
        started->applet->showSettingsDialog();
        // Both folders lie in root, and the field shows that common parent rather than either
        // folder.
        QCOMPARE(dialog->mConfigDirEdit->text(), root);
        // The link lies outside both folders but leads into the data directory, so comparing path
        // texts alone would let checks-link/sub through.
        QVERIFY(QFile::link(root + "/zelvora_data", env->path("checks-link")));
        QVERIFY(writeFile(env->path("a-file"), ""));
        // Here the chosen folder is fine, but a file sits where its zelvora_config subfolder would
        // go, which has a message of its own.
        QVERIFY(writeFile(env->path("file-in-way/zelvora_config"), ""));
        QVERIFY(writeFile(env->path("busy/zelvora_data/.hidden"), ""));
        QDir().mkpath(env->path("empty/zelvora_config"));

        const QString inside = "The new configuration directory can't be inside the current .zelvora_config or "
                               ".zelvora_data directory.";
        // An empty refusal means the text must be accepted without a box. The location is what the
        // check reports back, and it stays empty for a refused entry and for an empty field.
        const struct { QString field, refusal, location; } rows[] = {
            {"", "", ""},
            {root + "/zelvora_config", "", root}, // the folder itself means its parent
            {root + "/zelvora_data/", "", root},
            {root + "/zelvora_config/sub", inside, ""},
            {env->path("checks-link/sub"), inside, ""},
            {env->path("a-file"), "The selected configuration directory points to a file, not a folder.", ""},
            {env->path("file-in-way"), "The selected target path points to a file, not a folder.", ""},
            {env->path("busy"),
             QString("The selected configuration directory already contains %1. Please choose an empty target "
                     "location.")
                 .arg(env->path("busy/zelvora_data")),
             ""},
            {env->path("empty"), "", env->path("empty")},
        };
        for (const auto &row : rows) {
            // A new answerer for each row starts with empty lists, so the warnings compared below
            // belong to this row alone. Its timer fires inside the event loop of the modal box and
            // closes it, which lets the validation call return.
            BoxAnswerer boxes;
            dialog->mConfigDirEdit->setText(row.field);
            QString location, newConfig, newData;
            QVERIFY2(dialog->validateConfigDirChange(&location, &newConfig, &newData) == row.refusal.isEmpty(),
                     qPrintable(row.field));
            QCOMPARE(boxes.warnings, row.refusal.isEmpty() ? QStringList() : QStringList{row.refusal});
            QCOMPARE(location, row.location);
        }

        // Declining the move writes nothing, not even the other options.
        BoxAnswerer boxes;
        // Without a queued answer the question would be answered with yes and the move would go
        // ahead.
        boxes.queue(false);
        dialog->mConfigDirEdit->setText(env->path("declined"));
        dialog->mDeleteConfirmSpinBox->setValue(99);
        dialog->mOkBtn->click();
        QCOMPARE(boxes.questions.size(), 1);
        QVERIFY(dialog->isVisible());
        QVERIFY(daemonInt("delete_confirm_threshold") != 99);
        // 500 is the value the spin box and the client start with, so the 99 typed above went
        // nowhere.
        QCOMPARE(started->applet->settingsManager()->deleteConfirmThreshold(), 500);
        QVERIFY(QFileInfo::exists(root + "/zelvora_config/zelvora.ini"));
    }

    void moveByRename()
    {
        const QString root = env->path("rename");
        auto started = start(root + "/zelvora_config", root + "/zelvora_data");
        QVERIFY(started);
        SettingsDialog *dialog = started->applet->settingsDialog();
        started->applet->showSettingsDialog();
        // The target lies in the same root as the old folders, so a rename is possible. It does
        // not exist yet, and the space in its name goes through the restart arguments and
        // zelvora.ini.
        const QString target = root + "/new place";
        BoxAnswerer boxes;
        // An ordinary option is changed in the same OK as the move, to show below that it reaches
        // the configuration that moves along.
        dialog->mDeleteConfirmSpinBox->setValue(777);
        dialog->mConfigDirEdit->setText(target);
        dialog->mOkBtn->click();

        QVERIFY2(boxes.warnings.isEmpty(), qPrintable(boxes.warnings.join('\n')));
        const QString newConfig = target + "/zelvora_config";
        const QString newData = target + "/zelvora_data";
        QCOMPARE(started->restarts.size(), 1);
        const QStringList args = started->restarts.first();
        // The recorded restart must name both new folders, in this order, as four neighbouring
        // arguments.
        QCOMPARE(args.mid(args.indexOf("--config-dir"), 4), (QStringList{"--config-dir", newConfig, "--data-dir", newData}));
        QVERIFY(!QFileInfo::exists(started->configDir) && !QFileInfo::exists(started->dataDir));
        QCOMPARE(readFile(newConfig + "/zelvora.ini"), newData.toUtf8());
        QVERIFY(QFileInfo(target + "/zelvora").isDir());
        QVERIFY(!qEnvironmentVariableIsSet("ZELVORA_POST_RESTART_CLEANUP")); // nothing left to remove
        // After a successful move the daemon stays stopped, with no process left on the old paths,
        // until a client starts it on the new ones.
        QCOMPARE(started->applet->daemonManager()->state(), int(DaemonManager::DAEMON_SUSPENDED));
        QVERIFY(!started->applet->daemonManager()->process());

        // A client started without arguments finds both folders.
        qunsetenv("zelvora_config_CONF_DIR");
        Configurator configurator;
        // StartedApplet had set the variable to the old folder and it would win the lookup; with
        // it unset, the folders can come only from what the move stored.
        configurator.checkInit();
        QCOMPARE(configurator.configDir(), newConfig);
        QCOMPARE(configurator.drovikDir(), newData);

        // The daemon runs on the new folders with its settings.
        started->applet->daemonManager()->setDirectories(newConfig, newData, target);
        // The restart was only recorded, so this applet plays the restarted client and resumes the
        // daemon itself.
        QVERIFY(daemonAnswersAgain(started.get()));
        QCOMPARE(daemonInt("delete_confirm_threshold"), 777);
        DrovikRpcClient rpc;
        QString clientId;
        QVERIFY(rpc.tryConnectDaemon() && rpc.getConfig("client_id", &clientId) == 0);
        // The daemon must still know the client by the same id, which shows that it opened the
        // moved configuration and did not begin a new one.
        QCOMPARE(clientId, started->applet->getUniqueClientId());
    }

    void moveByCopyAcrossFileSystems()
    {
        QTemporaryDir otherDevice(QStringLiteral("/dev/shm/zelvora-move-XXXXXX"));
        // With equal device numbers a rename would succeed and the copying would not be tested at
        // all.
        if (!otherDevice.isValid() || deviceOf(otherDevice.path()) == deviceOf(env->path(".")))
            QSKIP("no second file system (/dev/shm) to move to");
        const QString root = env->path("copyacross");
        auto started = start(root + "/zelvora_config", root + "/zelvora_data");
        QVERIFY(started);
        SettingsDialog *dialog = started->applet->settingsDialog();
        started->applet->showSettingsDialog();
        BoxAnswerer boxes;
        dialog->mDeleteConfirmSpinBox->setValue(321);
        dialog->mConfigDirEdit->setText(otherDevice.path());
        dialog->mOkBtn->click();

        QVERIFY2(boxes.warnings.isEmpty(), qPrintable(boxes.warnings.join('\n')));
        QCOMPARE(started->restarts.size(), 1);
        const QString newConfig = otherDevice.path() + "/zelvora_config";
        const QString newData = otherDevice.path() + "/zelvora_data";
        QCOMPARE(readFile(newConfig + "/zelvora.ini"), newData.toUtf8());
        // A copy leaves the old folder in place, so both databases can be compared. It has to
        // happen before the daemon resumes and may write to the new one.
        QCOMPARE(readFile(newData + "/config.db"), readFile(started->dataDir + "/config.db"));
        // The copied-away folders go to the restarted client for removal.
        QCOMPARE(QJsonDocument::fromJson(qgetenv("ZELVORA_POST_RESTART_CLEANUP")).array(),
                 (QJsonArray{started->configDir, started->dataDir}));
        // The environment belongs to the whole process; left set, the variable would fail the
        // later tests that expect it to be absent.
        qunsetenv("ZELVORA_POST_RESTART_CLEANUP");

        started->applet->daemonManager()->setDirectories(newConfig, newData, otherDevice.path());
        QVERIFY(daemonAnswersAgain(started.get()));
        QCOMPARE(daemonInt("delete_confirm_threshold"), 321);
        started.reset(); // the daemon ends before its folders go
    }

    // The configuration directory moves, then the data directory can only
    // be copied and the disk fills up: everything goes back.
    void diskFullHalfWayPutsEverythingBack()
    {
        const QString root = env->path("full");
        auto started = start(root + "/config-home/zelvora_config", root + "/data-home/zelvora_data");
        QVERIFY(started);
        // The file has 2 MiB and the limit below is 1 MiB, so the copy breaks off at this file,
        // while anything smaller than the limit still goes through.
        QVERIFY(writeFile(started->dataDir + "/big.bin", QByteArray(2 << 20, 'x')));
        const QByteArray ini = readFile(started->configDir + "/zelvora.ini");
        // A folder that cannot lose an entry: no rename out of it.
        QFile::setPermissions(root + "/data-home", QFile::ReadOwner | QFile::ExeOwner);
        SettingsDialog *dialog = started->applet->settingsDialog();
        started->applet->showSettingsDialog();
        // Folders apart: the field shows the configuration directory's.
        QCOMPARE(dialog->mConfigDirEdit->text(), root + "/config-home");
        const QString target = root + "/target";
        BoxAnswerer boxes;
        dialog->mConfigDirEdit->setText(target);
        {
            // Root could rename out of the read-only data-home and no copy would be needed. Both
            // guards end with this block, so the checks afterwards run with normal access and no
            // size limit.
            OrdinaryFileAccess asUser;
            FileSizeLimit fullDisk(1 << 20);
            dialog->mOkBtn->click();
        }
        QFile::setPermissions(root + "/data-home", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QCOMPARE(boxes.warnings.size(), 1);
        // The message names the old path of the file, which proves that the failure came from this
        // copy and not from an earlier step.
        QVERIFY2(boxes.warnings.first() == QString("Unable to copy %1.").arg(started->dataDir + "/big.bin"),
                 qPrintable(boxes.warnings.first()));
        verifyNothingMoved(started.get(), target, ini);
    }

    void unwritableTargetChangesNothing()
    {
        const QString root = env->path("locked");
        auto started = start(root + "/zelvora_config", root + "/zelvora_data");
        QVERIFY(started);
        const QByteArray ini = readFile(started->configDir + "/zelvora.ini");
        const QString target = root + "/target";
        QDir().mkpath(target);
        // The target exists and is empty, so nothing speaks against the location itself; the
        // failure comes only when a folder has to be created in it.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner);
        SettingsDialog *dialog = started->applet->settingsDialog();
        started->applet->showSettingsDialog();
        BoxAnswerer boxes;
        dialog->mConfigDirEdit->setText(target);
        {
            OrdinaryFileAccess asUser;
            dialog->mOkBtn->click();
        }
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(boxes.warnings, QStringList{"Unable to create the new configuration directory."});
        // The target folder was there before the move and may stay; what must be missing are the
        // two subfolders in it.
        verifyNothingMoved(started.get(), target, ini);
    }
};

// The test class is declared in this .cpp file, so its moc output has to be included here as well,
// or the class would lack its meta-object at link time.
ZELVORA_TEST_MAIN(TestConfigDirMove)
#include "tst_config_dir_move.moc"
