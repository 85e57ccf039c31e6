/*
 * Checks the desktop helpers that delete files and folders, choose a download folder and set a
 * folder icon. The deletion tests build real trees inside a QTemporaryDir and compare both the
 * return code and what is left on disk. A folder removal is expected to log a warning, and
 * ignoreMessage makes that a condition: QtTest fails the function if the warning doesn't come.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "client/utils/desktop-helpers.h"
#include "client/utils/folder-icon.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/write-file.h"

class TestDesktopHelpers : public QObject
{
    Q_OBJECT
private slots:
    void removeRefusesShortPaths_data();
    void removeRefusesShortPaths();
    void removeDeletesTreeButNotLinkTargets();
    void removeFileOrDirTree();
    void defaultDownloadDirIsStable();
    void folderIconWritesNothing();
};

void TestDesktopHelpers::removeRefusesShortPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("root") << "/";
    QTest::newRow("root, doubled") << "//";
    QTest::newRow("empty") << "";
    QTest::newRow("drive") << "C:";
    QTest::newRow("drive root") << "C:\\";
    QTest::newRow("dot") << ".";
}

void TestDesktopHelpers::removeRefusesShortPaths()
{
    QFETCH(QString, path);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^removing folder "));
    // The warning is expected for refused paths too, so the helper has to log even when it turns a
    // path down with -1.
    QCOMPARE(removeDirRecursively(path), -1);
}

void TestDesktopHelpers::removeDeletesTreeButNotLinkTargets()
{
    QTemporaryDir tmp;
    const QString victim = tmp.filePath("cache");
    const QString outside = tmp.filePath("keep");
    QVERIFY(QDir().mkpath(victim + "/a/b"));
    QVERIFY(QDir().mkpath(outside));
    writeFile(victim + "/a/b/f.txt", "x");
    writeFile(victim + "/.hidden", "x");
    writeFile(outside + "/precious.txt", "x");
    // The link leads out of the tree. A removal that followed it would delete precious.txt instead
    // of just the link.
    QVERIFY(QFile::link(outside, victim + "/link"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^removing folder "));
    QCOMPARE(removeDirRecursively(victim + "/"), 0);
    QVERIFY(!QFile::exists(victim));
    QVERIFY(QFile::exists(outside + "/precious.txt"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^removing folder "));
    QCOMPARE(removeDirRecursively(victim), -1); // gone already
}

void TestDesktopHelpers::removeFileOrDirTree()
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath("f.txt");
    writeFile(file, "x");
    // The leading :: picks the free function; the bare name would find the test method, which
    // takes no arguments.
    QCOMPARE(::removeFileOrDirTree(file), 0);
    QVERIFY(!QFile::exists(file));
    QCOMPARE(::removeFileOrDirTree(file), -1);

    QVERIFY(QDir().mkpath(tmp.filePath("d/e")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^removing folder "));
    QCOMPARE(::removeFileOrDirTree(tmp.filePath("d")), 0);
    QVERIFY(!QFile::exists(tmp.filePath("d")));
}

void TestDesktopHelpers::defaultDownloadDirIsStable()
{
    const QString dir = defaultDownloadDir();
    QVERIFY(!dir.isEmpty());
    QCOMPARE(defaultDownloadDir(), dir);
}

void TestDesktopHelpers::folderIconWritesNothing()
{
    QTemporaryDir tmp;
    setFolderIcon(tmp.path() + "/'; rm -rf ~; '");
    setFolderIcon(tmp.path());
    // Hidden is in the filter so that a dot file left by either call would show up too.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

ZELVORA_TEST_GUILESS_MAIN(TestDesktopHelpers)
#include "tst_desktop_helpers.moc"
