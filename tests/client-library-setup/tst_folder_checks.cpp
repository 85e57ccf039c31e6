// The folder checks that keep a server's library name from placing a
// worktree outside the chosen parent, and the folders that may not be synced.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "client/ui/library-setup/folder-checks.h"
#include "tests/support/qt-test-main.h"

// File system cases build their folders in a QTemporaryDir of their own, so they share nothing.
// libraryFolderIn() and refusedSyncTargetReason() both answer with a string, but an empty one
// means "refused" from the first and "allowed" from the second.
class TestFolderChecks : public QObject
{
    Q_OBJECT
private slots:
    // Slashes, backslashes and NUL each turn into "_"; dots stay unless the whole name would be
    // empty, "." or "..".
    void safeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "My data" << "My data";
        QTest::newRow("dot folder kept") << ".notes" << ".notes";
        QTest::newRow("dots inside kept") << "a..b" << "a..b";
        QTest::newRow("dot") << "." << "_";
        QTest::newRow("dot dot") << ".." << "_";
        // Blanks around the name don't hide the dots: " .. " is treated like "..".
        QTest::newRow("blank dot dot") << " .. " << "_";
        QTest::newRow("empty") << "" << "_";
        // Only the separators change, so the remaining dots are part of one long folder name and
        // no longer climb.
        QTest::newRow("climbs") << "../../etc" << ".._.._etc";
        QTest::newRow("absolute") << "/etc/passwd" << "_etc_passwd";
        QTest::newRow("backslash") << "..\\x" << ".._x";
        // Put together from parts because a plain literal would end at the NUL.
        QTest::newRow("nul") << QString("a") + QChar(0) + "b" << "a_b";
    }
    void safeNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(safeFolderName(name), safe);
        QVERIFY(!safeFolderName(name).contains('/'));
    }

    void libraryFolderStaysInsideParent()
    {
        QTemporaryDir root;
        const QString parent = root.filePath("parent");
        QVERIFY(QDir().mkpath(parent));
        // Gives the climbing names a real folder to reach, so the check below isn't met just
        // because the target is absent.
        QVERIFY(QDir().mkpath(root.filePath("outside")));
        for (const QString name : {"../outside", "..", ".", "/", "a/../../outside", "..\\outside"}) {
            const QString folder = libraryFolderIn(parent, name);
            // Odd names are rewritten, not refused, so a folder must come back for each.
            QVERIFY2(!folder.isEmpty(), qPrintable(name));
            // absolutePath() is the directory holding the folder, so equality means directly below
            // the parent, not deeper.
            QCOMPARE(QFileInfo(folder).absolutePath(), QFileInfo(parent).absoluteFilePath());
        }
        QCOMPARE(libraryFolderIn(parent, "My data"), QDir(parent).filePath("My data"));

        // A link inside the parent that leads out is refused, whatever its name.
        QVERIFY(QFile::link(root.filePath("outside"), QDir(parent).filePath("escape")));
        QCOMPARE(libraryFolderIn(parent, "escape"), QString());
        // Without a parent there is no answer, rather than a path relative to the working
        // directory.
        QCOMPARE(libraryFolderIn(QString(), "x"), QString());
    }

    void insideCheck_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<bool>("inside");
        QTest::newRow("same") << "w" << "w" << true;
        QTest::newRow("below") << "w/a/b" << "w" << true;
        QTest::newRow("dot folder below") << "w/.hidden" << "w" << true;
        // "w2" begins with "w", so comparing bare string prefixes would wrongly count it as
        // inside.
        QTest::newRow("beside") << "w2" << "w" << false;
        QTest::newRow("climbs out") << "w/../x" << "w" << false;
        // w/link leads to x and the file f doesn't exist, so the link has to be resolved even when
        // the end of the path is missing.
        QTest::newRow("through a link out") << "w/link/f" << "w" << false;
        QTest::newRow("parent not given") << "w" << "" << false;
    }
    void insideCheck()
    {
        QFETCH(QString, path);
        QFETCH(QString, parent);
        QFETCH(bool, inside);
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath("w/.hidden")));
        QVERIFY(QDir().mkpath(root.filePath("x")));
        QVERIFY(QFile::link(root.filePath("x"), root.filePath("w/link")));
        // An empty path stays empty; filePath("") would name the temporary root, which does hold
        // w, and the "parent not given" row would test something else.
        const auto at = [&](const QString &p) { return p.isEmpty() ? p : root.filePath(p); };
        QCOMPARE(isPathInside(at(path), at(parent)), inside);
    }

    void refusedTargets()
    {
        QTemporaryDir root;
        const QString config = root.filePath("conf");
        const QString data = root.filePath("data");
        QVERIFY(QDir().mkpath(config) && QDir().mkpath(data) && QDir().mkpath(root.filePath("docs")));
        QVERIFY(!refusedSyncTargetReason("/", config, data).isEmpty());
        QVERIFY(!refusedSyncTargetReason(QDir::homePath(), config, data).isEmpty());
        // A trailing slash must not make the home folder look like another one.
        QVERIFY(!refusedSyncTargetReason(QDir::homePath() + "/", config, data).isEmpty());
        QVERIFY(!refusedSyncTargetReason(config, config, data).isEmpty());
        // The subfolder is never created, so the refusal can't depend on its existence.
        QVERIFY(!refusedSyncTargetReason(data + "/sub", config, data).isEmpty());
        QVERIFY(!refusedSyncTargetReason(root.path(), config, data).isEmpty()); // holds both
        QCOMPARE(refusedSyncTargetReason(root.filePath("docs"), config, data), QString());
        // Unknown config and data folders must not lead to a refusal of ordinary folders.
        QCOMPARE(refusedSyncTargetReason(root.filePath("docs"), QString(), QString()), QString());
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestFolderChecks)
#include "tst_folder_checks.moc"
