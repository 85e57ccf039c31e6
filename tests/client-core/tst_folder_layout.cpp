// The one-time move of the folders of earlier versions into the XDG ones:
// complete, cut short at every step and resumed, and the folders the user
// named elsewhere left where they are.
#include <QDirIterator>
#include <QMap>
#include <QTest>

#include "client/services/configurator.h"
#include "client/services/legacy-layout-move.h"
#include "client/utils/config-dir.h"
#include "core-test-env.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/read-file.h"

namespace {

void putFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Every file below root, by its path inside root, with its contents.
QMap<QString, QByteArray> filesBelow(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return files;
}

QString iniData(const QString &configDir)
{
    return QString::fromUtf8(readFile(configDir + "/zelvora.ini")).section('\n', 0, 0);
}

} // namespace

class TestFolderLayout : public QObject
{
    Q_OBJECT

    std::unique_ptr<CoreTestEnv> env;
    FolderLayout layout;

    // The layout of an earlier version: each file with where it must end up.
    QMap<QString, QString> makeOldLayout(const QString &dataDir)
    {
        putFile(layout.oldConfig + "/zelvora.ini", dataDir.toUtf8() + "\nkept line\n");
        QMap<QString, QString> moves = {
            {layout.oldConfig + "/logs/applet.log", layout.state + "/logs/applet.log"},
            {layout.oldConfig + "/logs/zelvora.log", layout.state + "/logs/zelvora.log"},
            {layout.oldConfig + "/plexor.conf", layout.config + "/plexor.conf"},
            {layout.oldConfig + "/crash-applet/report", layout.state + "/crash-applet/report"},
        };
        const bool ownData = dataDir == layout.oldData;
        const QString newData = ownData ? layout.data : dataDir;
        const QString newCache = ownData ? layout.cache : dataDir;
        for (const char *name : {"repo.db", "accounts.db", "storage/blocks/b1"})
            moves.insert(dataDir + "/" + name, newData + "/" + name);
        for (const char *name : {"avatars/a.png", "file-cache/0e0e/doc.txt"})
            moves.insert(dataDir + "/" + name, newCache + "/" + name);
        for (auto it = moves.begin(); it != moves.end(); ++it)
            putFile(it.key(), it.key().toUtf8());
        return moves;
    }

    // Each file is in one place, never lost or doubled: its old one, its
    // new one, or (a cache) inside the data folder moved before it.
    void checkNothingLost(const QMap<QString, QString> &moves, bool finished) const
    {
        for (auto it = moves.begin(); it != moves.end(); ++it) {
            QStringList places = {it.key(), it.value()};
            if (it.key().startsWith(layout.oldData + "/"))
                places << layout.data + it.key().mid(layout.oldData.size());
            places.removeDuplicates();
            QStringList found;
            for (const QString &place : places)
                if (QFileInfo(place).isFile())
                    found << place;
            QVERIFY2(found.size() == 1, qPrintable(it.key() + ": " + found.join(", ")));
            QVERIFY2(!finished || found.first() == it.value(), qPrintable(it.value()));
            QCOMPARE(readFile(found.first()), it.key().toUtf8());
        }
    }

private slots:
    void init()
    {
        env = std::make_unique<CoreTestEnv>();
        layout = defaultFolderLayout();
    }
    void cleanup() { env.reset(); }

    void layoutFollowsTheEnvironment()
    {
        const QString home = env->home();
        QCOMPARE(layout.oldConfig, home + "/zelvora_config");
        QCOMPARE(layout.oldData, home + "/zelvora_data");
        QCOMPARE(layout.config, env->path("xdg_config_home") + "/zelvora");
        QCOMPARE(layout.data, env->path("xdg_data_home") + "/zelvora");
        QCOMPARE(layout.state, env->path("xdg_state_home") + "/zelvora");
        QCOMPARE(layout.cache, env->path("xdg_cache_home") + "/zelvora");
    }

    // The applet's start: the old default folders are moved, the libraries
    // stay in the home folder, and a second start finds nothing to do.
    void startMovesTheOldDefaultFolders()
    {
        const QMap<QString, QString> moves = makeOldLayout(layout.oldData);
        Configurator configurator;
        configurator.checkInit();
        QCOMPARE(configurator.configDir(), layout.config);
        QCOMPARE(configurator.drovikDir(), layout.data);
        QCOMPARE(configurator.worktreeDir(), env->home());
        checkNothingLost(moves, true);
        QCOMPARE(readFile(layout.config + "/zelvora.ini"), layout.data.toUtf8() + "\nkept line\n");
        QCOMPARE(QFile::permissions(layout.config + "/zelvora.ini") & 0x0077, QFile::Permissions());
        QVERIFY(!QFileInfo::exists(layout.oldConfig));
        QVERIFY(!QFileInfo::exists(layout.oldData));

        const QMap<QString, QByteArray> before = filesBelow(env->path(""));
        QCOMPARE(moveLegacyLayout(layout), 0);
        QCOMPARE(filesBelow(env->path("")), before);
    }

    // A data folder the user chose, or one whose new place is taken, stays
    // where it is; only the configuration moves.
    void dataFolderElsewhereStays_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::newRow("configured elsewhere") << true;
        QTest::newRow("new place taken") << false;
    }
    void dataFolderElsewhereStays()
    {
        QFETCH(bool, configured);
        const QString dataDir = configured ? env->path("disk/my-data") : layout.oldData;
        if (!configured)
            putFile(layout.data + "/someone-elses", "x");
        makeOldLayout(dataDir);
        const QMap<QString, QByteArray> data = filesBelow(dataDir);
        QCOMPARE(moveLegacyLayout(layout), 0);
        QCOMPARE(iniData(layout.config), dataDir);
        QCOMPARE(filesBelow(dataDir), data);
        const QString oldLog = layout.oldConfig + "/logs/applet.log";
        QCOMPARE(readFile(layout.state + "/logs/applet.log"), oldLog.toUtf8());
        QVERIFY(!QFileInfo::exists(layout.oldConfig));
        QVERIFY(!configured || !QFileInfo::exists(layout.cache + "/avatars"));
    }

    // Cut short before each step in turn (as a crash would), the folders
    // hold every file once, the old or the new ini names a data folder that
    // is there (or the moved one, which the next start follows), and the
    // next start completes the move.
    void interruptedAtEveryStepResumes()
    {
        bool completed = false;
        for (int allowed = 0; !completed; allowed++) {
            QVERIFY2(allowed < 50, "the move never completes");
            cleanup();
            init();
            const QMap<QString, QString> moves = makeOldLayout(layout.oldData);
            int steps = 0;
            completed = moveLegacyLayout(layout, [&steps, allowed] { return steps++ < allowed; }) == 0;
            checkNothingLost(moves, completed);
            const bool newIni = QFileInfo(layout.config + "/zelvora.ini").isFile();
            const QString named = iniData(newIni ? layout.config : layout.oldConfig);
            const bool usable = QFileInfo(named + "/repo.db").isFile()
                || (newIni && named == layout.oldData && QFileInfo(layout.data + "/repo.db").isFile());
            QVERIFY2(usable, qPrintable(QString("after %1 steps").arg(allowed)));

            Configurator configurator;
            configurator.checkInit();
            QCOMPARE(configurator.drovikDir(), layout.data);
            checkNothingLost(moves, true);
            QVERIFY(!QFileInfo::exists(layout.oldConfig));
        }
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestFolderLayout)
#include "tst_folder_layout.moc"
