/*
 * Checks the path helpers: splitting and joining, expanding a leading ~ and %NAME% references,
 * spotting characters that a file name may not hold, creating folders and copying without
 * overwriting. Splitting and joining work on the text alone, while the last two tests use real
 * files in a QTemporaryDir. The expansion tests change the environment of the process, so the
 * variables must be set before the helper is called.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "client/utils/paths.h"
#include "tests/support/qt-test-main.h"

class TestPaths : public QObject
{
    Q_OBJECT
private slots:
    void parentAndBaseName_data();
    void parentAndBaseName();
    void pathJoinSeams_data();
    void pathJoinSeams();
    void pathJoinForms();
    void expandTilde_data();
    void expandTilde();
    void expandVars_data();
    void expandVars();
    void invalidFileNameChars_data();
    void invalidFileNameChars();
    void makeDirPathCreatesParents();
    void copyFileNoOverwrite();
};

void TestPaths::parentAndBaseName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("base");
    QTest::newRow("empty") << "" << "" << "";
    // The root is its own parent, so a loop that walks up with getParentPath must stop once the
    // path no longer changes.
    QTest::newRow("root") << "/" << "/" << "/";
    // A path of one character comes back whole from both functions, whereas the longer bare name
    // abc has an empty parent.
    QTest::newRow("one letter") << "a" << "a" << "a";
    QTest::newRow("bare name") << "abc" << "" << "abc";
    QTest::newRow("top level") << "/abc" << "/" << "abc";
    // The slash at the end is dropped before splitting; otherwise the base name would be empty and
    // the parent /a/b.
    QTest::newRow("trailing slash") << "/a/b/" << "/a" << "b";
    QTest::newRow("three slashes") << "///" << "/" << "/";
    QTest::newRow("backslashes") << "C:\\Users\\me" << "C:/Users" << "me";
    QTest::newRow("drive folder") << "C:/Users" << "C:" << "Users";
    // Turned into C:/ and stripped of its last slash, this leaves C:, a bare name with an empty
    // parent.
    QTest::newRow("drive root") << "C:\\" << "" << "C:";
    QTest::newRow("file") << "C:\\dir\\f.txt" << "C:/dir" << "f.txt";
    QTest::newRow("library file") << "/docs/a.txt" << "/docs" << "a.txt";
}

void TestPaths::parentAndBaseName()
{
    QFETCH(QString, path);
    QFETCH(QString, parent);
    QFETCH(QString, base);
    QCOMPARE(getParentPath(path), parent);
    QCOMPARE(getBaseName(path), base);
}

void TestPaths::pathJoinSeams_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("joined");
    QTest::newRow("no slash") << "a" << "b" << "a/b";
    QTest::newRow("both slashes") << "a/" << "/b" << "a/b";
    QTest::newRow("base slash") << "a/" << "b" << "a/b";
    QTest::newRow("part slash") << "a" << "/b" << "a/b";
    // The separator is added even when nothing follows it, so joining an empty part marks the base
    // as a folder.
    QTest::newRow("empty part") << "a" << "" << "a/";
    QTest::newRow("empty part after slash") << "a/" << "" << "a/";
    // An empty base still gets its separator, which turns a relative part into an absolute path.
    QTest::newRow("empty base") << "" << "b" << "/b";
    // One slash at most is taken from the part: a, the separator and the remaining /b make a//b.
    QTest::newRow("only one slash removed") << "a/" << "//b" << "a//b";
    // Unlike the splitting functions, pathJoin leaves backslashes as they are.
    QTest::newRow("backslash is ordinary") << "C:\\dir" << "f" << "C:\\dir/f";
}

void TestPaths::pathJoinSeams()
{
    QFETCH(QString, base);
    QFETCH(QString, part);
    QFETCH(QString, joined);
    QCOMPARE(pathJoin(base, part), joined);
}

void TestPaths::pathJoinForms()
{
    QCOMPARE(pathJoin("/", "dir", "file"), QString("/dir/file"));
    QCOMPARE(pathJoin("a", "b/", "/c", "d"), QString("a/b/c/d"));
    // An empty list adds nothing, not even the slash that an empty part would add.
    QCOMPARE(pathJoin("base", QStringList()), QString("base"));
}

void TestPaths::expandTilde_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expanded");
    // HOME is /tmp/tilde-home/me for this test (set in expandTilde()).
    QTest::newRow("alone") << "~" << "/tmp/tilde-home/me/";
    QTest::newRow("home subfolder") << "~/Docs" << "/tmp/tilde-home/me/Docs";
    // Another user's folder is taken to lie beside HOME: /tmp/tilde-home/me without its last part,
    // plus bob. A path that is just a tilde form ends in a slash.
    QTest::newRow("other user") << "~bob/x" << "/tmp/tilde-home/bob/x";
    QTest::newRow("other user alone") << "~bob" << "/tmp/tilde-home/bob/";
    QTest::newRow("tilde inside") << "a/~b" << "a/~b";
    QTest::newRow("empty") << "" << "";
}

void TestPaths::expandTilde()
{
    QFETCH(QString, path);
    QFETCH(QString, expanded);
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", "/tmp/tilde-home/me");
    const QString result = ::expandTilde(path);
    // Put back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the changed HOME to the tests that follow.
    qputenv("HOME", oldHome);
    QCOMPARE(result, expanded);
}

void TestPaths::expandVars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expanded");
    const QString longValue(300, QLatin1Char('x'));
    // QtTest calls the data function before the first row runs, so the variables are in place when
    // expandVars reads them.
    qputenv("ZELVORA_TEST_VAR", "value");
    qputenv("ZELVORA_TEST_LONG", longValue.toLatin1());
    // Makes sure that the name is undefined even if the environment of the test run sets it.
    qunsetenv("ZELVORA_TEST_UNSET");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("no reference") << "plain text" << "plain text";
    QTest::newRow("defined") << "a%ZELVORA_TEST_VAR%b" << "avalueb";
    // An unknown name keeps its percent signs, so the text comes back exactly as it was.
    QTest::newRow("undefined stays") << "%ZELVORA_TEST_UNSET%\\x" << "%ZELVORA_TEST_UNSET%\\x";
    QTest::newRow("lone percent") << "100% sure" << "100% sure";
    // Two percent signs in a row enclose an empty name; they are neither removed nor merged into
    // one.
    QTest::newRow("empty name") << "a%%b" << "a%%b";
    QTest::newRow("two references") << "%ZELVORA_TEST_VAR%/%ZELVORA_TEST_VAR%" << "value/value";
    // The result has 300 + 4 = 304 characters and must arrive uncut.
    QTest::newRow("long expansion") << "%ZELVORA_TEST_LONG%/end" << longValue + "/end";
}

void TestPaths::expandVars()
{
    QFETCH(QString, text);
    QFETCH(QString, expanded);
    QCOMPARE(::expandVars(text), expanded);
}

void TestPaths::invalidFileNameChars_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("invalid");
    // An empty name holds no invalid character, so a caller that needs a name has to test for
    // emptiness itself.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("ordinary") << "Report 2024 v1.2.txt" << false;
    QTest::newRow("colon") << "a:b" << true;
    QTest::newRow("question mark") << "why?" << true;
    QTest::newRow("tab") << "a\tb" << true;
    // Separators count as invalid, so the check is meant for a single name and would reject a
    // whole path.
    QTest::newRow("slash") << "a/b" << true;
    QTest::newRow("backslash") << "a\\b" << true;
    QTest::newRow("pipe") << "a|b" << true;
    QTest::newRow("quote") << "say \"hi\"" << true;
    QTest::newRow("angle") << "<b>" << true;
    QTest::newRow("star") << "*.txt" << true;
    // 0x1F is the last control character before the blank, which is allowed.
    QTest::newRow("unit separator") << QString("a") + QChar(0x1F) << true;
    QTest::newRow("non-ASCII letters") << QString::fromUtf8("Grüße") << false;
}

void TestPaths::invalidFileNameChars()
{
    QFETCH(QString, name);
    QFETCH(bool, invalid);
    QCOMPARE(containsInvalidFileNameChars(name), invalid);
}

void TestPaths::makeDirPathCreatesParents()
{
    QTemporaryDir tmp;
    // Three missing levels and a slash at the end: both must be accepted in one call.
    const QString deep = tmp.path() + "/x/y/z/";
    QVERIFY(makeDirPath(deep));
    QVERIFY(QDir(tmp.path() + "/x/y/z").exists());
    QVERIFY(makeDirPath(deep)); // existing is fine
}

void TestPaths::copyFileNoOverwrite()
{
    QTemporaryDir tmp;
    const QString src = tmp.filePath("src.txt");
    const QString dst = tmp.filePath("dst.txt");
    QFile f(src);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("new\r\ncontent");
    // Closing flushes the buffered bytes, so that the copy below reads the complete file.
    f.close();

    QVERIFY(!::copyFileNoOverwrite(tmp.filePath("missing"), dst));
    // A failed copy must not leave an empty target behind, which would also block the next copy.
    QVERIFY(!QFile::exists(dst));

    QVERIFY(::copyFileNoOverwrite(src, dst));
    QFile copied(dst);
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), QByteArray("new\r\ncontent")); // bytes kept as they are
    copied.close();

    QFile old(dst);
    // WriteOnly empties the file first, so it now holds only old. An overwrite by the copy below
    // would show in the content.
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QVERIFY(!::copyFileNoOverwrite(src, dst));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
}

ZELVORA_TEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
